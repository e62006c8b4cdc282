#include "user/clipboard.h"

#include <cstdint>

#include "kernel/code_page.h"
#include "kernel/state.h"
#include "gdi/state.h"
#include "core/session.h"
#include "user/dialog_state.h"
#include "user/input.h"

namespace w16 {

namespace {

std::string_view before_line_break(std::string_view s) {
    return s.substr(0, s.find_first_of("\r\n"));
}

}  // namespace

void set_desktop_clipboard(Session& session, std::shared_ptr<DesktopClipboard> clipboard) {
    session.dialogs().desktop_clipboard = std::move(clipboard);
}

void put_clipboard_text(Session& session, std::string text) {
    DialogState& st = session.dialogs();
    // Held while the call runs: a host that takes the clipboard away meanwhile frees nothing in
    // use.
    std::shared_ptr<DesktopClipboard> desktop = st.desktop_clipboard;
    if (desktop) desktop->set_text(desktop_from_code_page(session, text));
    st.clipboard = std::move(text);
}

std::string clipboard_text(Session& session, bool first_line) {
    std::shared_ptr<DesktopClipboard> desktop = session.dialogs().desktop_clipboard;
    if (desktop) {
        if (std::optional<std::string> utf8 = desktop->text()) {
            std::string_view s = *utf8;
            if (s.size() > kDesktopClipboardLimit) s = s.substr(0, kDesktopClipboardLimit);
            // Only the first line is converted: the rest of a long text costs nothing.
            if (first_line) s = before_line_break(s);
            return code_page_from_desktop(session, s);
        }
    }
    std::string_view own = session.dialogs().clipboard;
    return std::string(first_line ? before_line_break(own) : own);
}

std::string code_page_from_desktop(Session& session, std::string_view utf8) {
    if (utf8.size() > kDesktopClipboardLimit) utf8 = utf8.substr(0, kDesktopClipboardLimit);
    std::string text;
    text.reserve(utf8.size());
    for (char c : utf8)
        if (c != '\0') text += c;  // would end the text early for every program that reads it
    return session.kernel().code_page->from_utf8(text);
}

std::string desktop_from_code_page(Session& session, std::string_view bytes) {
    return session.kernel().code_page->to_utf8(bytes);
}

}  // namespace w16
