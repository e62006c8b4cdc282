#include "kernel/drive_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/session.h"
#include "core/tasks.h"
#include "kernel/drive.h"
#include "kernel/state.h"

namespace w16 {

namespace {

// A leading dot: no DOS name starts so, and no program of the session reaches the file.
std::filesystem::path hold_file(const std::filesystem::path& root, const std::string& program) {
    return root / (".w16-hold-" + program);
}

// The session name the holder wrote, its first line.
std::string read_holder(int fd) {
    std::string text;
    char buf[256];
    ssize_t n;
    off_t at = 0;
    while (text.size() < 4096 && (n = ::pread(fd, buf, sizeof buf, at)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

DriveHolds::~DriveHolds() {
    for (auto& [program, fd] : fds_) ::close(fd);
}

DriveHolds::Result DriveHolds::take(const std::filesystem::path& root, const std::string& program,
                                    const std::string& session_name, std::string* holder) {
    if (fds_.count(program)) return Result::held;
    // Close-on-exec: a host program that WinExec starts must not carry the hold on after the
    // session has gone.
    int fd =
        ::open(hold_file(root, program).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Result::unheld;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        Result r = errno == EWOULDBLOCK ? Result::held_by_other : Result::unheld;
        if (r == Result::held_by_other && holder) *holder = read_holder(fd);
        ::close(fd);
        return r;
    }
    // A name that can't be written leaves the hold in force; the others then can't tell whose.
    std::string line = session_name + "\n";
    bool named = ::ftruncate(fd, 0) == 0 &&
                 ::pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
    (void)named;
    fds_[program] = fd;
    return Result::held;
}

void DriveHolds::release(const std::string& program) {
    auto it = fds_.find(program);
    if (it == fds_.end()) return;
    // The name goes first, so that a session that comes later never reads a stale one.
    bool emptied = ::ftruncate(it->second, 0) == 0;
    (void)emptied;
    ::close(it->second);
    fds_.erase(it);
}

void install_drive_holds(KernelState& kernel) {
    TaskTable& tasks = kernel.session.tasks();
    tasks.hold_drive = [&kernel](Session& s, Module& module) {
        auto root = host_path(kernel, "C:\\");
        if (!root) return true;
        std::string holder;
        switch (kernel.drive_holds.take(*root, module.name, s.options().name, &holder)) {
            case DriveHolds::Result::held:
            case DriveHolds::Result::unheld:
                return true;
            case DriveHolds::Result::held_by_other:
                break;
        }
        std::error_code ec;
        std::filesystem::path shown = std::filesystem::weakly_canonical(*root, ec);
        if (ec) shown = *root;
        s.log("drive C: (" + shown.string() + ") is held by " + module.name + " in " +
              (holder.empty() ? std::string("another session") : "session '" + holder + "'") +
              ", which runs in one session of a drive at a time; --root DIR gives this "
              "session another drive");
        return false;
    };
    tasks.release_drive = [&kernel](Session&, Module& module) {
        kernel.drive_holds.release(module.name);
    };
}

}  // namespace w16
