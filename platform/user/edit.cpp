// The edit control (class "EDIT"), single line: the text, a caret and a selection (EditBuffer),
// scrolled sideways to keep the caret in view (ES_AUTOHSCROLL), selection by mouse and by Shift
// with the arrow keys, Home and End, cut, copy and paste over the clipboard (user/clipboard.h), and
// EN_CHANGE to the parent after every change of the text.
#include <algorithm>
#include <memory>

#include "core/session.h"
#include "user/clipboard.h"
#include "user/controls.h"
#include "user/dialog_state.h"
#include "user/nonclient.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

namespace {

constexpr INT kMargin = 2;  // blank pixels left of the text

// Null before WM_CREATE has stored the data and again after WM_DESTROY. Handlers that may have let
// other code run compare the result with the pointer they hold, to learn whether the control is
// still the same one.
std::shared_ptr<EditData> data(HWND hwnd) {
    DialogState* st = dialog_state();
    return st ? DialogState::find(st->edits, hwnd) : nullptr;
}

struct TextArea {
    RECT rc;
    INT top;  // y of the text line
    INT height;
};

// The DC must already have the control's font selected, since the line height is read from it.
TextArea text_area(HWND hwnd, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    TextArea a{rc, 0, tm.tmHeight};
    a.rc.left = static_cast<INT>(rc.left + kMargin);
    // The margin can exceed a very narrow control; the maximum keeps the right edge from falling
    // left of the left one.
    a.rc.right = static_cast<INT>(std::max<int>(a.rc.left, rc.right - 1));
    // Centres the line: a client height of 20 and a text height of 16 put it 2 pixels down. A font
    // taller than the control starts at the top edge.
    a.top = static_cast<INT>(rc.top + std::max(0, (rc.bottom - rc.top - tm.tmHeight) / 2));
    return a;
}

// The ends are byte offsets into the text, not character counts, and an empty or reversed range
// measures 0.
INT width_of(HDC hdc, const std::string& s, size_t from, size_t to) {
    if (to <= from) return 0;
    return static_cast<INT>(
        LOWORD(GetTextExtent(hdc, s.data() + from, static_cast<INT>(to - from))));
}

// A DC of the control with its font selected; released when it goes.
class ControlDC {
  public:
    explicit ControlDC(HWND hwnd) : hwnd_(hwnd), hdc_(GetDC(hwnd)) {
        // Without a DC nothing is selected, and the destructor then has nothing to undo; users
        // test get() before measuring.
        if (hdc_) old_ = SelectObject(hdc_, control_font(hwnd));
    }
    ~ControlDC() {
        if (hdc_) {
            // The earlier font goes back in before the release, so the control's font is not left
            // selected in a DC that is given up.
            SelectObject(hdc_, old_);
            ReleaseDC(hwnd_, hdc_);
        }
    }
    HDC get() const { return hdc_; }

  private:
    HWND hwnd_;
    HDC hdc_;
    HGDIOBJ old_;
};

// Scrolls so that the caret is in view: back to it when it went left of the first character
// shown, forward a character at a time while it lies beyond the right edge.
void keep_caret_visible(HWND hwnd, EditData& d) {
    const EditBuffer& b = d.buffer;
    // The text may have become shorter since the last scroll, and char_start keeps the new
    // position on a character boundary.
    if (d.first_visible > b.text().size()) d.first_visible = b.char_start(b.text().size());
    if (b.caret() < d.first_visible) {
        d.first_visible = b.caret();
        return;
    }
    ControlDC dc(hwnd);
    if (!dc.get()) return;
    TextArea a = text_area(hwnd, dc.get());
    // One pixel is held back so that a caret standing after the last character that fits is still
    // inside the clip rectangle that paint() sets.
    const INT width = static_cast<INT>(a.rc.right - a.rc.left - 1);  // room for the caret
    if (width <= 0) return;
    // With 50 pixels of room and characters 8 wide, a caret after the tenth character needs 80, so
    // four characters scroll off and 48 remain. The test against the caret ends the loop even when
    // one character is wider than the room.
    while (d.first_visible < b.caret() &&
           width_of(dc.get(), b.text(), d.first_visible, b.caret()) > width) {
        d.first_visible = b.next_char(d.first_visible);
    }
}

// The character boundary nearest to a client x.
size_t position_at(HWND hwnd, const EditData& d, INT x) {
    ControlDC dc(hwnd);
    const EditBuffer& b = d.buffer;
    if (!dc.get()) return b.caret();
    TextArea a = text_area(hwnd, dc.get());
    // Left of the text the answer is one character before the first shown, so dragging past that
    // edge scrolls back a character with each mouse move. On the edge itself nothing scrolls.
    if (x <= a.rc.left)
        return d.first_visible > 0 && x < a.rc.left ? b.prev_char(d.first_visible)
                                                    : d.first_visible;
    size_t pos = d.first_visible;
    INT left = a.rc.left;
    while (pos < b.text().size()) {
        size_t next = b.next_char(pos);
        INT w = width_of(dc.get(), b.text(), pos, next);
        // The middle of a character decides the side: for one 8 wide starting at 10, x up to 13
        // gives the boundary before it and 14 the one after.
        if (x < left + (w + 1) / 2) return pos;
        left = static_cast<INT>(left + w);
        pos = next;
    }
    return pos;
}

void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// After the text changed: scroll, store it as the window text, repaint, and tell the parent.
void changed(HWND hwnd, EditData& d, bool truncated) {
    d.modified = true;
    keep_caret_visible(hwnd, d);
    // Goes straight to DefWindowProc, because the WM_SETTEXT case of edit_proc would reset the
    // scroll position and the modified flag and send its own notifications.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(d.buffer.text().c_str()));
    notify_parent(hwnd, EN_UPDATE);
    // The parent may destroy the control while handling a notification, so the window is tested
    // again before it is used. The caller's shared_ptr keeps d valid through all of this.
    if (!IsWindow(hwnd)) return;
    redraw(hwnd);
    notify_parent(hwnd, EN_CHANGE);
    if (truncated && IsWindow(hwnd)) notify_parent(hwnd, EN_MAXTEXT);
}

// For changes of caret or selection only: the modified flag stays as it is and the parent is not
// told.
void moved(HWND hwnd, EditData& d) {
    keep_caret_visible(hwnd, d);
    redraw(hwnd);
}

bool shift_down() {
    // GetKeyState sets the high bit while the key is down, which makes the value negative.
    return GetKeyState(VK_SHIFT) < 0;
}
bool ctrl_down() {
    return GetKeyState(VK_CONTROL) < 0;
}

void copy(DialogState& st, const EditData& d) {
    // With nothing selected the clipboard keeps what it had.
    if (d.buffer.has_selection()) put_clipboard_text(st.session, d.buffer.selected_text());
}

void paste(HWND hwnd, DialogState& st, std::shared_ptr<EditData> d) {
    // Reading the desktop's clipboard may let other tasks run, and messages sent to this one
    // are handled meanwhile: the control may be gone, or its text another, by the time the
    // text comes.
    std::string text = clipboard_text(st.session, /*first_line=*/true);
    // Comparing the pointers also catches a new edit control that got the same handle. The
    // shared_ptr is passed by value so that the old data outlives the wait.
    if (text.empty() || !IsWindow(hwnd) || data(hwnd) != d) return;  // nothing to paste
    bool truncated = false;
    if (d->buffer.replace_selection(text, &truncated)) changed(hwnd, *d, truncated);
}

void cut(HWND hwnd, DialogState& st, std::shared_ptr<EditData> d) {
    if (!d->buffer.has_selection()) return;
    // The copy must come first, since the replacement below removes the selected text. The control
    // is then looked up again in case it went away meanwhile.
    copy(st, *d);
    if (!IsWindow(hwnd) || data(hwnd) != d) return;
    if (d->buffer.replace_selection({})) changed(hwnd, *d, false);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    auto d = data(hwnd);
    // Without data nothing is drawn, but BeginPaint and EndPaint still run, so the update region
    // is cleared and WM_PAINT does not keep coming back.
    if (d) {
        HGDIOBJ old_font = SelectObject(hdc, control_font(hwnd));
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH bg = control_colors(hwnd, hdc, CTLCOLOR_EDIT);
        FillRect(hdc, &rc, bg);
        const bool enabled = IsWindowEnabled(hwnd);
        // Has to follow control_colors, so that gray wins for a disabled control, and precede the
        // saving of text_color, which the unselected runs use.
        if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        TextArea a = text_area(hwnd, hdc);
        const EditBuffer& b = d->buffer;
        const std::string& t = b.text();
        const size_t first = std::min(d->first_visible, t.size());
        // Three runs: before the selection, the selection (highlighted while focused), after.
        size_t s = std::max(first, b.sel_start()), e = std::max(first, b.sel_end());
        // Without the focus the first two runs are empty and the third draws all the visible text
        // plain.
        if (!d->focused) s = e = first;
        const COLORREF text_color = GetTextColor(hdc);
        const COLORREF bk_color = GetBkColor(hdc);
        INT x = a.rc.left;
        IntersectClipRect(hdc, a.rc.left, rc.top, a.rc.right, rc.bottom);
        // Each run moves x on by its own width, so the three calls must go from left to right.
        auto run = [&](size_t from, size_t to, bool selected) {
            if (to <= from) return;
            if (selected) {
                SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
                SetBkMode(hdc, OPAQUE);
            } else {
                SetTextColor(hdc, text_color);
                SetBkColor(hdc, bk_color);
                SetBkMode(hdc, TRANSPARENT);
            }
            TextOut(hdc, x, a.top, t.data() + from, static_cast<INT>(to - from));
            x = static_cast<INT>(x + width_of(hdc, t, from, to));
        };
        run(first, s, false);
        run(s, e, true);
        run(e, t.size(), false);
        // The caret is part of the picture, a one-pixel column inverted over the text. Since the
        // background is filled afresh on each paint, moving the caret takes only a redraw and no
        // erasing of the old one.
        if (d->focused && enabled && b.caret() >= first) {
            INT cx = static_cast<INT>(a.rc.left + width_of(hdc, t, first, b.caret()));
            RECT caret{cx, a.top, static_cast<INT>(cx + 1), static_cast<INT>(a.top + a.height)};
            InvertRect(hdc, &caret);
        }
        SetTextColor(hdc, text_color);
        SetBkColor(hdc, bk_color);
        SelectObject(hdc, old_font);
    }
    EndPaint(hwnd, &ps);
}

// EM_SETSEL's ends, as Windows 3.1 reads them: 0 and -1 select everything, a start of -1
// takes the selection away, and an end past the text means its end.
void set_selection(EditData& d, WORD start, WORD end) {
    const size_t n = d.buffer.text().size();
    if (start == 0xFFFF) {
        // The caret stays where it is; only the selection around it collapses.
        d.buffer.set_selection(d.buffer.caret(), d.buffer.caret());
        return;
    }
    // With 5 bytes of text, 2 and 9 select from 2 to 5, while 7 and 9 give an empty selection at
    // the end.
    size_t e = end == 0xFFFF || end > n ? n : end;
    d.buffer.set_selection(std::min<size_t>(start, n), e);
}

}  // namespace

// Works in two stages. The first switch handles messages that need no control data or that make or
// drop it; the second runs only when data exists, and without it the message goes to
// DefWindowProc. The local shared_ptr keeps the data, and the reference b into it, alive if a
// notification destroys the window.
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DialogState* st = dialog_state();
    if (!st) return 0;
    switch (msg) {
        case WM_CREATE: {
            auto d = std::make_shared<EditData>(CodePage::of(st->session));
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            // The name may be an ordinal in place of a pointer, which must not be read as a
            // string.
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
                d->buffer.set_text(cs->lpszName);
            st->edits[WORD(hwnd)] = d;
            return 0;
        }
        case WM_DESTROY:
        case WM_NCDESTROY:
            // Runs for both messages; the second erase finds nothing. After the break the lookup
            // below fails, so DefWindowProc finishes the message.
            st->edits.erase(WORD(hwnd));
            forget_control(*st, hwnd);
            break;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, because paint() fills it itself; erasing here as
            // well would flicker.
            return 1;
        case WM_NCPAINT:
            paint_frame(hwnd);
            return 0;
        case WM_GETDLGCODE:
            // Asks the dialog manager to leave characters and arrow keys to the control, and says
            // that it understands EM_SETSEL.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETFONT:
            set_control_font(hwnd, HFONT(static_cast<WORD>(wp)));
            if (LOWORD(lp)) redraw(hwnd);
            return 0;
        case WM_GETFONT:
            return WORD(control_font(hwnd));
        case WM_ENABLE:
            redraw(hwnd);
            return 0;
        default:
            break;
    }
    auto d = data(hwnd);
    if (!d) return DefWindowProc(hwnd, msg, wp, lp);
    EditBuffer& b = d->buffer;
    switch (msg) {
        case WM_SETTEXT: {
            auto text = text_param(lp, true);
            if (!text) return FALSE;
            b.set_text(*text);
            // Text set from outside starts unscrolled and unmodified, unlike an edit that goes
            // through changed().
            d->first_visible = 0;
            d->modified = false;
            DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(b.text().c_str()));
            notify_parent(hwnd, EN_UPDATE);
            if (!IsWindow(hwnd)) return TRUE;
            redraw(hwnd);
            notify_parent(hwnd, EN_CHANGE);
            return TRUE;
        }
        case WM_GETTEXT: {
            // The size counts the terminating zero, so 0 leaves no room even for that, and wp - 1
            // below would wrap. A size of 4 with the text HELLO copies HEL and returns 3.
            if (wp == 0) return 0;
            size_t n = std::min<size_t>(b.text().size(), wp - 1u);
            char* out = buffer_param(lp, n + 1);
            if (!out) return 0;
            std::copy_n(b.text().data(), n, out);
            out[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(b.text().size());
        case EM_LIMITTEXT:
            b.set_limit(wp);
            return 0;
        case EM_SETSEL:
            set_selection(*d, LOWORD(lp), HIWORD(lp));
            moved(hwnd, *d);
            return 0;
        case EM_GETSEL:
            return MAKELRESULT(static_cast<WORD>(b.sel_start()), static_cast<WORD>(b.sel_end()));
        case EM_REPLACESEL: {
            auto text = text_param(lp, true);
            if (!text) return 0;
            bool truncated = false;
            if (b.replace_selection(*text, &truncated)) changed(hwnd, *d, truncated);
            return 0;
        }
        case EM_GETMODIFY:
            return d->modified;
        case EM_SETMODIFY:
            d->modified = wp != 0;
            return 0;
        case WM_COPY:
            copy(*st, *d);
            return 0;
        case WM_CUT:
            cut(hwnd, *st, d);
            return 0;
        case WM_PASTE:
            paste(hwnd, *st, d);
            return 0;
        case WM_CLEAR:
            if (b.has_selection() && b.replace_selection({})) changed(hwnd, *d, false);
            return 0;
        case WM_SETFOCUS:
            d->focused = true;
            redraw(hwnd);
            notify_parent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            d->focused = false;
            // Losing the focus ends a mouse selection, but the capture is released only if this
            // window still holds it.
            if (d->tracking && GetCapture() == hwnd) ReleaseCapture();
            d->tracking = false;
            redraw(hwnd);
            notify_parent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // SetFocus sends messages and notifies the parent, so the data is looked up again.
            // From here the code uses d->buffer, since b still refers to the buffer found before
            // the focus changed.
            d = data(hwnd);
            if (!d || !IsWindow(hwnd)) return 0;
            size_t pos = position_at(hwnd, *d, static_cast<INT>(LOWORD(lp)));
            d->buffer.place_caret(pos, (wp & MK_SHIFT) != 0);
            d->tracking = true;
            SetCapture(hwnd);
            moved(hwnd, *d);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (d->tracking) {
                size_t pos = position_at(hwnd, *d, static_cast<INT>(LOWORD(lp)));
                // Repaints only when the pointer reaches another character boundary. The capture
                // taken on button down keeps the moves coming from outside the control.
                if (pos != b.caret()) {
                    b.place_caret(pos, true);
                    moved(hwnd, *d);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (d->tracking) {
                d->tracking = false;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        case WM_KEYDOWN: {
            const bool shift = shift_down();
            switch (wp) {
                case VK_LEFT:
                    b.move(EditBuffer::Move::left, shift);
                    moved(hwnd, *d);
                    return 0;
                case VK_RIGHT:
                    b.move(EditBuffer::Move::right, shift);
                    moved(hwnd, *d);
                    return 0;
                case VK_HOME:
                    b.move(EditBuffer::Move::home, shift);
                    moved(hwnd, *d);
                    return 0;
                case VK_END:
                    b.move(EditBuffer::Move::end, shift);
                    moved(hwnd, *d);
                    return 0;
                case VK_DELETE:
                    // Shift+Delete cuts, and does nothing without a selection, where plain Delete
                    // would go on to delete_forward.
                    if (shift) {
                        cut(hwnd, *st, d);
                    } else if (b.delete_forward()) {
                        changed(hwnd, *d, false);
                    }
                    return 0;
                case VK_INSERT:
                    // Shift is tested first, so Ctrl+Shift+Insert pastes.
                    if (shift)
                        paste(hwnd, *st, d);
                    else if (ctrl_down())
                        copy(*st, *d);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_CHAR: {
            const unsigned char c = static_cast<unsigned char>(wp & 0xFF);
            switch (c) {
                case 0x08:
                    if (b.backspace()) changed(hwnd, *d, false);
                    return 0;
                case 0x03:
                    copy(*st, *d);
                    return 0;  // Ctrl+C
                case 0x16:
                    paste(hwnd, *st, d);
                    return 0;  // Ctrl+V
                case 0x18:
                    cut(hwnd, *st, d);
                    return 0;  // Ctrl+X
                default:
                    break;
            }
            // c is unsigned, so bytes from 0x80 up pass as text; as a signed char they would be
            // negative and be dropped here.
            if (c < 0x20 || c == 0x7F) return 0;  // Tab, Enter, Escape: not text
            bool truncated = false;
            // When the byte changed the text, changed() sends EN_MAXTEXT after EN_CHANGE if
            // needed. When it did not, EN_MAXTEXT goes out alone.
            if (b.type_byte(c, &truncated))
                changed(hwnd, *d, truncated);
            else if (truncated)
                notify_parent(hwnd, EN_MAXTEXT);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace w16
