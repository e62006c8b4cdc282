#include "user/dialog_ctl3d.h"

#include <vector>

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
    return st->registered_instances.erase(WORD(instance)) != 0;
}

bool ctl3d_color_change() {
    DialogState* st = dialog_state();
    if (!st) return false;
    std::vector<WORD> windows(st->three_d_windows.begin(), st->three_d_windows.end());
    for (WORD w : windows) {
        HWND h(w);
        if (IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
    }
    return true;
}

}  // namespace w16
