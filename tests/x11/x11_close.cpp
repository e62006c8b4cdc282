// Xlib on its own: its macros (None, Bool) must not meet the test framework's names.
#include <X11/Xlib.h>

#include <string>

namespace w16::test {

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool close_window(const std::string& display, unsigned long win) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, win, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

}  // namespace w16::test
