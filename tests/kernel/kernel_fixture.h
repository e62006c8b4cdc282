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

namespace w16::test {

inline std::filesystem::path make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "w16-kernel-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Open to every user, so that a test that drops root's rights can still reach it.
    ::chmod(tmpl.c_str(), 0755);
    return tmpl;
}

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
    void SetUp() override {
        root_ = make_temp_dir();
        start_session();
    }
    void TearDown() override {
        end_session();
        std::error_code ec;
        std::filesystem::permissions(windows_dir(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }

    void start_session() {
        SessionOptions o;
        o.root = root_;
        o.headless = true;
        o.log_to_stderr = false;
        session_ = std::make_unique<Session>(o);
        binding_ = std::make_unique<SessionBinding>(*session_);
        host_path(*session_, "C:\\");  // makes C:\WINDOWS for the files a test puts there
    }
    void end_session() {
        binding_.reset();
        session_.reset();
    }

    std::filesystem::path windows_dir() const { return root_ / "WINDOWS"; }
    std::filesystem::path ini(std::string_view name) const {
        return windows_dir() / std::string(name);
    }

    std::filesystem::path root_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<SessionBinding> binding_;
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
