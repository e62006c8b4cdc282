/*
 * Keeps two sets of instance handles in the shared DialogState, those registered and those wanting
 * the 3-D look, and copies the control library into the session's system directory. An instance
 * must register before it can enter the second set, and unregistering takes it out of both, so the
 * second stays a subset of the first. Colour changes work from a separate set of windows.
 */
#include "user/dialog_ctl3d.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "kernel/drive.h"
#include "core/session.h"

#include "user/controls.h"
#include "user/dialog_state.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

bool ctl3d_register(HINSTANCE instance) {
    DialogState* st = dialog_state();
    if (!st || !instance) return false;
    st->registered_instances.insert(WORD(instance));
    return true;
}

bool ctl3d_auto_subclass(HINSTANCE instance) {
    DialogState* st = dialog_state();
    if (!st || !st->registered_instances.count(WORD(instance))) return false;
    st->three_d_instances.insert(WORD(instance));
    return true;
}

bool ctl3d_unregister(HINSTANCE instance) {
    DialogState* st = dialog_state();
    if (!st) return false;
    st->three_d_instances.erase(WORD(instance));
    // The result tells only whether the instance was registered, so a second call in a row returns
    // false.
    return st->registered_instances.erase(WORD(instance)) != 0;
}

bool ctl3d_color_change() {
    DialogState* st = dialog_state();
    if (!st) return false;
    // Works on a copy of the handles, so the loop does not depend on the set staying unchanged.
    std::vector<WORD> windows(st->three_d_windows.begin(), st->three_d_windows.end());
    for (WORD w : windows) {
        HWND h(w);
        if (IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
    }
    return true;
}

void install_ctl3d_library(Session& session) {
    namespace fs = std::filesystem;
    // The platform library sits in lib/ (or beside the commands); the DLL is built into bin/.
    Dl_info info{};
    // Looks up this function's own address to learn which binary holds it, whatever the working
    // directory.
    if (!dladdr(reinterpret_cast<void*>(&install_ctl3d_library), &info) || !info.dli_fname) return;
    std::error_code ec;
    const fs::path lib_dir = fs::absolute(info.dli_fname, ec).parent_path();
    fs::path source;
    for (const fs::path& dir : {lib_dir.parent_path() / "bin", lib_dir}) {
        if (fs::is_regular_file(dir / "CTL3DV2.DLL", ec)) {
            source = dir / "CTL3DV2.DLL";
            break;
        }
    }
    if (source.empty()) return;  // a build without the library
    auto target = host_path(session, "C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL");
    if (!target) return;
    // A rebuilt library of equal size but later write time is still copied again.
    if (fs::exists(*target, ec) && fs::file_size(*target, ec) == fs::file_size(source, ec) &&
        fs::last_write_time(*target, ec) >= fs::last_write_time(source, ec))
        return;
    fs::create_directories(target->parent_path(), ec);
    // Copied to a temporary name and renamed, so a program never loads half a file.
    fs::path tmp = *target;
    tmp += ".new";
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, *target, ec);
    // Catches a failed copy or rename; an earlier target file is then left in place.
    if (ec) {
        fs::remove(tmp, ec);
        session.log("CTL3DV2.DLL could not be put into C:\\WINDOWS\\SYSTEM");
    }
}

}  // namespace w16
