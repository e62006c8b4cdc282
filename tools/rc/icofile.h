// .ico and .cur files: a directory of images, each a device-independent bitmap (header, colour
// table, XOR pixels, AND mask) as Windows 3.1 stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct IcoImage {
    int width = 0;
    int height = 0;       // of the picture, not the doubled height in the bitmap header
    int color_count = 0;  // directory field: 0 for 256 colours or more
    int planes = 1;
    int bit_count = 0;
    int hotspot_x = 0;  // cursors only
    int hotspot_y = 0;
    std::vector<std::uint8_t> dib;  // BITMAPINFOHEADER, colour table, XOR bits, AND bits
};

struct IcoFile {
    bool is_cursor = false;
    std::vector<IcoImage> images;
};

// Reads and checks a whole file; on failure returns false with a one-line reason.
bool read_ico(const std::vector<std::uint8_t>& bytes, IcoFile& out, std::string& error);
std::vector<std::uint8_t> write_ico(const IcoFile& file);

// Size in bytes of the DIB of an image of this shape (header, table, XOR and AND rows).
std::size_t dib_size(int width, int height, int bit_count);

}  // namespace rc
