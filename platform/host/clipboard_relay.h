// The desktop's clipboard of a display backend, reached from every thread of the session. The
// backend's clipboard calls run only on the display's own thread (the one that pumps its events
// and made the relay): a task's request waits in a queue until that thread serves it, and a task
// that reads waits for the answer with the session lock given up, so the display's thread can
// take the lock meanwhile and the other tasks go on.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "user/clipboard.h"

namespace w16 {

namespace display {
class Backend;
}
class Session;

class ClipboardRelay final : public DesktopClipboard {
  public:
    // How long a read waits for the display's thread before the paste goes on without the
    // desktop (the session's own copy is pasted then).
    static constexpr std::chrono::milliseconds kReadLimit{2000};
    // How long serve() waits for the session to hand the answers over.
    static constexpr std::chrono::milliseconds kHandOverLimit{100};

    // Made on the display's thread.
    ClipboardRelay(Session& session, display::Backend& backend);

    std::optional<std::string> text() override;
    void set_text(std::string utf8) override;

    // Whether requests wait for serve(); any thread.
    bool pending() const;
    // Does what was asked, in the order asked. On the display's thread, the session lock not
    // held (it is taken to hand the answers over).
    void serve();

  private:
    struct Request {
        bool read = false;
        std::string text;  // what a write puts on the clipboard
        // A read's answer, and whether it is there: both under the session lock.
        std::optional<std::string> answer;
        bool done = false;
    };
    void queue(std::shared_ptr<Request> request);

    Session& session_;
    display::Backend& backend_;
    const std::thread::id display_thread_;
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Request>> queue_;
};

}  // namespace w16
