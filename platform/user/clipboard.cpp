#include "user/clipboard.h"

#include <cstdint>

#include "gdi/codepage.h"
#include "gdi/state.h"
#include "core/session.h"
#include "user/dialog_state.h"
#include "user/input.h"

namespace w16 {

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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
    return code_page_from_utf8(session, text);
}

std::string desktop_from_code_page(Session& session, std::string_view bytes) {
    AnsiCodePage& page = *session.gdi().code_page;
    std::string out;
    out.reserve(bytes.size() * 2);
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (size_t i = 0, n = bytes.size(); i < n;) {
        char32_t c = 0;
        i += page.next(s + i, n - i, c);
        if (c == 0) continue;
        append_utf8(out, c);
    }
    return out;
}

}  // namespace w16
