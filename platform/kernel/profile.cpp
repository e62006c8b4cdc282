#include "kernel/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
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

// What a name in a profile's place is, when it is not a regular file.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something";
}

// UTF-16 text: its byte-order mark, or a first character of a profile's ('[' or ';') in two bytes.
bool is_utf16(std::string_view b) {
    if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) return true;
    using namespace std::string_view_literals;
    for (std::string_view first : {"[\0"sv, "\0["sv, ";\0"sv, "\0;"sv}) {
        if (b.starts_with(first)) return true;
    }
    return false;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Puts the written temporary file `tmp` (open as `mine`) in place of `name`, which was `read`
// when the changes were applied to it. The two names are exchanged, so that what was replaced can
// be looked at: when it is not what was read (another writer saved it after the last look), it is
// put back and the temporary file goes. Without exchanges (a file system that has none), a plain
// rename, with only the look before it.
ProfileCache::Replaced ProfileCache::replace(int dfd, const std::string& tmp,
                                             const std::string& name, bool had_old, int mine,
                                             const Identity& read) {
    const char* t = tmp.c_str();
    const char* n = name.c_str();
    if (!had_old) {
        if (::renameat2(dfd, t, dfd, n, RENAME_NOREPLACE) == 0) return Replaced::Done;
        if (errno == EEXIST) {
            ::unlinkat(dfd, t, 0);
            return Replaced::Raced;
        }
        if (errno != EINVAL && errno != ENOSYS) return Replaced::Failed;
        return ::renameat(dfd, t, dfd, n) == 0 ? Replaced::Done : Replaced::Failed;
    }
    if (::renameat2(dfd, t, dfd, n, RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            // Gone since the look: made again from nothing.
            ::unlinkat(dfd, t, 0);
            return Replaced::Raced;
        }
        if (errno != EINVAL && errno != ENOSYS) return Replaced::Failed;
        return ::renameat(dfd, t, dfd, n) == 0 ? Replaced::Done : Replaced::Failed;
    }
    // The exchange itself gave the replaced file a new change time; the rest must be as read.
    struct stat was {};
    Identity replaced;
    if (::fstatat(dfd, t, &was, AT_SYMLINK_NOFOLLOW) == 0) replaced = identity_from(was);
    replaced.ctime_ns = read.ctime_ns;
    if (replaced == read) {
        ::unlinkat(dfd, t, 0);
        return Replaced::Done;
    }
    // Another save came between the look and the exchange: it goes back under its name, unless
    // yet another one has replaced this file there meanwhile (that one is newer, and stays).
    struct stat there {
    }, written{};
    if (::fstatat(dfd, n, &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(mine, &written) == 0 &&
        same_inode(there, written)) {
        ::renameat2(dfd, t, dfd, n, RENAME_EXCHANGE);
    }
    ::unlinkat(dfd, t, 0);
    return Replaced::Raced;
}

namespace {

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

ProfileCache::Identity ProfileCache::identity_from(const struct stat& st) {
    Identity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    id.ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    return id;
}

ProfileCache::Identity ProfileCache::identity_of(const fs::path& p) {
    Identity id;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return id;
    return identity_from(st);
}

ProfileCache::Disk ProfileCache::read_disk(const fs::path& p) {
    Disk d;
    struct stat lst {};
    d.linked = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    // What the name is, before it is opened: opening a FIFO waits for a writer, opening a device
    // may do something of its own.
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        if (errno == ENOENT && !d.linked) return d;  // no file
        if (errno == ENOENT || errno == ELOOP) {
            d.id.exists = true;
            d.refusal = "is a symbolic link to nothing";
            return d;
        }
        d.readable = false;
        d.error = errno_text(errno);
        return d;
    }
    if (!S_ISREG(st.st_mode)) {
        d.id = identity_from(st);
        d.refusal = std::string("is ") + kind_of(st.st_mode) + ", not a regular file";
        return d;
    }
    // Without blocking all the same: the name may have been given to a FIFO meanwhile.
    Fd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            d.readable = false;
            d.error = errno_text(errno);
            d.id = identity_of(p);
        }
        return d;
    }
    if (::fstat(fd.get(), &st) != 0) {
        d.readable = false;
        d.error = errno_text(errno);
        return d;
    }
    d.id = identity_from(st);
    if (!S_ISREG(st.st_mode)) {
        d.refusal = std::string("is ") + kind_of(st.st_mode) + ", not a regular file";
        return d;
    }
    // Straight into the string: room for the size the file has (one byte more: the read that
    // finds the end needs no room of its own), more when it has grown since, and never more than
    // one byte past the most that is read, which tells that there is more.
    const size_t limit = kMaxProfileBytes + 1;
    if (st.st_size > 0) d.bytes.resize(std::min(static_cast<size_t>(st.st_size) + 1, limit));
    size_t have = 0;
    for (;;) {
        if (have == d.bytes.size()) {
            if (have == limit) break;
            d.bytes.resize(std::min(std::max<size_t>(2 * have, 4096), limit));
        }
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
    if (have > kMaxProfileBytes) {
        // The first whole lines: a line cut at the limit would give a key a value it does not have.
        std::string_view head(d.bytes.data(), kMaxProfileBytes);
        size_t keep = head.find_last_of("\r\n");
        keep = keep == std::string_view::npos ? 0 : keep + 1;
        d.bytes.resize(keep);
        d.bytes.shrink_to_fit();
        d.refusal = "is larger than 64 MiB: it reads as its first 64 MiB";
    } else if (is_utf16(d.bytes)) {
        d.bytes.clear();
        d.refusal = "is UTF-16 text, which a profile cannot be";
    }
    return d;
}

void ProfileCache::rebuild(Disk&& disk) {
    // The old content goes before the new one is parsed: a large file is not held twice.
    file_ = ProfileFile(cp_);
    file_ = ProfileFile::adopt(disk.readable ? std::move(disk.bytes) : std::string(), cp_);
    for (const ProfileChange& c : pending_) apply(file_, c);
    id_ = disk.id;
    readable_ = disk.readable;
    linked_ = disk.linked;
    read_error_ = disk.error;
    refusal_ = disk.refusal;
    loaded_ = true;
    if (!refusal_.empty()) tell(refusal_ + "; it is not written");
}

void ProfileCache::tell(const std::string& what) {
    // Told once while it lasts: a refusal is found again at every look at a file that changes.
    if (what == told_) return;
    told_ = what;
    kernel_.session.log("profile " + dos_path_ + ": " + what);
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
    // The watch sees the directory of the name; the target of a link may change elsewhere.
    if (loaded_ && !linked_ && generation && generation == seen_generation_) {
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

bool ProfileCache::change(ProfileChange c, std::uint64_t slice) {
    // A change needs the disk looked at only for what the file is: whenever its content turns
    // out to have changed, the new content is read and the pending changes, this one too, are
    // applied to it again.
    current(slice);
    if (!refusal_.empty()) return false;
    apply(file_, c);
    pending_.push_back(std::move(c));
    if (pending_.size() > std::max(kCompactAt, 2 * compacted_size_)) compact();
    return true;
}

bool ProfileCache::has_directory() const {
    if (!host_) return false;
    if (id_.exists) return true;
    struct stat st {};
    return ::stat(host_->parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The names of changes as the profile matches them (without blanks at either end, without
// regard to case), hashed and compared without folded copies of them: the section alone, or the
// section and the key.
template <bool kWithKey>
struct NamesOf {
    CodePage cp;
    static std::uint64_t add(std::uint64_t h, std::string_view s, CodePage cp) {
        fold_upper_each(trim_blanks(s), cp, [&](char c) {
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
        });
        return (h ^ 0x100) * 0x100000001B3ULL;  // ends the name: "AB" "C" is not "A" "BC"
    }
    size_t operator()(const ProfileChange* c) const {
        std::uint64_t h = add(0xCBF29CE484222325ULL, c->section, cp);
        if (kWithKey) h = add(h, c->key, cp);
        return static_cast<size_t>(h);
    }
    bool operator()(const ProfileChange* a, const ProfileChange* b) const {
        return equal_nocase(trim_blanks(a->section), trim_blanks(b->section), cp) &&
               (!kWithKey || equal_nocase(trim_blanks(a->key), trim_blanks(b->key), cp));
    }
};

}  // namespace

void ProfileCache::compact() {
    // Keeps, for each key, only the last change that decides it: its own last change, or a later
    // removal of its section. Replaying the rest gives the same keys and values.
    const NamesOf<true> key_names{cp_};
    const NamesOf<false> section_names{cp_};
    std::unordered_set<const ProfileChange*, NamesOf<true>, NamesOf<true>> keys(
        pending_.size(), key_names, key_names);
    std::unordered_set<const ProfileChange*, NamesOf<false>, NamesOf<false>> sections(
        16, section_names, section_names);
    std::vector<bool> keep(pending_.size(), false);
    size_t kept = 0;
    for (size_t i = pending_.size(); i-- > 0;) {
        const ProfileChange* c = &pending_[i];
        if (c->kind == ProfileChange::Kind::RemoveSection) {
            keep[i] = sections.insert(c).second;
        } else {
            keep[i] = !sections.count(c) && keys.insert(c).second;
        }
        kept += keep[i] ? 1 : 0;
    }
    std::vector<ProfileChange> out;
    out.reserve(kept);
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (keep[i]) out.push_back(std::move(pending_[i]));
    }
    pending_.swap(out);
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
    // The directory is mapped here, and the file is found in it under the lock below. The DOS
    // path is a full one: "C:\" and its components.
    const size_t cut = dos_path_.rfind('\\');
    const std::string_view dos = dos_path_;
    auto mapped = host_path(kernel_, cut <= 2 ? dos.substr(0, 3) : dos.substr(0, cut));
    if (!mapped) return fail("the path can't be mapped to the drive");
    fs::path dir = *mapped;
    std::string name = dos_path_.substr(cut + 1);

    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() < 0) return fail("cannot open the directory: " + errno_text(errno));
    // Writers of this file in every session serialise on the directory's lock; the rename below
    // replaces the file's inode, so the file itself can't carry the lock.
    while (::flock(dfd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail("cannot lock the directory: " + errno_text(errno));
    }
    // Under the lock: find the file again (another writer may have made it meanwhile) and take
    // its current content as the base of the pending changes.
    fs::path path = dir / name;
    if (auto found = find_nocase(dir, name)) path = *found;
    host_ = path;
    DirectoryWatch& watch = kernel_.profile_watch;
    if (watch_ < 0) watch_ = watch.watch(dir);
    // A writer that does not take the lock (an editor) may save the file between its read here
    // and the write: the write then starts again from that save, a few times at most.
    constexpr int kMerges = 8;
    for (int merge = 0;; ++merge) {
        Disk disk;
        // The cached content is the base only when nothing at all happened in the directory
        // since the cache last looked (or, without a watch, never: the file is then always read
        // again), and never again after a race.
        bool fresh = merge > 0 || !loaded_ || linked_ || !seen_generation_ ||
                     watch.generation(watch_) != seen_generation_ || identity_of(path) != id_;
        if (fresh) {
            disk = read_disk(path);
            rebuild(std::move(disk));
        }
        if (!refusal_.empty()) return false;  // told when it was read
        if (!readable_) return fail("cannot read the file: " + read_error_);
        std::string out = file_.serialize();
        // Nothing to write: the file holds these bytes already, or there is no file and nothing
        // to put in one (removing keys from a file that does not exist).
        const bool unchanged = fresh ? (disk.id.exists ? out == file_.bytes() : out.empty())
                                     : (!id_.exists && out.empty());
        if (unchanged) {
            written();
            return true;
        }
        Target target{path, dfd.get(), {}};
        Fd target_dir;
        if (linked_) {
            // Through the link, into the directory of what it names.
            std::error_code ec;
            target.path = fs::canonical(path, ec);
            if (ec) return fail("cannot follow the symbolic link: " + ec.message());
            target_dir.reset(
                ::open(target.path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (target_dir.get() < 0) {
                return fail("cannot open the link's directory: " + errno_text(errno));
            }
            target.dir_fd = target_dir.get();
        }
        bool raced = false;
        if (!write(out, target, &raced)) return false;
        if (!raced) break;
        if (merge + 1 == kMerges) return fail("the file keeps changing while it is written");
    }
    // What the directory reported so far is this flush's own work, done under the lock.
    seen_generation_ = watch.generation(watch_);
    written();
    return true;
}

void ProfileCache::written() {
    pending_.clear();
    compacted_size_ = 0;
    last_error_.clear();
}

bool ProfileCache::write(const std::string& out, const Target& target, bool* raced) {
    const int dfd = target.dir_fd;
    const std::string name = target.path.filename().string();
    struct stat old {};
    const bool had_old = ::fstatat(dfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (had_old && !S_ISREG(old.st_mode)) return fail("the file is no longer a regular file");
    // A file of several names keeps them all: it is written where it is.
    if (had_old && old.st_nlink > 1) return write_in_place(out, target.path, raced);
    std::string tmp = "." + name + ".w16tmp";
    // A new file gets what the umask leaves of 0666; a replaced one the mode it had, and is never
    // more open than that meanwhile.
    Fd fd(::openat(dfd, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                   had_old ? 0600 : 0666));
    if (fd.get() < 0) {
        const int e = errno;
        if (had_old && (e == EACCES || e == EPERM)) {
            // The directory can't take a new file, but the file itself may be writable.
            if (!write_in_place(out, target.path, raced)) return false;
            tell("its directory cannot be written: the file is written in place");
            return true;
        }
        return fail("cannot write: " + errno_text(e));
    }
    auto undo = [&](const std::string& what) {
        int e = errno;
        ::unlinkat(dfd, tmp.c_str(), 0);
        return fail(what + ": " + errno_text(e));
    };
    if (had_old && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return undo("cannot write");
    if (!write_all(fd.get(), out)) return undo("cannot write");
    if (::fsync(fd.get()) != 0) return undo("cannot write");
    // The file must still be the one the changes were applied to.
    if (identity_of(target.path) != id_) {
        ::unlinkat(dfd, tmp.c_str(), 0);
        *raced = true;
        return true;
    }
    switch (replace(dfd, tmp, name, had_old, fd.get(), id_)) {
        case Replaced::Done:
            break;
        case Replaced::Raced:
            *raced = true;
            return true;
        case Replaced::Failed:
            return undo("cannot replace the file");
    }
    // The identity of what was written, taken from the file itself: its name may already hold
    // another writer's save, which the next look then finds.
    struct stat mine {};
    if (::fstat(fd.get(), &mine) == 0) id_ = identity_from(mine);
    if (::fsync(dfd) != 0) return fail("cannot sync the directory: " + errno_text(errno));
    readable_ = true;
    return true;
}

bool ProfileCache::write_in_place(const std::string& out, const fs::path& file, bool* raced) {
    // Not atomic: a crash in the middle leaves a part of each. Used only where a replacement
    // would cut the file off from its other names or where no new file can be made.
    Fd fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return fail("cannot write: " + errno_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("cannot write: " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("the file is no longer a regular file");
    if (identity_from(st) != id_) {
        *raced = true;
        return true;
    }
    std::string_view rest = out;
    for (off_t at = 0; !rest.empty();) {
        ssize_t n = ::pwrite(fd.get(), rest.data(), rest.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write in place: " + errno_text(errno));
        }
        rest.remove_prefix(static_cast<size_t>(n));
        at += n;
    }
    if (::ftruncate(fd.get(), static_cast<off_t>(out.size())) != 0 || ::fsync(fd.get()) != 0) {
        return fail("cannot write in place: " + errno_text(errno));
    }
    if (::fstat(fd.get(), &st) == 0) id_ = identity_from(st);
    readable_ = true;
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
    const std::uint64_t slice = current_slice(*s);
    cache->current(slice);
    if (!cache->has_directory()) return FALSE;
    auto change = [&](ProfileChange c) {
        return cache->change(std::move(c), slice) ? TRUE : FALSE;
    };
    if (!lpszKey) return change({ProfileChange::Kind::RemoveSection, lpszSection, {}, {}});
    if (!ProfileFile::is_writable_key(lpszKey)) return FALSE;
    if (!lpszString) return change({ProfileChange::Kind::RemoveKey, lpszSection, lpszKey, {}});
    // A value is one line: a line break would turn the rest into lines of their own.
    std::string_view value = lpszString;
    value = value.substr(0, line_break_at(value));
    return change({ProfileChange::Kind::Set, lpszSection, lpszKey, std::string(value)});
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
