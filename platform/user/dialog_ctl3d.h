// What the three-dimensional control library (CTL3DV2.DLL) asks of the dialog manager: which
// instances have registered, and which of them want the 3-D look for the dialogs they make.
#pragma once

#include "w16/types.h"

namespace w16 {

bool ctl3d_register(HINSTANCE instance);
// From now on the instance's new dialogs and their controls get the 3-D look; false when the
// instance has not registered.
bool ctl3d_auto_subclass(HINSTANCE instance);
// Ends both; dialogs made meanwhile keep their look until they close.
bool ctl3d_unregister(HINSTANCE instance);
// Repaints every window with the 3-D look in the current system colours.
bool ctl3d_color_change();

class Session;
// Puts the library built beside the platform (CTL3DV2.DLL in the w16 command's directory) into
// the session's C:\WINDOWS\SYSTEM, where programs look for it, unless an equal copy is there.
void install_ctl3d_library(Session& session);

}  // namespace w16
