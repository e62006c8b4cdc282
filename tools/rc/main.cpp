// w16rc: compiles a resource script into a C++ source holding the resources in the 16-bit .RES
// layout, and writes a depfile naming every file it read.
//
//   w16rc [-I dir]... [--prefix NAME] -o OUT.cpp SCRIPT.rc
#include <cstdio>
#include <fstream>
#include <string>

#include "rc.h"

#ifndef W16RC_SYSTEM_INCLUDE
// The build can define this as a directory. It goes into system_dirs, which the preprocessor
// searches after the -I directories.
#define W16RC_SYSTEM_INCLUDE ""
#endif

namespace {

int usage() {
    std::fprintf(stderr, "usage: w16rc [-I dir]... [--prefix NAME] -o OUT.cpp SCRIPT.rc\n");
    return 2;
}

// Writes to path.tmp and renames it over path at the end, so a failed write leaves an earlier
// output as it was. The inner block closes the stream before the rename.
bool write_file(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// Returns 0 on success, 1 when compiling or writing fails and 2 for a bad command line. Options
// may stand before or after the script.
int main(int argc, char** argv) {
    rc::Options options;
    std::string out, script, prefix = "w16_resource";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-I" && i + 1 < argc) {
            options.include_dirs.push_back(argv[++i]);
        } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
            options.include_dirs.push_back(a.substr(2));
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--prefix" && i + 1 < argc) {
            prefix = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (script.empty()) {
            script = a;
        } else {
            return usage();
        }
    }
    if (out.empty() || script.empty()) return usage();
    if (*W16RC_SYSTEM_INCLUDE) options.system_dirs.push_back(W16RC_SYSTEM_INCLUDE);

    rc::DiskFiles files;
    rc::Result r = rc::compile(files, script, options);
    if (!r.ok) {
        std::fprintf(stderr, "%s: error: %s\n", "w16rc", r.error.c_str());
        return 1;
    }
    // The depfile is written only once the source is in place.
    if (!write_file(out, rc::write_cpp(rc::write_res(r.resources), prefix, script)) ||
        !write_file(out + ".d", rc::write_depfile(out, r.files_read))) {
        std::fprintf(stderr, "w16rc: error: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
