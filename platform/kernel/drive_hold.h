// Programs that run once per drive. Sessions of the host that share a C: drive share its
// profiles, and a program that rewrites its whole profile when it ends (the memo program saves
// its whole table) would undo the other session's changes. Such a program holds the drive while
// it runs in a session: its first instance there takes the hold, and in any other session on the
// same drive it starts as a second copy of a program that runs already.
//
// The hold is an flock on a file in the drive's directory (named so that no DOS path reaches
// it), kept open by the holding session and naming it: it goes with that session's process,
// however the process ends, so a killed session never blocks the next one. The file's identity
// is the drive's: two spellings of one directory (a link, a relative path) meet on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace w16 {

struct KernelState;

class DriveHolds {
  public:
    DriveHolds() = default;
    ~DriveHolds();
    DriveHolds(const DriveHolds&) = delete;
    DriveHolds& operator=(const DriveHolds&) = delete;

    enum class Result {
        held,           // this session holds the drive for the program (now, or already)
        held_by_other,  // another session holds it; `holder` names it when it can be told
        unheld,         // the hold can't be taken (a read-only drive); the program runs unheld
    };
    // Takes the hold of `program` (a module name, "VORNALIS.EXE") on the drive at `root` for
    // the session `session_name`.
    Result take(const std::filesystem::path& root, const std::string& program,
                const std::string& session_name, std::string* holder);
    // Gives the hold of `program` up, if this session has it.
    void release(const std::string& program);

  private:
    std::map<std::string, int> fds_;  // open hold files by program
};

// Gives the session's task table the hold of the drive for the modules that run once per drive.
// A module refused the hold starts as a second copy, and the session's log says which session
// holds the drive and that --root gives another one.
void install_drive_holds(KernelState& kernel);

}  // namespace w16
