/*
 * Reads and writes the container of .ico and .cur files: a 6-byte header, one 16-byte directory
 * entry for each image, then the bitmaps. read_ico checks each entry against the file size and
 * against the bitmap header it points to before copying the bytes into an IcoImage, using dib_size
 * for the least length a bitmap of that shape can have. write_ico goes the other way and copies
 * the stored bitmaps unchanged, so it relies on its caller for images that are consistent.
 */
#include "icofile.h"

namespace rc {

namespace {

// Little-endian read without a bounds check: the caller must already know that at + 1 lies inside
// b.
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | (u16(b, at + 2) << 16);
}
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Bitmap rows are padded to a multiple of 4 bytes. A 1-bit row 33 pixels wide takes (33 + 31) / 32
// = 2 units, so 8 bytes.
std::size_t row_bytes(int width, int bits) {
    return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

}  // namespace

// Images of up to 8 bits have a colour table of 4-byte entries, deeper ones have none. For 32 x 32
// at 4 bits: 40 + 16 * 4 + 16 * 32 + 4 * 32 = 744.
std::size_t dib_size(int width, int height, int bit_count) {
    std::size_t colors = bit_count <= 8 ? (std::size_t{1} << bit_count) : 0;
    return 40 + colors * 4 + row_bytes(width, bit_count) * height + row_bytes(width, 1) * height;
}

// When this returns false, out may already hold the images that came before the bad one, so use it
// only after true.
bool read_ico(const std::vector<std::uint8_t>& b, IcoFile& out, std::string& error) {
    out = IcoFile{};
    if (b.size() < 6 || u16(b, 0) != 0 || (u16(b, 2) != 1 && u16(b, 2) != 2)) {
        error = "not an icon or cursor file";
        return false;
    }
    out.is_cursor = u16(b, 2) == 2;
    std::size_t count = u16(b, 4);
    if (count == 0) {
        error = "the file holds no image";
        return false;
    }
    if (6 + 16 * count > b.size()) {
        error = "the image directory is cut short";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = 6 + 16 * i;
        IcoImage img;
        // The size field is one byte, so 256 is stored as 0.
        img.width = b[e] ? b[e] : 256;
        img.height = b[e + 1] ? b[e + 1] : 256;
        img.color_count = b[e + 2];
        std::uint32_t size = u32(b, e + 8);
        std::uint32_t offset = u32(b, e + 12);
        std::string which = "image " + std::to_string(i + 1) + ": ";
        // The offset is tested first so that the subtraction cannot wrap; offset + size could
        // overflow 32 bits and pass.
        if (offset > b.size() || size > b.size() - offset) {
            error = which + "its data lies outside the file";
            return false;
        }
        if (size < 40) {
            error = which + "its data is too short for a bitmap header";
            return false;
        }
        if (u32(b, offset) != 40) {
            error = which + "not a Windows 3.x bitmap (header size " +
                    std::to_string(u32(b, offset)) + ", expected 40)";
            return false;
        }
        std::int32_t bw = static_cast<std::int32_t>(u32(b, offset + 4));
        std::int32_t bh = static_cast<std::int32_t>(u32(b, offset + 8));
        img.planes = static_cast<int>(u16(b, offset + 12));
        img.bit_count = static_cast<int>(u16(b, offset + 14));
        std::uint32_t compression = u32(b, offset + 16);
        if (bw != img.width || bh != 2 * img.height) {
            error = which + "the bitmap is " + std::to_string(bw) + " x " + std::to_string(bh) +
                    ", expected " + std::to_string(img.width) + " x " +
                    std::to_string(2 * img.height) + " (XOR and AND)";
            return false;
        }
        if (img.planes != 1 || compression != 0 ||
            (img.bit_count != 1 && img.bit_count != 4 && img.bit_count != 8 &&
             img.bit_count != 24 && img.bit_count != 32)) {
            error = which + "unsupported bitmap format (planes " + std::to_string(img.planes) +
                    ", " + std::to_string(img.bit_count) + " bits, compression " +
                    std::to_string(compression) + ")";
            return false;
        }
        // A longer size is accepted, and the extra bytes stay in dib.
        if (dib_size(img.width, img.height, img.bit_count) > size) {
            error = which + "the pixel data is cut short";
            return false;
        }
        if (out.is_cursor) {
            img.hotspot_x = static_cast<int>(u16(b, e + 4));
            img.hotspot_y = static_cast<int>(u16(b, e + 6));
            if (img.hotspot_x >= img.width || img.hotspot_y >= img.height) {
                error = which + "the hot spot lies outside the picture";
                return false;
            }
        }
        img.dib.assign(b.begin() + offset, b.begin() + offset + size);
        out.images.push_back(std::move(img));
    }
    return true;
}

std::vector<std::uint8_t> write_ico(const IcoFile& file) {
    std::vector<std::uint8_t> b;
    put16(b, 0);
    put16(b, file.is_cursor ? 2 : 1);
    put16(b, static_cast<std::uint32_t>(file.images.size()));
    // Bitmaps start right behind the directory: with two images the first lies at 6 + 32 = 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(file.images.size());
    for (const IcoImage& img : file.images) {
        // A width or height of 256 becomes 0 here, which read_ico turns back into 256.
        b.push_back(static_cast<std::uint8_t>(img.width & 0xFF));
        b.push_back(static_cast<std::uint8_t>(img.height & 0xFF));
        b.push_back(static_cast<std::uint8_t>(img.color_count));
        b.push_back(0);
        if (file.is_cursor) {
            put16(b, img.hotspot_x);
            put16(b, img.hotspot_y);
        } else {
            put16(b, img.planes);
            put16(b, img.bit_count);
        }
        put32(b, static_cast<std::uint32_t>(img.dib.size()));
        put32(b, offset);
        offset += static_cast<std::uint32_t>(img.dib.size());
    }
    // The order must match the loop above, which worked out the offsets.
    for (const IcoImage& img : file.images) b.insert(b.end(), img.dib.begin(), img.dib.end());
    return b;
}

}  // namespace rc
