// Any bytes as a BMP file: a picture of the size its header gives, or none; never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gdi/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto s = w16::decode_bmp(std::span<const std::uint8_t>(data, size));
    if (s) {
        if (s->width <= 0 || s->height <= 0 || s->width > w16::kMaxBmpSide ||
            s->height > w16::kMaxBmpSide ||
            s->pixels().size() != static_cast<std::size_t>(s->width) * s->height) {
            __builtin_trap();
        }
    }
    return 0;
}
