/*
 * Records calls into window procedures through the session's proc_hook and checks the recording
 * against a table of rows. The hook lives as long as the log: it filters by window and appends
 * under a mutex, while readers get a copy taken under the same mutex. The comparison walks that
 * copy once, row by row, and turns the first mismatch into a test failure with readable text. The
 * session must outlive the log, since the destructor still writes to it.
 */
#include "message_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/tasks.h"

namespace w16::test {

// Installing the hook replaces the one before it, so a session can feed one log at a time. The
// lambda holds this, which is why the destructor has to remove it.
MessageLog::MessageLog(Session& session) : session_(session) {
    SessionBinding bind(session_);
    Entry entry;
    session_.user().proc_hook = [this](const ProcCall& c) {
        // The filter acts at the time of the call: watching a window later does not bring back its
        // earlier calls, nor does it remove calls already recorded for others.
        if (!watched_.empty() &&
            std::find(watched_.begin(), watched_.end(), c.hwnd) == watched_.end()) {
            return;
        }
        std::lock_guard lock(mutex_);
        calls_.push_back(c);
    };
}

MessageLog::~MessageLog() {
    SessionBinding bind(session_);
    Entry entry;
    session_.user().proc_hook = nullptr;
}

void MessageLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::vector<ProcCall> MessageLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Filters the copy, so the log itself keeps all its calls and the result keeps their order.
std::vector<ProcCall> MessageLog::of(UINT message) const {
    auto all = calls();
    std::erase_if(all, [&](const ProcCall& c) { return c.message != message; });
    return all;
}

std::string message_name(UINT m) {
    static const std::pair<UINT, const char*> names[] = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUERYENDSESSION, "WM_QUERYENDSESSION"},
        {WM_QUIT, "WM_QUIT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_ENDSESSION, "WM_ENDSESSION"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_TIMECHANGE, "WM_TIMECHANGE"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_TIMER, "WM_TIMER"},
    };
    for (auto& [n, name] : names) {
        if (n == m) return name;
    }
    // Messages outside the table: WM_USER + 5 prints as "WM_USER+5", and WM_NCHITTEST as "0x0084".
    char buf[16];
    std::snprintf(buf, sizeof buf, m >= WM_USER ? "WM_USER+%u" : "0x%04X",
                  m >= WM_USER ? m - WM_USER : m);
    return buf;
}

namespace {
std::string describe(const ProcCall& c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s(%s%s%s, hwnd %u, wParam %u, lParam %ld)",
                  message_name(c.message).c_str(), c.kind == ProcCall::sent ? "sent" : "posted",
                  c.in_defwindowproc ? "|defproc" : "", c.in_beginpaint ? "|beginpaint" : "",
                  static_cast<unsigned>(static_cast<WORD>(c.hwnd)), static_cast<unsigned>(c.wParam),
                  static_cast<long>(c.lParam));
    return buf;
}

// A row with neither sent nor posted accepts both kinds. The defproc and beginpaint flags are
// compared both ways: a row without defproc refuses a call made inside DefWindowProc. Parameters
// count only when flagged.
bool matches(const Row& r, const ProcCall& c) {
    if (r.message != c.message) return false;
    if ((r.flags & sent) && c.kind != ProcCall::sent) return false;
    if ((r.flags & posted) && c.kind != ProcCall::posted) return false;
    if (((r.flags & defproc) != 0) != c.in_defwindowproc) return false;
    if (((r.flags & beginpaint) != 0) != c.in_beginpaint) return false;
    if ((r.flags & wparam) && r.wParam != c.wParam) return false;
    if ((r.flags & lparam) && r.lParam != c.lParam) return false;
    if (r.hwnd && r.hwnd != c.hwnd) return false;
    return true;
}
}  // namespace

// Matching is greedy and does not go back. An optional row takes a call that fits it, even if a
// later required row needed that call: optional WM_PAINT, then required WM_PAINT, fails on a log
// with one paint.
void expect_sequence(const MessageLog& log, std::initializer_list<Row> rows,
                     std::string_view context, std::source_location where) {
    auto calls = log.calls();
    size_t i = 0;
    size_t index = 0;
    for (const Row& r : rows) {
        if (i < calls.size() && matches(r, calls[i])) {
            ++i;
        } else if (!(r.flags & optional)) {
            std::string got = i < calls.size() ? describe(calls[i]) : "the end of the log";
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << context << ", row " << index << ": expected " << message_name(r.message)
                << ", got " << got;
            // Stops at the first mismatch, since the rows after it would be compared with the
            // wrong calls.
            return;
        }
        // Skipped optional rows count too, so the reported index is the zero-based position in the
        // table.
        ++index;
    }
    // Calls left over are a failure as well. With three rows matched and five calls logged, the
    // fourth is described, followed by "+1 more".
    if (i < calls.size()) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << context << ": expected the end of the log, got " << describe(calls[i]) << " (+"
            << calls.size() - i - 1 << " more)";
    }
}

}  // namespace w16::test
