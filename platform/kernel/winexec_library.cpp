// LoadLibrary, GetProcAddress and FreeLibrary over shared objects on the session's C: drive, and
// IsBadReadPtr / IsBadWritePtr, which answer from the process's memory map instead of touching
// the memory.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/drive.h"
#include "kernel/winexec.h"
#include "session/session.h"
#include "w16/kernel.h"

namespace {

using w16::ExecState;

bool has_directory(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

// The host file a library name stands for: a path as given, or a bare name looked up in
// C:\WINDOWS\SYSTEM, then C:\WINDOWS, then C:\ (Windows also looks in the current directory,
// which is C:\ here).
std::optional<std::string> library_file(w16::Session& s, std::string_view name, UINT* error) {
    *error = 2;
    auto exists = [](const std::filesystem::path& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    if (has_directory(name)) {
        auto p = w16::host_path(s, name);
        if (!p) {
            *error = 3;
            return std::nullopt;
        }
        if (!exists(*p)) {
            *error =
                exists(p->parent_path()) || std::filesystem::is_directory(p->parent_path()) ? 2 : 3;
            return std::nullopt;
        }
        return p->string();
    }
    for (std::string_view dir :
         {w16::kSystemDirectory, w16::kWindowsDirectory, std::string_view("C:\\")}) {
        std::string dos = std::string(dir) + "\\" + std::string(name);
        auto p = w16::host_path(s, dos);
        if (p && exists(*p)) return p->string();
    }
    return std::nullopt;
}

// One line of /proc/self/maps: [start, end) and its permissions.
struct Mapping {
    std::uintptr_t start = 0, end = 0;
    bool read = false, write = false;
};

BOOL bad_range(const void* p, UINT cb, bool want_write) {
    if (cb == 0) return FALSE;
    if (!p) return TRUE;
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t end = at + cb;
    if (end < at) return TRUE;  // wraps around the address space
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (at < end && std::getline(maps, line)) {
        Mapping m;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &m.start, &m.end, perms) !=
            3)
            continue;
        if (m.end <= at) continue;
        if (m.start > at) return TRUE;  // a hole before the rest of the range
        const bool ok = want_write ? perms[1] == 'w' : perms[0] == 'r';
        if (!ok) return TRUE;
        at = m.end;
    }
    return at < end ? TRUE : FALSE;
}

}  // namespace

HINSTANCE LoadLibrary(LPCSTR name) {
    w16::Session* s = w16::current_session();
    if (!s) return HINSTANCE(0);
    if (!name || !*name || IS_INTRESOURCE(name)) return HINSTANCE(2);
    ExecState& st = s->exec();
    UINT error = 2;
    auto file = library_file(*s, name, &error);
    if (!file) return HINSTANCE(error);
    for (auto& [h, lib] : st.libraries) {
        if (lib.path == *file) {
            if (lib.count == 0) continue;
            ++lib.count;
            return HINSTANCE(h);
        }
    }
    void* so = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!so) {
        const char* why = dlerror();
        s->log("LoadLibrary: " + std::string(name) + ": " + (why ? why : "cannot be loaded"));
        return HINSTANCE(11);  // invalid library
    }
    WORD h = 0;
    for (int tries = 0; tries < 0x8000 && !h; ++tries) {
        WORD candidate = st.next_library++;
        if (candidate <= 32) continue;
        auto it = st.libraries.find(candidate);
        if (it == st.libraries.end() || it->second.count == 0) h = candidate;
    }
    if (!h) return HINSTANCE(8);  // out of handles: "not enough memory"
    st.libraries[h] = ExecState::Library{*file, so, 1};
    return HINSTANCE(h);
}

void FreeLibrary(HINSTANCE hinst) {
    w16::Session* s = w16::current_session();
    if (!s) return;
    auto& libs = s->exec().libraries;
    auto it = libs.find(WORD(hinst));
    if (it == libs.end() || it->second.count == 0) return;
    // The object stays mapped: a procedure address taken from it must not start pointing at
    // nothing while a program may still hold it.
    if (--it->second.count == 0) it->second.path.clear();
}

FARPROC GetProcAddress(HINSTANCE hinst, LPCSTR proc_name) {
    w16::Session* s = w16::current_session();
    if (!s || !proc_name || IS_INTRESOURCE(proc_name)) return nullptr;
    auto& libs = s->exec().libraries;
    auto it = libs.find(WORD(hinst));
    if (it == libs.end() || it->second.count == 0) return nullptr;
    void* sym = dlsym(it->second.handle, proc_name);
    return reinterpret_cast<FARPROC>(sym);
}

BOOL IsBadReadPtr(const void* p, UINT cb) {
    return bad_range(p, cb, false);
}

BOOL IsBadWritePtr(void* p, UINT cb) {
    return bad_range(p, cb, true);
}
