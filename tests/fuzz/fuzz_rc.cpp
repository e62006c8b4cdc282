// Any bytes as a resource script (which may also #include itself as a header): the compiler
// gives resources or a one-line error, and never crashes or runs away.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    rc::MemoryFiles files;
    files.files["t.rc"] = text;
    files.files["t.h"] = text;
    files.files["i.ico"] = text;
    rc::Options options;
    rc::Result r = rc::compile(files, "t.rc", options);
    if (r.ok) {
        rc::Bytes res = rc::write_res(r.resources);
        (void)rc::write_cpp(res, "x", "t.rc");
    } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
        __builtin_trap();  // an error is one line
    }
    return 0;
}
