// A session on a C: drive of its own in a fresh temporary directory, bound to the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "kernel/drive.h"
#include "core/session.h"
#include "test_session.h"

namespace w16::test {

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class DriveFixture : public ::testing::Test {
  protected:
    void SetUp() override { start_session(); }
    void TearDown() override {
        end_session();
        std::error_code ec;
        std::filesystem::permissions(windows_dir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }

    // On the real clock, as the profile code meets it.
    void start_session() {
        test_.start([](SessionOptions& o) { o.virtual_clock = false; });
        session_ = &test_.session();
        host_path(*session_, "C:\\");  // makes C:\WINDOWS for the files a test puts there
    }
    void end_session() {
        test_.stop();
        session_ = nullptr;
    }

    std::filesystem::path windows_dir() const { return root_ / "WINDOWS"; }
    std::filesystem::path ini(std::string_view name) const {
        return windows_dir() / std::string(name);
    }

    TestSession test_{{}, "w16-kernel", false};
    const std::filesystem::path root_ = test_.root();
    Session* session_ = nullptr;
};

// Runs a block without root's rights (which pass over file permissions), when the test runs as
// root: the effective ids become those of "nobody" until the object goes.
class WithoutRoot {
  public:
    WithoutRoot() {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        if (::setegid(65534) != 0) return;
        if (::seteuid(65534) != 0) {
            [[maybe_unused]] int r = ::setegid(0);
            return;
        }
        dropped_ = ok_ = true;
    }
    ~WithoutRoot() {
        if (dropped_) {
            [[maybe_unused]] int a = ::seteuid(0);
            [[maybe_unused]] int b = ::setegid(0);
        }
    }
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    bool dropped_ = false;
};

}  // namespace w16::test
