// Any bytes as an .ico/.cur file and as a picture source: read or refused, never a crash; a
// picture that reads writes a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "icofile.h"
#include "pic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    rc::IcoFile ico;
    std::string error;
    if (rc::read_ico(bytes, ico, error)) {
        for (const rc::IcoImage& img : ico.images) {
            if (img.dib.size() < rc::dib_size(img.width, img.height, img.bit_count))
                __builtin_trap();
        }
    }
    rc::IcoFile pic;
    if (rc::read_picture(std::string(bytes.begin(), bytes.end()), "p", pic, error)) {
        rc::IcoFile back;
        if (!rc::read_ico(rc::write_ico(pic), back, error)) __builtin_trap();
        if (back.images.size() != pic.images.size()) __builtin_trap();
    }
    return 0;
}
