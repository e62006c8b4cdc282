// The part of the session that the dialog manager, the controls and the window frames keep. Each
// control's own data lives here by window handle, made when the control is created and dropped
// when it is destroyed; the handlers hold a shared_ptr while they run, so a window destroyed
// from inside one of its own messages never leaves them on freed data.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "user/edit_buffer.h"
#include "w16/types.h"
#include "w16/constants.h"

namespace w16 {

class Session;
class DesktopClipboard;  // user/clipboard.h

struct ButtonData {
    WORD check = 0;         // BM_GETCHECK: 0, 1 (or 2 for three-state)
    bool pushed = false;    // drawn pressed (BM_SETSTATE, mouse held inside, Space held)
    bool tracking = false;  // the left button went down on it and the capture is ours
    bool space = false;     // Space went down while it had the focus
    bool focused = false;
    bool is_default = false;  // a push button drawn as the default (BS_DEFPUSHBUTTON)
};

struct EditData {
    explicit EditData(CodePage code_page) : buffer(code_page) {}
    EditBuffer buffer;
    size_t first_visible = 0;  // byte index of the first character shown (ES_AUTOHSCROLL)
    bool focused = false;
    bool tracking = false;  // selecting with the mouse
    bool modified = false;
};

struct ScrollData {
    INT min = 0, max = 0, pos = 0;
    int pressed_part = 0;  // ScrollGeometry::Part held down, 0: none
    bool pressed_inside = false;
    bool dragging = false;
    INT drag_offset = 0;  // pointer x minus the thumb's left edge when the drag began
    INT track_pos = 0;    // the position the dragged thumb shows
    bool focused = false;
    bool timer = false;
};

struct DialogData {
    DLGPROC proc = nullptr;
    LPARAM init_param = 0;
    bool modal = false;
    bool owner_disabled = false;  // the modal loop disabled the owner, to enable it again
    bool ended = false;
    INT result = 0;
    HWND owner;
    HWND last_focus;             // the control that had the focus when the dialog lost it
    std::vector<HWND> controls;  // in template order: the tab order
    HFONT font;
    bool own_font = false;  // made for this dialog, deleted with it
    bool three_d = false;
    WORD default_id = IDOK;     // Enter's command (DM_GETDEFID)
    bool default_look = false;  // a push button shows it: BS_DEFPUSHBUTTON or DM_SETDEFID
    bool moving = false;        // dragged by its caption
    POINT grab{};               // pointer position in the window when the drag began
};

struct DialogState {
    explicit DialogState(Session& session);
    ~DialogState();
    DialogState(const DialogState&) = delete;
    DialogState& operator=(const DialogState&) = delete;

    Session& session;
    bool classes_registered = false;

    std::unordered_map<WORD, std::shared_ptr<ButtonData>> buttons;
    std::unordered_map<WORD, std::shared_ptr<EditData>> edits;
    std::unordered_map<WORD, std::shared_ptr<ScrollData>> scrollbars;
    std::unordered_map<WORD, std::shared_ptr<DialogData>> dialogs;
    std::unordered_map<WORD, HFONT> fonts;  // WM_SETFONT of each control
    std::unordered_map<WORD, HICON> icons;  // the picture of each SS_ICON static
    std::set<WORD> three_d_windows;         // controls and dialogs with the 3-D look
    std::set<WORD> three_d_instances;       // instances that asked for it (Ctl3dAutoSubclass)
    std::set<WORD> registered_instances;    // Ctl3dRegister
    std::string clipboard;                  // the session's text clipboard (CF_TEXT)
    // The desktop's clipboard when the host has one (user/clipboard.h); null when headless.
    std::shared_ptr<DesktopClipboard> desktop_clipboard;

    template <class T>
    static std::shared_ptr<T> find(std::unordered_map<WORD, std::shared_ptr<T>>& map, HWND h) {
        auto it = map.find(WORD(h));
        return it == map.end() ? nullptr : it->second;
    }
};

}  // namespace w16
