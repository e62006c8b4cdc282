#include "user/dialog_state.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "core/session.h"
#include "core/tasks.h"
#include "user/controls.h"
#include "user/dialog_ctl3d.h"
#include "w16/constants.h"
#include "w16/dialog.h"
#include "w16/input.h"
#include "w16/resource.h"
#include "w16/window.h"

namespace w16 {

DialogState::DialogState(Session& session) : session(session) {
    register_control_classes(*this);
    install_ctl3d_library(session);
    // An instance handle may be given again after its task has ended: what the task asked of
    // the 3-D library ends with it.
    session.tasks().end_hooks.push_back([](Session& s, Task& task) {
        s.dialogs().three_d_instances.erase(WORD(task.instance));
        s.dialogs().registered_instances.erase(WORD(task.instance));
    });
}

DialogState::~DialogState() = default;

void register_control_classes() {
    if (DialogState* st = dialog_state()) register_control_classes(*st);
}

namespace {
// The messages of the system's control classes whose lParam points to something (WM_USER and
// above; every class's messages below WM_USER are the system's own): the edit control's
// EM_GETRECT, EM_SETRECT, EM_SETRECTNP, EM_REPLACESEL, EM_GETLINE, EM_SETTABSTOPS and
// EM_SETWORDBREAKPROC. The buttons', statics' and dialogs' own messages (BM_, STM_, DM_) carry
// numbers and handles; a scroll bar has none.
struct PointerMessages {
    const char* cls;
    std::initializer_list<UINT> messages;
};
const PointerMessages kPointerMessages[] = {
    {"EDIT",
     {WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_USER + 18, WM_USER + 20, WM_USER + 27,
      WM_USER + 32}},
};
}  // namespace

bool control_message_carries_pointer(std::string_view cls, UINT msg) {
    for (const PointerMessages& p : kPointerMessages) {
        if (!equal_nocase(p.cls, cls, CodePage{false})) continue;
        for (UINT m : p.messages)
            if (m == msg) return true;
    }
    return false;
}

void register_control_classes(DialogState& state) {
    DialogState* st = &state;
    if (st->classes_registered) return;
    struct Class {
        const char* name;
        WNDPROC proc;
        UINT style;
        INT extra;
        LPCSTR cursor;
    };
    // The system's classes, as Windows 3.1 registers them: no background brush (each control
    // paints all of itself), and the dialog class with the extra bytes of DWL_MSGRESULT.
    const Class classes[] = {
        {"BUTTON", button_proc, CS_PARENTDC, 0, IDC_ARROW},
        {"STATIC", static_proc, CS_PARENTDC, 0, IDC_ARROW},
        {"EDIT", edit_proc, CS_PARENTDC, 0, IDC_IBEAM},
        {"SCROLLBAR", scrollbar_proc, CS_PARENTDC, 0, IDC_ARROW},
        {"#32770", dialog_proc, CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW},
    };
    bool all = true;
    for (const Class& c : classes) {
        WNDCLASS wc{};
        wc.style = c.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = c.proc;
        wc.cbWndExtra = c.extra;
        wc.hCursor = LoadCursor(HINSTANCE(), c.cursor);
        wc.lpszClassName = c.name;
        WNDCLASS have{};
        if (!GetClassInfo(HINSTANCE(), c.name, &have) && !RegisterClass(&wc)) all = false;
    }
    st->classes_registered = all;
}

}  // namespace w16
