// The session's profile caches: one per file, shared by every task, kept in KernelState.
//
// A cache holds the parsed file and the changes made since it was last written. Before each use
// it checks the file on disk (identity, size, times) and reads it again when another writer
// changed it, applying its own pending changes on top. A flush takes an advisory lock on the
// file's directory, reads the file afresh, applies the pending changes in order and replaces the
// file atomically (temporary file in the same directory, fsync, rename, fsync of the directory),
// so that writers of different keys never undo each other; when the file changed after it was read
// and before the rename (an editor's save), it merges again. A symbolic link is written through to
// its target, a file of several hard links and a file in a directory that cannot be written are
// written in place; a file keeps its mode. A flush that fails leaves the file as it was, keeps the
// changes for the next flush and tells the session's log once.
//
// Only regular files are profiles. Anything else in a profile's place (a FIFO, a device, a
// directory, a link to one of them or to nothing) reads as absent; so does UTF-16 text. A file
// larger than kMaxProfileBytes reads as its first whole lines within that size. Such a file is
// never written: writes to it are refused, and the session's log tells why once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kernel/profile_file.h"

namespace w16 {

class Session;
struct KernelState;

struct ProfileChange {
    enum class Kind : unsigned char { Set, RemoveKey, RemoveSection };
    Kind kind;
    std::string section, key, value;
};

// The most of a profile file that is read.
inline constexpr size_t kMaxProfileBytes = size_t{64} << 20;

class ProfileCache {
  public:
    ProfileCache(KernelState& kernel, std::string dos_path);

    // The file as this session sees it: the disk's content with the pending changes applied.
    // `slice` is the session lock's count when the caller holds the lock (see current_slice()),
    // 0 otherwise; within one slice the disk is looked at only once.
    ProfileFile& current(std::uint64_t slice = 0) {
        if (loaded_ && slice && checked_slice_ == slice) return file_;
        return look_at_disk(slice);
    }
    // Applies a change and keeps it for the flush; false (nothing changes) when the file is one
    // that is never written.
    bool change(ProfileChange c, std::uint64_t slice = 0);
    // Whether the file's directory exists, as of the last look at the disk: a write to a file
    // whose directory is missing is refused at the call, since no flush could ever make it.
    bool has_directory() const;
    // Writes the pending changes; false when that failed (the changes are kept).
    bool flush();
    // Forgets the content read from the disk: the next use reads the file afresh (and applies
    // the changes still pending on top of it).
    void forget_disk() { loaded_ = false; }
    bool has_pending() const { return !pending_.empty(); }
    const std::string& dos_path() const { return dos_path_; }

  private:
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtime_ns = 0, ctime_ns = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct Disk {
        Identity id;
        bool readable = true;
        bool linked = false;  // the name is a symbolic link
        std::string bytes;
        std::string error;
        std::string refusal;  // why the file is never written (and read as absent or in part)
    };
    // Where a flush writes: the file itself, through a symbolic link, in its own directory.
    struct Target {
        std::filesystem::path path;
        int dir_fd = -1;
        std::string error;  // set when there is nowhere to write
    };

    ProfileFile& look_at_disk(std::uint64_t slice);
    static Identity identity_of(const std::filesystem::path& p);
    static Identity identity_from(const struct stat& st);
    static Disk read_disk(const std::filesystem::path& p);
    void rebuild(Disk&& disk);
    void compact();
    bool fail(const std::string& what);
    void tell(const std::string& what);
    bool write(const std::string& out, const Target& target, bool* raced);
    enum class Replaced { Done, Raced, Failed };
    // `mine` is the written temporary file, open.
    static Replaced replace(int dfd, const std::string& tmp, const std::string& name, bool had_old,
                            int mine, const Identity& read);
    bool write_in_place(const std::string& out, const std::filesystem::path& file, bool* raced);
    void written();

    KernelState& kernel_;
    std::string dos_path_;
    CodePage cp_;
    std::optional<std::filesystem::path> host_;
    bool loaded_ = false;
    int watch_ = -1;
    std::optional<std::uint64_t> seen_generation_;
    std::uint64_t checked_slice_ = 0;  // the slice in which the disk was last looked at
    Identity id_;
    bool readable_ = true;
    bool linked_ = false;
    std::string read_error_;
    std::string refusal_;
    std::string told_;  // the last refusal or fallback the log was told of
    ProfileFile file_;
    std::vector<ProfileChange> pending_;
    size_t compacted_size_ = 0;
    std::string last_error_;
};

// Writes every pending change of every profile of the session to disk; false when one failed.
// Called whenever a task is about to wait for messages, and when the session ends.
bool flush_pending_profiles(Session& session);

// The time slice of the calling thread: the session lock's count while the thread holds the lock
// (at least 1 then), 0 when it does not (then every read looks at the disk).
std::uint64_t current_slice(Session& session);

// The cache of a profile file named as a program names it (a bare name is in C:\WINDOWS);
// null when the name can't be mapped. The caller holds KernelState::profile_mutex.
ProfileCache* profile_cache(Session& session, std::string_view file);

}  // namespace w16
