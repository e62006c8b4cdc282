#include "host/clipboard_relay.h"

#include <vector>

#include "display/backend.h"
#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

ClipboardRelay::ClipboardRelay(Session& session, display::Backend& backend)
    : session_(session), backend_(backend), display_thread_(std::this_thread::get_id()) {}

void ClipboardRelay::queue(std::shared_ptr<Request> request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
    }
    session_.notify_parked();  // a host waiting for idle, or for work, looks at pending()
}

std::optional<std::string> ClipboardRelay::text() {
    if (std::this_thread::get_id() == display_thread_) return backend_.clipboard_text();
    Entry entry;  // the caller's hold on the session lock
    if (!entry) return std::nullopt;
    auto request = std::make_shared<Request>();
    request->read = true;
    queue(request);
    Session& s = entry.session();
    block_until(
        entry, [&] { return request->done || s.tasks().ending || s.has_ended(); },
        std::chrono::steady_clock::now() + kReadLimit);
    if (!request->done) {
        if (!s.tasks().ending && !s.has_ended())
            s.log("the desktop's clipboard did not answer; the session's own text is pasted");
        return std::nullopt;
    }
    return std::move(request->answer);
}

void ClipboardRelay::set_text(std::string utf8) {
    if (std::this_thread::get_id() == display_thread_) {
        backend_.set_clipboard_text(utf8);
        return;
    }
    auto request = std::make_shared<Request>();
    request->text = std::move(utf8);
    queue(std::move(request));  // nobody waits for a write; a later read is served after it
}

bool ClipboardRelay::pending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void ClipboardRelay::serve() {
    std::deque<std::shared_ptr<Request>> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(queue_);
    }
    if (work.empty()) return;
    // The desktop may take its time to answer: the session goes on meanwhile.
    std::vector<std::optional<std::string>> answers(work.size());
    for (size_t i = 0; i < work.size(); ++i) {
        if (work[i]->read)
            answers[i] = backend_.clipboard_text();
        else
            backend_.set_clipboard_text(work[i]->text);
    }
    SessionBinding bind(session_);
    // A program that never yields may hold the session: then the answers are not handed over,
    // and the tasks that wait for them go on without, at the end of their wait.
    Entry entry(kHandOverLimit);
    if (!entry) return;
    for (size_t i = 0; i < work.size(); ++i) {
        work[i]->answer = std::move(answers[i]);
        work[i]->done = true;
    }
    session_.notify();
}

}  // namespace w16
