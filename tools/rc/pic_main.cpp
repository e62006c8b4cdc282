// w16pic: makes an .ico or .cur file from a picture kept as text (see pic.h).
//
//   w16pic SOURCE.pic OUT.ico|OUT.cur
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "pic.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: w16pic SOURCE OUT.ico|OUT.cur\n");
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
    if (!o.flush()) {
        std::fprintf(stderr, "w16pic: error: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
