#include "kernel/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "kernel/drive.h"
#include "kernel/state.h"
#include "core/session.h"
#include "core/tasks.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace w16 {

namespace {

// Above this many pending changes, superseded ones are dropped (a task that writes in a loop
// without ever waiting for messages keeps no more than about twice the keys it touched).
constexpr size_t kCompactAt = 256;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

  private:
    int fd_;
};

std::string errno_text(int e) {
    return std::strerror(e);
}

void apply(ProfileFile& f, const ProfileChange& c) {
    switch (c.kind) {
        case ProfileChange::Kind::Set:
            f.set(c.section, c.key, c.value);
            break;
        case ProfileChange::Kind::RemoveKey:
            f.remove_key(c.section, c.key);
            break;
        case ProfileChange::Kind::RemoveSection:
            f.remove_section(c.section);
            break;
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

ProfileCache::ProfileCache(KernelState& kernel, std::string dos_path)
    : kernel_(kernel),
      dos_path_(std::move(dos_path)),
      cp_(CodePage::of(kernel.session)),
      file_(cp_) {}

ProfileCache::Identity ProfileCache::identity_of(const fs::path& p) {
    Identity id;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    id.ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    return id;
}

ProfileCache::Disk ProfileCache::read_disk(const fs::path& p) {
    Disk d;
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            d.readable = false;
            d.error = errno_text(errno);
            d.id = identity_of(p);
        }
        return d;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0) {
        d.id.exists = true;
        d.id.dev = st.st_dev;
        d.id.ino = st.st_ino;
        d.id.size = st.st_size;
        d.id.mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
        d.id.ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
        // One byte more than the size: the read that finds the end needs no room of its own.
        if (st.st_size > 0) d.bytes.resize(static_cast<size_t>(st.st_size) + 1);
    }
    // Straight into the string: room for the size the file has, more when it has grown since.
    size_t have = 0;
    for (;;) {
        if (have == d.bytes.size()) d.bytes.resize(std::max<size_t>(2 * have, 4096));
        ssize_t n = ::read(fd.get(), d.bytes.data() + have, d.bytes.size() - have);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            d.readable = false;
            d.error = errno_text(errno);
            have = 0;
            break;
        }
        have += static_cast<size_t>(n);
    }
    d.bytes.resize(have);
    return d;
}

void ProfileCache::rebuild(const Disk& disk) {
    file_ = ProfileFile::parse(disk.readable ? std::string_view(disk.bytes) : "", cp_);
    for (const ProfileChange& c : pending_) apply(file_, c);
    id_ = disk.id;
    readable_ = disk.readable;
    read_error_ = disk.error;
    loaded_ = true;
}

ProfileFile& ProfileCache::look_at_disk(std::uint64_t slice) {
    // Between two reads in one time slice of the calling task no other task of the session ran,
    // and neither did the program's own code outside this cache. Another process or an editor may
    // have changed the file meanwhile, but a Windows program can't see that either: another
    // program only runs once it gives up the processor. So the change is seen at the first read
    // after the task has yielded (the lock has been given up and taken again), and not between
    // two reads inside one slice, which no program can tell apart from the change coming later.
    // (current() returns at once for a second read in the slice.)
    checked_slice_ = slice;
    DirectoryWatch& watch = kernel_.profile_watch;
    // The generation is taken before the file is looked at: a change after this moment moves it.
    std::optional<std::uint64_t> generation = watch.generation(watch_);
    if (loaded_ && generation && generation == seen_generation_) {
        return file_;  // nothing changed in the file's directory since the last look
    }
    // The file where it was last found; when it is not there, its name is looked up again.
    Identity now;
    if (host_) now = identity_of(*host_);
    if (!now.exists) {
        host_ = host_path(kernel_, dos_path_);
        if (!host_) {
            if (!loaded_) rebuild(Disk{});
            return file_;
        }
        now = identity_of(*host_);
    }
    if (!generation) {
        watch_ = watch.watch(host_->parent_path());
        generation = watch.generation(watch_);
        if (generation) now = identity_of(*host_);  // looked at again after the watch began
    }
    seen_generation_ = generation;
    if (!loaded_ || now != id_) rebuild(read_disk(*host_));
    return file_;
}

void ProfileCache::change(ProfileChange c) {
    // A change needs no look at the disk: whenever the file turns out to have changed, its new
    // content is read and the pending changes, this one too, are applied to it again.
    if (!loaded_) current();
    apply(file_, c);
    pending_.push_back(std::move(c));
    if (pending_.size() > std::max(kCompactAt, 2 * compacted_size_)) compact();
}

bool ProfileCache::has_directory() const {
    if (!host_) return false;
    if (id_.exists) return true;
    struct stat st {};
    return ::stat(host_->parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ProfileCache::compact() {
    // Keeps, for each key, only the last change that decides it: its own last change, or a later
    // removal of its section. Replaying the rest gives the same keys and values.
    std::unordered_set<std::string> keys, sections;
    std::vector<ProfileChange> kept;
    for (size_t i = pending_.size(); i-- > 0;) {
        ProfileChange& c = pending_[i];
        std::string s = fold_upper(trim_blanks(c.section), cp_);
        if (c.kind == ProfileChange::Kind::RemoveSection) {
            if (sections.insert(s).second) kept.push_back(std::move(c));
            continue;
        }
        if (sections.count(s)) continue;
        if (keys.insert(s + '\0' + fold_upper(trim_blanks(c.key), cp_)).second) {
            kept.push_back(std::move(c));
        }
    }
    pending_.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
    compacted_size_ = pending_.size();
}

bool ProfileCache::fail(const std::string& what) {
    std::string line = "profile " + dos_path_ + ": " + what + "; the changes are kept";
    // A failure that repeats at every flush is told once, until a flush succeeds.
    if (line != last_error_) kernel_.session.log(line);
    last_error_ = line;
    return false;
}

bool ProfileCache::flush() {
    if (pending_.empty()) return true;
    auto mapped = host_path(kernel_, dos_path_);
    if (!mapped) return fail("the path can't be mapped to the drive");
    fs::path dir = mapped->parent_path();
    std::string name = mapped->filename().string();

    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() < 0) return fail("cannot open the directory: " + errno_text(errno));
    // Writers of this file in every session serialise on the directory's lock; the rename below
    // replaces the file's inode, so the file itself can't carry the lock.
    while (::flock(dfd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail("cannot lock the directory: " + errno_text(errno));
    }
    // Under the lock: find the file again (another writer may have made it meanwhile) and take
    // its current content as the base of the pending changes.
    fs::path path = mapped->parent_path() / name;
    if (auto found = find_nocase(dir, name)) path = *found;
    name = path.filename().string();
    host_ = path;
    Disk disk;
    // The cached content is the base only when nothing at all happened in the directory since
    // the cache last looked (or, without a watch, never: the file is then always read again).
    DirectoryWatch& watch = kernel_.profile_watch;
    if (watch_ < 0) watch_ = watch.watch(dir);
    bool fresh = !loaded_ || !seen_generation_ || watch.generation(watch_) != seen_generation_ ||
                 identity_of(path) != id_;
    if (fresh) {
        disk = read_disk(path);
        rebuild(disk);
    }
    if (!readable_) return fail("cannot read the file: " + read_error_);
    std::string out = file_.serialize();
    // Nothing to write: the file holds these bytes already, or there is no file and nothing to
    // put in one (removing keys from a file that does not exist).
    const bool unchanged =
        fresh ? (disk.id.exists ? out == disk.bytes : out.empty()) : (!id_.exists && out.empty());
    if (unchanged) {
        pending_.clear();
        compacted_size_ = 0;
        last_error_.clear();
        return true;
    }

    std::string tmp = "." + name + ".w16tmp";
    struct stat old {};
    bool had_old = ::fstatat(dfd.get(), name.c_str(), &old, 0) == 0;
    Fd fd(::openat(dfd.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                   0666));
    if (fd.get() < 0) return fail("cannot write: " + errno_text(errno));
    auto undo = [&](const std::string& what) {
        int e = errno;
        ::unlinkat(dfd.get(), tmp.c_str(), 0);
        return fail(what + ": " + errno_text(e));
    };
    if (had_old && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return undo("cannot write");
    if (!write_all(fd.get(), out)) return undo("cannot write");
    if (::fsync(fd.get()) != 0) return undo("cannot write");
    if (::close(fd.release()) != 0) return undo("cannot write");
    if (::renameat(dfd.get(), tmp.c_str(), dfd.get(), name.c_str()) != 0) {
        return undo("cannot replace the file");
    }
    if (::fsync(dfd.get()) != 0) return fail("cannot sync the directory: " + errno_text(errno));
    id_ = identity_of(path);
    // What the directory reported so far is this flush's own work, done under the lock.
    seen_generation_ = watch.generation(watch_);
    readable_ = true;
    pending_.clear();
    compacted_size_ = 0;
    last_error_.clear();
    return true;
}

std::uint64_t current_slice(Session& session) {
    return holds_session_lock(session) ? session.mutex().taken() : 0;
}

ProfileCache* profile_cache(Session& session, std::string_view file) {
    KernelState& k = session.kernel();
    if (auto it = k.profile_names.find(file); it != k.profile_names.end()) {
        k.last_profile_name.assign(file);
        k.last_profile = it->second;
        return it->second;
    }
    auto full = dos_full_path(file, kWindowsDirectory);
    if (!full) return nullptr;
    std::string key = fold_upper(*full, CodePage::of(session));
    auto it = k.profiles.find(key);
    if (it == k.profiles.end()) {
        it = k.profiles.emplace(key, std::make_unique<ProfileCache>(k, *full)).first;
    }
    k.profile_names.emplace(std::string(file), it->second.get());
    k.last_profile_name.assign(file);
    k.last_profile = it->second.get();
    return it->second.get();
}

bool KernelState::flush_profiles() {
    std::lock_guard lock(profile_mutex);
    bool ok = true;
    for (auto& [name, cache] : profiles) {
        if (cache->has_pending() && !cache->flush()) ok = false;
    }
    return ok;
}

bool flush_pending_profiles(Session& session) {
    return session.kernel().flush_profiles();
}

}  // namespace w16

using namespace w16;

namespace {

// Copies a text cut to size - 1 bytes and zero-terminates it; the result is the bytes copied.
INT copy_cut(std::string_view text, LPSTR buf, INT size) {
    if (!buf || size <= 0) return 0;
    text = text.substr(0, text.find('\0'));
    size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<INT>(n);
}

// Copies names as a list: each zero-terminated, the list ending with one more zero. A list that
// does not fit is cut, still ends with two zeros, and the result is then size - 2.
INT copy_list(const std::vector<std::string>& names, LPSTR buf, INT size) {
    if (!buf || size <= 0) return 0;
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    const size_t room = static_cast<size_t>(size) - 2;  // bytes before the closing two zeros
    size_t pos = 0;
    for (const std::string& n : names) {
        std::string_view name = std::string_view(n).substr(0, n.find('\0'));
        if (pos + name.size() + 1 > room + 1) {
            size_t part = pos < room ? room - pos : 0;
            std::memcpy(buf + pos, name.data(), part);
            buf[room] = '\0';
            buf[room + 1] = '\0';
            return static_cast<INT>(room);
        }
        std::memcpy(buf + pos, name.data(), name.size());
        pos += name.size();
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    if (pos == 0 && size >= 2) buf[1] = '\0';
    return static_cast<INT>(pos);
}

// The cache of a file as a call names it; the name of the last call is tried first.
ProfileCache* cache_of(Session& s, LPCSTR file) {
    KernelState& k = s.kernel();
    if (k.last_profile && equals_zstring(k.last_profile_name, file)) return k.last_profile;
    return profile_cache(s, file);
}

UINT read_int(std::string_view v) {
    size_t i = 0;
    bool negative = i < v.size() && v[i] == '-';
    if (negative) ++i;
    UINT acc = 0;
    bool any = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        acc = static_cast<UINT>(acc * 10 + (v[i] - '0'));  // keeps the low 16 bits
        any = true;
    }
    if (!any) return 0;
    return negative ? static_cast<UINT>(0 - acc) : acc;
}

}  // namespace

INT GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault,
                            LPSTR lpszReturnBuffer, INT cbReturnBuffer, LPCSTR lpszFile) {
    auto def = [&] {
        return copy_cut(lpszDefault ? lpszDefault : "", lpszReturnBuffer, cbReturnBuffer);
    };
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s || !lpszFile) return def();
    std::lock_guard lock(s->kernel().profile_mutex);
    ProfileCache* cache = cache_of(*s, lpszFile);
    if (!cache) return def();
    ProfileFile& f = cache->current(current_slice(*s));
    if (!lpszSection) return copy_list(f.sections(), lpszReturnBuffer, cbReturnBuffer);
    if (!lpszKey) return copy_list(f.keys(lpszSection), lpszReturnBuffer, cbReturnBuffer);
    auto v = f.read(lpszSection, lpszKey);
    return v ? copy_cut(*v, lpszReturnBuffer, cbReturnBuffer) : def();
}

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, INT nDefault, LPCSTR lpszFile) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s || !lpszFile || !lpszSection || !lpszKey) return static_cast<UINT>(nDefault);
    std::lock_guard lock(s->kernel().profile_mutex);
    ProfileCache* cache = cache_of(*s, lpszFile);
    if (!cache) return static_cast<UINT>(nDefault);
    auto v = cache->current(current_slice(*s)).read(lpszSection, lpszKey);
    if (!v) return static_cast<UINT>(nDefault);
    return read_int(*v);
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszString,
                               LPCSTR lpszFile) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s || !lpszFile) return FALSE;
    std::lock_guard lock(s->kernel().profile_mutex);
    ProfileCache* cache = cache_of(*s, lpszFile);
    if (!cache) return FALSE;
    if (!lpszSection) {
        // (NULL, NULL, NULL, file) writes the file's pending changes now and lets go of what was
        // read, so that the next read sees the file as it is on the disk.
        if (lpszKey || lpszString) return FALSE;
        const bool written = cache->flush();
        cache->forget_disk();
        return written ? TRUE : FALSE;
    }
    if (!ProfileFile::is_writable_section(lpszSection)) return FALSE;
    cache->current(current_slice(*s));
    if (!cache->has_directory()) return FALSE;
    if (!lpszKey) {
        cache->change({ProfileChange::Kind::RemoveSection, lpszSection, {}, {}});
        return TRUE;
    }
    if (!ProfileFile::is_writable_key(lpszKey)) return FALSE;
    if (!lpszString) {
        cache->change({ProfileChange::Kind::RemoveKey, lpszSection, lpszKey, {}});
        return TRUE;
    }
    // A value is one line: a line break would turn the rest into lines of their own.
    std::string_view value = lpszString;
    value = value.substr(0, line_break_at(value));
    cache->change({ProfileChange::Kind::Set, lpszSection, lpszKey, std::string(value)});
    return TRUE;
}

INT GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                     INT cbReturnBuffer) {
    return GetPrivateProfileString(lpszSection, lpszKey, lpszDefault, lpszReturnBuffer,
                                   cbReturnBuffer, "WIN.INI");
}

UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, INT nDefault) {
    return GetPrivateProfileInt(lpszSection, lpszKey, nDefault, "WIN.INI");
}

BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszString) {
    return WritePrivateProfileString(lpszSection, lpszKey, lpszString, "WIN.INI");
}
