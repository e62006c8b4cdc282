// A headless session with a small screen, and pictures of pixels as text for exact comparisons.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gdi/screen_dc.h"
#include "core/session.h"
#include "windows.h"

namespace w16::test {

class GdiTest : public ::testing::Test {
  public:
    explicit GdiTest(int w = 16, int h = 12, std::string code_page = "CP932")
        : root_(make_root()),
          session_(options(w, h, std::move(code_page), root_)),
          bind_(session_) {}
    ~GdiTest() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    static std::filesystem::path make_root() {
        static int n = 0;
        auto p = std::filesystem::temp_directory_path() /
                 ("w16-gdi-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::create_directories(p / "WINDOWS");
        return p;
    }
    static SessionOptions options(int w, int h, std::string cp, const std::filesystem::path& root) {
        SessionOptions o;
        o.headless = true;
        o.virtual_clock = true;
        o.screen_width = w;
        o.screen_height = h;
        o.code_page = std::move(cp);
        o.root = root;
        o.log_to_stderr = false;
        return o;
    }

  protected:
    // A DC on the whole screen.
    HDC screen_dc(POINT origin = {0, 0}) {
        const Surface& s = screen(session_);
        return open_screen_dc(session_, nullptr, origin, Region(Box{0, 0, s.width, s.height}));
    }

    // Each pixel as one character: '.' black, '#' white, others from `names`; '?' for the rest.
  public:
    std::vector<std::string> picture(std::map<std::uint32_t, char> names = {}) const {
        return picture_of(screen(const_cast<Session&>(session_)), std::move(names));
    }
    static std::vector<std::string> picture_of(const Surface& s,
                                               std::map<std::uint32_t, char> names = {}) {
        names.emplace(0x000000, '.');
        names.emplace(0xFFFFFF, '#');
        std::vector<std::string> rows;
        for (int y = 0; y < s.height; ++y) {
            std::string r;
            for (int x = 0; x < s.width; ++x) {
                auto it = names.find(s.at(x, y));
                r += it == names.end() ? '?' : it->second;
            }
            rows.push_back(r);
        }
        return rows;
    }

  protected:
    std::filesystem::path root_;
    Session session_;
    SessionBinding bind_;
};

}  // namespace w16::test
