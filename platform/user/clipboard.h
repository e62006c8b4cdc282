// The text clipboard (CF_TEXT) that the edit control cuts, copies and pastes through. The session
// keeps its own copy, in its code page; when the host shows the session on a desktop that has a
// clipboard of its own, that one is the clipboard: what is copied goes there too (as UTF-8), and
// a paste takes what is there, so text moves between the session's programs and the desktop's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace w16 {

class Session;

// The most of the desktop's text a paste reads, in bytes of UTF-8; the rest is left out.
inline constexpr size_t kDesktopClipboardLimit = 64 * 1024;

// The desktop's clipboard as the host reaches it. Both calls are made by a thread that holds the
// session lock; either may give the lock up while it waits for the desktop.
class DesktopClipboard {
  public:
    virtual ~DesktopClipboard() = default;
    // The desktop's text in UTF-8 (empty when it holds none); nullopt when it cannot be had now.
    virtual std::optional<std::string> text() = 0;
    virtual void set_text(std::string utf8) = 0;
};

// Sets the desktop's clipboard, or takes it away with null (the session's own copy stays).
void set_desktop_clipboard(Session& session, std::shared_ptr<DesktopClipboard> clipboard);

// Copy and cut: `text` (bytes of the session's code page) becomes the clipboard's text.
void put_clipboard_text(Session& session, std::string text);
// Paste: the clipboard's text in the session's code page, the desktop's when there is one that
// answers, else the session's own copy. `first_line`: only what comes before the first line
// break (CR or LF), as a single-line edit control takes it.
std::string clipboard_text(Session& session, bool first_line);

// The conversions between the desktop's UTF-8 and the session's code page. From UTF-8: at most
// kDesktopClipboardLimit bytes are read; a byte that starts no UTF-8 character, a NUL and a
// character the code page cannot hold are dropped. To UTF-8: a byte (or pair) that the code page
// names no character for becomes U+FFFD.
std::string code_page_from_desktop(Session& session, std::string_view utf8);
std::string desktop_from_code_page(Session& session, std::string_view bytes);

}  // namespace w16
