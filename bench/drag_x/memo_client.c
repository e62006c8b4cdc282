/* The least an X client does to show a memo on the desktop and let it be dragged: one
 * override-redirect window over the screen whose background is the root's (the wallpaper),
 * kept below; one line of text in a one-pixel frame, drawn with the core font "fixed". While
 * the left button is held on the memo, each motion clears its old box to the wallpaper and
 * draws it at the new place (motions already queued are skipped to the last one).
 *
 *   memo_client X Y TEXT   the memo's top-left corner and its text; the window's name is
 *                          "memo_client"
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    int x, y, width, height;
} Box;

static Display* dpy;
static Window win;
static GC gc;
static XFontStruct* font;
static const char* text;
static int length;
static Box memo;

static void draw(void) {
    XDrawString(dpy, win, gc, memo.x + 1, memo.y + 1 + font->ascent, text, length);
    XDrawRectangle(dpy, win, gc, memo.x, memo.y, (unsigned)memo.width - 1,
                   (unsigned)memo.height - 1);
}

static int inside(int x, int y) {
    return x >= memo.x && x < memo.x + memo.width && y >= memo.y && y < memo.y + memo.height;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: memo_client X Y TEXT\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "memo_client: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    font = XLoadQueryFont(dpy, "fixed");
    if (!font) {
        fprintf(stderr, "memo_client: no font \"fixed\"\n");
        return 1;
    }
    text = argv[3];
    length = (int)strlen(text);
    memo.x = atoi(argv[1]);
    memo.y = atoi(argv[2]);
    memo.width = XTextWidth(font, text, length) + 2;
    memo.height = font->ascent + font->descent + 1;

    XSetWindowAttributes a;
    a.background_pixmap = ParentRelative;
    a.override_redirect = True;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    win = XCreateWindow(dpy, root, 0, 0, (unsigned)DisplayWidth(dpy, screen),
                        (unsigned)DisplayHeight(dpy, screen), 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixmap | CWOverrideRedirect | CWEventMask, &a);
    XStoreName(dpy, win, "memo_client");
    XGCValues v;
    v.foreground = WhitePixel(dpy, screen);
    v.font = font->fid;
    gc = XCreateGC(dpy, win, GCForeground | GCFont, &v);
    XMapWindow(dpy, win);
    XLowerWindow(dpy, win);

    int dragging = 0, from_x = 0, from_y = 0;
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0) draw();
                break;
            case ButtonPress:
                if (e.xbutton.button == Button1 && inside(e.xbutton.x, e.xbutton.y)) {
                    dragging = 1;
                    from_x = e.xbutton.x;
                    from_y = e.xbutton.y;
                }
                break;
            case ButtonRelease:
                if (e.xbutton.button == Button1) dragging = 0;
                break;
            case MotionNotify: {
                while (XCheckTypedWindowEvent(dpy, win, MotionNotify, &e)) {
                }
                if (!dragging) break;
                XClearArea(dpy, win, memo.x, memo.y, (unsigned)memo.width, (unsigned)memo.height,
                           False);
                memo.x += e.xmotion.x - from_x;
                memo.y += e.xmotion.y - from_y;
                from_x = e.xmotion.x;
                from_y = e.xmotion.y;
                draw();
                break;
            }
        }
        XFlush(dpy);
    }
}
