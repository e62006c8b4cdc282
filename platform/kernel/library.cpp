// LoadLibrary, GetProcAddress and FreeLibrary over dlopen, with the Windows 3.1 results; and
// IsBadReadPtr / IsBadWritePtr, which test memory without touching it.
#include "kernel/library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/drive.h"
#include "kernel/state.h"
#include "kernel/text.h"
#include "core/session.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace w16 {

LibraryTable::~LibraryTable() {
    for (auto& [path, dl] : opened) ::dlclose(dl);
}

}  // namespace w16

using namespace w16;

namespace {

// The error codes LoadLibrary returns in place of a handle.
constexpr WORD kFileNotFound = 2;
constexpr WORD kPathNotFound = 3;
constexpr WORD kInvalidExe = 11;

HINSTANCE failure(WORD code) {
    return HINSTANCE(code);
}

}  // namespace

HINSTANCE LoadLibrary(LPCSTR lpLibFileName) {
    Session* s = current_session();
    if (!s || !lpLibFileName || !*lpLibFileName) return failure(kFileNotFound);
    std::string name = lpLibFileName;
    // A name without an extension means a .DLL, as Windows reads it.
    size_t base = name.find_last_of("\\/:");
    base = base == std::string::npos ? 0 : base + 1;
    if (name.find('.', base) == std::string::npos) name += ".DLL";

    // A bare name is looked for where Windows looks: the current directory (the root here),
    // the Windows directory, then the system directory.
    const bool bare = name.find_first_of("\\/:") == std::string::npos;
    std::optional<fs::path> found;
    WORD error = kFileNotFound;
    for (std::string_view dir : {std::string_view("C:\\"), kWindowsDirectory, kSystemDirectory}) {
        auto full = dos_full_path(name, dir);
        if (!full) return failure(kPathNotFound);
        auto host = host_path(*s, *full);
        if (!host) return failure(kPathNotFound);
        struct stat st {};
        if (::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = host;
            break;
        }
        if (!bare && ::stat(host->parent_path().c_str(), &st) != 0) error = kPathNotFound;
        if (!bare) break;
    }
    if (!found) return failure(error);

    LibraryTable& t = s->kernel().libraries;
    std::lock_guard lock(t.mutex);
    for (auto& [handle, lib] : t.by_handle) {
        if (lib.path == *found) {
            ++lib.uses;
            return HINSTANCE(handle);
        }
    }
    void*& dl = t.opened[*found];
    if (!dl) {
        dl = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            const char* why = ::dlerror();
            s->log("LoadLibrary " + name + ": " + (why ? why : "not a library"));
            t.opened.erase(*found);
            return failure(kInvalidExe);
        }
    }
    // A fresh handle, never one in use; freed ones come back only after the range wrapped.
    WORD h = t.next;
    while (t.by_handle.count(h)) h = h == 0xFFFF ? LibraryTable::kFirstHandle : WORD(h + 1);
    t.next = h == 0xFFFF ? LibraryTable::kFirstHandle : WORD(h + 1);
    t.by_handle[h] = LibraryTable::Library{*found, dl, 1};
    return HINSTANCE(h);
}

FARPROC GetProcAddress(HINSTANCE hModule, LPCSTR lpProcName) {
    Session* s = current_session();
    // Procedures are found by name only; an ordinal (a name pointer below 64K) finds nothing.
    if (!s || !lpProcName || IS_INTRESOURCE(lpProcName)) return nullptr;
    LibraryTable& t = s->kernel().libraries;
    std::lock_guard lock(t.mutex);
    auto it = t.by_handle.find(static_cast<WORD>(hModule));
    if (it == t.by_handle.end()) return nullptr;
    void* sym = ::dlsym(it->second.dl, lpProcName);
    return reinterpret_cast<FARPROC>(sym);
}

void FreeLibrary(HINSTANCE hLibModule) {
    Session* s = current_session();
    if (!s) return;
    LibraryTable& t = s->kernel().libraries;
    std::lock_guard lock(t.mutex);
    auto it = t.by_handle.find(static_cast<WORD>(hLibModule));
    if (it == t.by_handle.end()) return;
    if (--it->second.uses == 0) t.by_handle.erase(it);
}

namespace {

size_t page_size() {
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Whether the kernel can read [p, p + n): each page is offered to a pipe, which fails with
// EFAULT instead of faulting.
bool readable(const char* p, size_t n) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    bool ok = true;
    char sink[4096];
    while (n > 0 && ok) {
        size_t in_page = page_size() - reinterpret_cast<std::uintptr_t>(p) % page_size();
        size_t chunk = std::min({n, in_page, sizeof sink});
        ssize_t w = ::write(fds[1], p, chunk);
        if (w != static_cast<ssize_t>(chunk)) {
            ok = false;
            break;
        }
        if (::read(fds[0], sink, chunk) != static_cast<ssize_t>(chunk)) ok = false;
        p += chunk;
        n -= chunk;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return ok;
}

// Whether [p, p + n) lies in writable mappings of the process, as /proc/self/maps lists them.
bool writable(const char* p, size_t n) {
    std::ifstream maps("/proc/self/maps");
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t hi = lo + n;
    std::string line;
    while (lo < hi && std::getline(maps, line)) {
        unsigned long long b = 0, e = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &b, &e, perms) != 3) continue;
        if (lo < b || lo >= e) continue;
        if (perms[1] != 'w') return false;
        lo = static_cast<std::uintptr_t>(e);  // the rest must lie in the next mappings
    }
    return lo >= hi;
}

}  // namespace

BOOL IsBadReadPtr(const void* lp, UINT cb) {
    if (cb == 0) return FALSE;
    if (!lp) return TRUE;
    return readable(static_cast<const char*>(lp), cb) ? FALSE : TRUE;
}

BOOL IsBadWritePtr(void* lp, UINT cb) {
    if (cb == 0) return FALSE;
    if (!lp) return TRUE;
    return writable(static_cast<const char*>(lp), cb) ? FALSE : TRUE;
}
