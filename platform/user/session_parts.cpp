// The families' parts of every session, and what the core calls of them: made here, at the top
// of the families, so that the core below them knows none of them.
#include <memory>
#include <optional>
#include <string>

#include "core/session.h"
#include "core/tasks.h"
#include "gdi/screen_dc.h"
#include "gdi/state.h"
#include "kernel/profile.h"
#include "kernel/state.h"
#include "kernel/winexec.h"
#include "user/dialog_state.h"
#include "user/input_state.h"
#include "user/module_resources.h"
#include "user/resource_lookup.h"
#include "user/resource_state.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"

namespace w16 {

namespace {

void make_parts(Session& s) {
    FamilyParts& p = s.parts();
    // In this order: each part may use the ones made before it while it is made (the input
    // state is told when windows go).
    p.kernel = s.own(std::make_unique<KernelState>(s));
    p.gdi = s.own(std::make_unique<GdiState>(s));
    p.input = s.own(std::make_unique<InputState>(s));
    p.resources = s.own(std::make_unique<ResourceState>(s));
    p.user = s.own(std::make_unique<UserState>(s));
    p.exec = s.own(std::make_unique<ExecState>(s));
    p.dialogs = s.own(std::make_unique<DialogState>(s));

    FamilyCalls& c = s.families();
    c.call_sent = [](Session& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return call_proc(s, hwnd, message, wParam, lParam, ProcCall::sent);
    };
    c.next_timer_due = [](Session& s, const Task* task) { return next_timer_due(s.user(), task); };
    c.task_waits = [](Session& s) { (void)flush_pending_profiles(s); };
    c.task_ended = [](Session& s, Task& t) {
        destroy_task_windows(s, t);
        kill_task_timers(s, t);
    };
    c.module_unused = unregister_module_classes;
    c.instance_made = alias_module_instance;
    c.module_resources = register_module_resources;
    c.time_changed = [](Session& s) { send_to_top_level(s, WM_TIMECHANGE, 0, 0); };
    c.tearing_down = destroy_all_windows;
    c.screen_drawn = screen_drawn;

    // WinExec starts the session's own modules as tasks.
    s.exec().set_module_starter(
        [&s](std::string_view name, std::string_view tail, UINT show) -> std::optional<UINT> {
            Entry entry;
            WORD error = 2;
            Module* m = load_module(s, std::string(name), &error);
            if (!m) {
                if (error == 2) return std::nullopt;
                return error;
            }
            if (s.tasks().ending) return 0;
            return start_task(entry, *m, std::string(tail), show);
        });
}

// Registered as the library is loaded, before any session is made.
[[maybe_unused]] const bool registered = (set_family_parts_maker(make_parts), true);

}  // namespace

}  // namespace w16
