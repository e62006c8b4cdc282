// A headless session with a small screen, and pictures of pixels as text for exact comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gdi/screen_dc.h"
#include "core/session.h"
#include "test_session.h"
#include "windows.h"

namespace w16::test {

class GdiTest : public ::testing::Test {
  public:
    explicit GdiTest(int w = 16, int h = 12, std::string code_page = "CP932")
        : test_(
              [&](SessionOptions& o) {
                  o.screen_width = w;
                  o.screen_height = h;
                  o.code_page = std::move(code_page);
                  std::filesystem::create_directories(o.root / "WINDOWS");
              },
              "w16-gdi-test") {}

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
    TestSession test_;
    const std::filesystem::path root_ = test_.root();
    Session& session_ = test_.session();
};

}  // namespace w16::test
