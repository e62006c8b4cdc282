// The one session of the in-process tests: headless, on the virtual clock unless told otherwise,
// quiet, on a C: drive of its own in a fresh temporary directory that goes with it, and bound to
// the test's thread while it runs. A fixture changes the options it needs with `adjust`.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/session.h"

namespace w16::test {

// A fresh directory, open to every user (a test that drops root's rights still reaches it).
inline std::filesystem::path make_temp_dir(const std::string& prefix = "w16-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    ::chmod(tmpl.c_str(), 0755);
    return tmpl;
}

// The desktop most window and dialog tests run on: 640 x 480, on 1 March 2024.
inline void small_desktop(SessionOptions& o) {
    o.date = "2024-03-01";
    o.screen_width = 640;
    o.screen_height = 480;
}

class TestSession {
  public:
    using Adjust = std::function<void(SessionOptions&)>;

    // Started at once unless `start_now` is false (then start() starts it).
    explicit TestSession(Adjust adjust = {}, const std::string& prefix = "w16-test",
                         bool start_now = true)
        : root_(make_temp_dir(prefix)) {
        if (start_now) start(std::move(adjust));
    }
    ~TestSession() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    // The options every test session starts from.
    static SessionOptions defaults(const std::filesystem::path& root) {
        SessionOptions o;
        o.root = root;
        o.headless = true;
        o.virtual_clock = true;
        o.log_to_stderr = false;
        return o;
    }

    // A session on the drive (what an earlier one left on the disk stays); one at a time.
    void start(Adjust adjust = {}) {
        stop();
        SessionOptions o = defaults(root_);
        if (adjust) adjust(o);
        session_ = std::make_unique<Session>(o);
        bind_.emplace(*session_);
    }
    void stop() {
        bind_.reset();
        session_.reset();
    }

    bool running() const { return session_ != nullptr; }
    Session& session() { return *session_; }
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::unique_ptr<Session> session_;
    std::optional<SessionBinding> bind_;
};

}  // namespace w16::test
