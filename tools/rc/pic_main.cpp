// w16pic: makes an .ico or .cur file from a picture kept as text (see pic.h), or a PNG file of
// one of its images (for the desktop's icon themes).
//
//   w16pic SOURCE.pic OUT.ico|OUT.cur
//   w16pic SOURCE.pic OUT.png SIZE       the SIZE x SIZE image, transparent where the icon is
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pic.h"

namespace {

// Writes the size x size image of an icon as an RGBA PNG and returns the exit code of the program.
// The pixels are decoded before the output is opened.
int write_png(const rc::IcoFile& file, const char* source, const std::string& out, int size) {
    const rc::IcoImage* img = nullptr;
    // The loop does not stop at a match, so of several images of this size the last one is used.
    // The depth test keeps to what image_rgba can decode.
    for (const auto& i : file.images)
        if (i.width == size && i.height == size && (i.bit_count == 4 || i.bit_count == 1)) img = &i;
    if (!img || file.is_cursor) {
        std::fprintf(stderr, "w16pic: error: %s has no %dx%d icon image\n", source, size, size);
        return 1;
    }
    std::vector<std::uint8_t> px = rc::image_rgba(*img);
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "w16pic: error: cannot write %s\n", out.c_str());
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. ok
    // becomes false, the writing is skipped and control reaches the cleanup below.
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y)
            png_write_row(png, &px[static_cast<std::size_t>(y) * size * 4]);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when ok is already false; it also
    // reports data that could not be written out.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "w16pic: error: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The number of arguments picks the output: two make an .ico or .cur file, three a PNG. Returns 2
// for a bad command line and 1 for other failures.
int main(int argc, char** argv) {
    bool png = argc == 4;
    if (argc != 3 && !png) {
        std::fprintf(stderr,
                     "usage: w16pic SOURCE OUT.ico|OUT.cur\n       w16pic SOURCE OUT.png SIZE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "w16pic: error: cannot open %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    rc::IcoFile file;
    std::string error;
    if (!rc::read_picture(text.str(), argv[1], file, error)) {
        std::fprintf(stderr, "w16pic: error: %s\n", error.c_str());
        return 1;
    }
    std::string out = argv[2];
    if (png) {
        int size = std::atoi(argv[3]);
        // atoi yields 0 for text that is not a number, which the first test refuses. The length
        // test must come before compare, which would otherwise get a wrapped position.
        if (size <= 0 || out.size() < 4 || out.compare(out.size() - 4, 4, ".png") != 0) {
            std::fprintf(stderr, "w16pic: error: a PNG is written to OUT.png, at a SIZE\n");
            return 2;
        }
        return write_png(file, argv[1], out, size);
    }
    // Only the exact ending .cur counts as a cursor, so a cursor picture needs that name and an
    // icon may have any other.
    bool cur = out.size() > 4 && out.compare(out.size() - 4, 4, ".cur") == 0;
    if (cur != file.is_cursor) {
        std::fprintf(stderr, "w16pic: error: %s: a %s written to %s\n", argv[1],
                     file.is_cursor ? "cursor" : "icon", argv[2]);
        return 1;
    }
    std::vector<std::uint8_t> bytes = rc::write_ico(file);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out write errors while they can still change the exit code.
    if (!o.flush()) {
        std::fprintf(stderr, "w16pic: error: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
