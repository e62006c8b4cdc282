// Message-sequence testing: a log of every call the platform makes into a window procedure,
// and a comparison of that log with a table of the expected sequence.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "user/state.h"

namespace w16::test {

// Row flags.
enum : unsigned {
    sent = 1,        // came through SendMessage (or a call of the system)
    posted = 2,      // came through DispatchMessage
    defproc = 4,     // sent from inside DefWindowProc
    beginpaint = 8,  // sent from inside BeginPaint (the erase)
    wparam = 16,     // compare wParam
    lparam = 32,     // compare lParam
    optional = 64,   // may be absent
};

struct Row {
    UINT message;
    unsigned flags = sent;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND hwnd = HWND();  // when set, the call must be for this window
};

class MessageLog {
  public:
    explicit MessageLog(Session& session);
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Records only calls for these windows (all windows while none is watched).
    void watch(HWND hwnd) { watched_.push_back(hwnd); }
    void clear();
    std::vector<ProcCall> calls() const;
    // The calls of one message only.
    std::vector<ProcCall> of(UINT message) const;

  private:
    Session& session_;
    std::vector<HWND> watched_;
    mutable std::mutex mutex_;
    std::vector<ProcCall> calls_;
};

std::string message_name(UINT message);

// Compares the log with `rows`, failing the test at the caller's line with "expected X, got Y"
// and the table's context and index.
void expect_sequence(const MessageLog& log, std::initializer_list<Row> rows,
                     std::string_view context,
                     std::source_location where = std::source_location::current());

}  // namespace w16::test
