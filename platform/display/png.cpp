/*
 * Turns framebuffer pixels into a PNG in memory and back, with libpng doing the coding. Callbacks
 * take the place of libpng's file access: one appends what it writes to a string, the other hands
 * out bytes from a string and keeps its place there. When libpng fails, it jumps back to the
 * setjmp of the function at work, which frees the libpng structs and returns an empty string or
 * false.
 */
#include "display/png.h"

#include <png.h>

#include <cstring>

namespace w16 {

namespace {

void write_to_string(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), len);
}

// A null flush callback would make libpng use its own, which takes the io pointer for a FILE.
void no_flush(png_structp) {}

struct Reader {
    const std::string* bytes;
    size_t at = 0;
};

void read_from_string(png_structp png, png_bytep data, png_size_t len) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in decode_png, so the copy below is not
    // reached.
    if (r->at + len > r->bytes->size()) png_error(png, "truncated");
    std::memcpy(data, r->bytes->data() + r->at, len);
    r->at += len;
}

}  // namespace

std::string encode_png(const display::PixelView& px) {
    std::string out;
    if (!px.pixels || px.width <= 0 || px.height <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<size_t>(px.width) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, write_to_string, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(px.width), static_cast<png_uint_32>(px.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screens are large flat areas: one cheap filter and fast compression are enough.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < px.height; ++y) {
        const std::uint32_t* src = px.pixels + static_cast<size_t>(y) * px.stride;
        for (int x = 0; x < px.width; ++x) {
            row[x * 3] = static_cast<png_byte>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool decode_png(const std::string& bytes, int* width, int* height,
                std::vector<std::uint32_t>* out) {
    // The signature is only peeked at: the reader starts at 0, so libpng reads these 8 bytes
    // again.
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8))
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes};
    std::vector<png_byte> row;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, read_from_string);
    png_read_info(png, info);
    // Palette, grey, 16-bit and alpha pictures are all brought to 8-bit RGB; alpha is dropped, not
    // blended. png_read_update_info has to follow these calls, so that the row size checked below
    // is the converted one.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    int w = static_cast<int>(png_get_image_width(png, info));
    int h = static_cast<int>(png_get_image_height(png, info));
    // A row of 100 pixels must come to 300 bytes, as row is sized for that.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 3) png_error(png, "layout");
    row.resize(static_cast<size_t>(w) * 3);
    // From here on a failure leaves *out partly filled, while *width and *height are set only on
    // success.
    out->assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < w; ++x)
            (*out)[static_cast<size_t>(y) * w + x] = (std::uint32_t(row[x * 3]) << 16) |
                                                     (std::uint32_t(row[x * 3 + 1]) << 8) |
                                                     row[x * 3 + 2];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return true;
}

}  // namespace w16
