// The dialog manager's own calls for the rest of USER: a dialog made from a template already in
// memory, and the modal loop that DialogBox and MessageBox run.
#pragma once

#include <optional>

#include "user/resource_dialog.h"
#include "w16/types.h"

namespace w16 {

// How a template's places and sizes are given: in dialog units of its font, as in a resource,
// or in pixels, the dialog's place then on the screen whatever its owner.
enum class DialogUnits { template_font, pixels };

// Makes the dialog (hidden unless the template says WS_VISIBLE) and its controls, then sends
// WM_INITDIALOG with `param`; 0 when the dialog or one of its controls cannot be made.
HWND make_dialog(const DialogTemplate& t, DialogUnits given_in, HINSTANCE inst, HWND owner,
                 DLGPROC proc, LPARAM param, bool modal);

// Shows a modal dialog and runs its loop, the owner disabled meanwhile, until EndDialog (its
// result) or until the dialog goes or WM_QUIT comes (nullopt); the dialog is destroyed after.
std::optional<INT> run_modal_dialog(HWND dlg, HWND owner);

}  // namespace w16
