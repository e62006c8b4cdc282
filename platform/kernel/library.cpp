// LoadLibrary, GetProcAddress and FreeLibrary over dlopen, with the Windows 3.1 results; and
// IsBadReadPtr, IsBadWritePtr and IsBadStringPtr, which test memory without touching it.
#include "kernel/library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/drive.h"
#include "kernel/state.h"
#include "kernel/text.h"
#include "core/session.h"
#include "core/tasks.h"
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
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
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
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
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
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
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

// Whether the kernel can read [p, p + n) for this process: the bytes are copied through
// process_vm_readv, which reports a bad address instead of faulting and needs no descriptor.
// Where that call is not allowed (a seccomp filter), each page is offered to a pipe instead.
// With `copy` (n bytes), the bytes read land there. Both are made as raw system calls: a
// sanitizer's interceptors would check the range first and fault on it themselves.
bool kernel_can_read(const char* p, size_t n, char* copy = nullptr) {
    char sink[4096];
    static std::atomic<bool> vm_read_works{true};
    int fds[2] = {-1, -1};
    bool ok = true;
    while (n > 0 && ok) {
        size_t in_page = page_size() - reinterpret_cast<std::uintptr_t>(p) % page_size();
        size_t chunk = std::min({n, in_page, sizeof sink});
        char* out = copy ? copy : sink;
        if (vm_read_works) {
            iovec local{out, chunk};
            iovec remote{const_cast<char*>(p), chunk};
            long got = ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1UL, &remote, 1UL, 0UL);
            if (got == static_cast<long>(chunk)) {
                p += chunk;
                n -= chunk;
                if (copy) copy += chunk;
                continue;
            }
            if (got >= 0 || errno == EFAULT) {
                ok = false;
                break;
            }
            vm_read_works = false;  // ENOSYS or EPERM: the pipe from now on
        }
        if (fds[0] < 0 && ::syscall(SYS_pipe2, fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds[0] = fds[1] = -1;
            ok = false;
            break;
        }
        if (::syscall(SYS_write, fds[1], p, chunk) != static_cast<long>(chunk) ||
            ::syscall(SYS_read, fds[0], out, chunk) != static_cast<long>(chunk))
            ok = false;
        p += chunk;
        n -= chunk;
        if (copy) copy += chunk;
    }
    if (fds[0] >= 0) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    return ok;
}

// Whether the program's checked reads of [p, p + n) are its own memory: in a build with
// AddressSanitizer, not the sanitizer's shadow (readable to the kernel, and a fault for the
// program) nor a poisoned area; always so in other builds.
bool sanitizer_allows(const char* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    return n == 0 || __asan_region_is_poisoned(const_cast<char*>(p), n) == nullptr;
#else
    (void)p;
    (void)n;
    return true;
#endif
}

// Whether the program may read [p, p + n).
bool readable(const char* p, size_t n) {
    return kernel_can_read(p, n) && sanitizer_allows(p, n);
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
    return lo >= hi && sanitizer_allows(p, n);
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

BOOL IsBadStringPtr(const void* lpsz, UINT cchMax) {
    if (cchMax == 0) return FALSE;
    if (!lpsz) return TRUE;
    // Page by page up to the terminating zero or cchMax bytes, whichever comes first; the bytes
    // are looked at in a copy, so nothing past the zero is touched.
    const char* start = static_cast<const char*>(lpsz);
    const char* p = start;
    size_t left = cchMax;
    char copy[4096];
    while (left > 0) {
        size_t in_page = page_size() - reinterpret_cast<std::uintptr_t>(p) % page_size();
        size_t chunk = std::min({left, in_page, sizeof copy});
        if (!kernel_can_read(p, chunk, copy)) return TRUE;
        if (const void* zero = std::memchr(copy, '\0', chunk)) {
            size_t upto = static_cast<size_t>(static_cast<const char*>(zero) - copy) + 1;
            return sanitizer_allows(start, static_cast<size_t>(p - start) + upto) ? FALSE : TRUE;
        }
        p += chunk;
        left -= chunk;
    }
    return sanitizer_allows(start, cchMax) ? FALSE : TRUE;
}
