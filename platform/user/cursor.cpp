// The cursor: which picture follows the pointer, and whether it shows.
#include "core/session.h"
#include "core/tasks.h"
#include "user/icon.h"
#include "user/input_state.h"
#include "w16/input.h"

HCURSOR SetCursor(HCURSOR cursor) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HCURSOR();
    w16::InputState& in = w16::input_state(*s);
    // A handle that is no live cursor or icon changes nothing.
    if (cursor && !w16::find_icon_image(*s, cursor)) return HCURSOR();
    HCURSOR previous = in.cursor;
    bool first = !in.cursor_set;
    in.cursor_set = true;
    if (cursor != previous || first) {
        in.cursor = cursor;
        in.notify_cursor();  // the screen shows the new one at once
    }
    return previous;
}

HCURSOR GetCursor() {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    return s ? w16::input_state(*s).cursor : HCURSOR();
}

INT ShowCursor(BOOL show) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return 0;
    w16::InputState& in = w16::input_state(*s);
    bool was_visible = in.show_count >= 0;
    in.show_count += show ? 1 : -1;
    if ((in.show_count >= 0) != was_visible) in.notify_cursor();
    return static_cast<INT>(in.show_count);
}
