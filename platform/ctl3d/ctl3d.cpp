// CTL3DV2.DLL: the four functions programs fetch by name with GetProcAddress. The look itself is
// drawn by the dialog manager and the controls of the platform for the instances that ask.
#include <windows.h>

#include "user/dialog_ctl3d.h"

extern "C" {

BOOL Ctl3dRegister(HINSTANCE instance) {
    return w16::ctl3d_register(instance) ? TRUE : FALSE;
}

BOOL Ctl3dAutoSubclass(HINSTANCE instance) {
    return w16::ctl3d_auto_subclass(instance) ? TRUE : FALSE;
}

BOOL Ctl3dUnregister(HINSTANCE instance) {
    return w16::ctl3d_unregister(instance) ? TRUE : FALSE;
}

BOOL Ctl3dColorChange() {
    return w16::ctl3d_color_change() ? TRUE : FALSE;
}

}  // extern "C"
