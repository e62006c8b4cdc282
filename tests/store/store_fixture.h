// A temporary C: drive with a session bound to the test's thread, the memo store's tables at
// their start values, and small helpers to write MEMO.INI as a person would and to read it back
// through the profile functions or as plain bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "memo.h"
#include "core/session.h"
#include "test_session.h"
#include "store/store_reset.h"

namespace store_test {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { StartSession(); }

    void TearDown() override { EndSession(); }

    // Session options a case may change before StartSession.
    virtual w16::SessionOptions Options() {
        w16::SessionOptions o = w16::test::TestSession::defaults(dir_);
        o.name = "store-test";
        o.date = "1995-12-25";
        return o;
    }

    void StartSession() {
        ResetMemoStore();
        test_.start([this](w16::SessionOptions& o) { o = Options(); });
        session_ = &test_.session();
    }

    void EndSession() {
        test_.stop();
        session_ = nullptr;
        ResetMemoStore();
    }

    fs::path IniPath() const { return dir_ / "WINDOWS" / "MEMO.INI"; }

    // MEMO.INI as a person writes it with a text editor.
    void WriteIni(const std::string& bytes) {
        fs::create_directories(dir_ / "WINDOWS");
        std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // The file's bytes, after every pending write has reached the disk.
    std::string IniBytes() {
        WritePrivateProfileString(NULL, NULL, NULL, "MEMO.INI");
        std::ifstream in(IniPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // A key's value through the profile functions; nullopt when the key is absent.
    static std::optional<std::string> Value(const char* section, const char* key) {
        static const char absent[] = "\x01(absent)";
        char buf[512];
        GetPrivateProfileString(section, key, absent, buf, sizeof buf, "MEMO.INI");
        if (std::string(buf) == absent) return std::nullopt;
        return std::string(buf);
    }

    // The key names of a section, in the file's order.
    static std::vector<std::string> Keys(const char* section) {
        char buf[8192];
        INT n = GetPrivateProfileString(section, NULL, "", buf, sizeof buf, "MEMO.INI");
        std::vector<std::string> keys;
        for (INT i = 0; i < n;) {
            std::string k(buf + i);
            if (k.empty()) break;
            keys.push_back(k);
            i += (INT)k.size() + 1;
        }
        return keys;
    }

    w16::test::TestSession test_{{}, "memo-store", false};
    const fs::path dir_ = test_.root();
    w16::Session* session_ = nullptr;
};

// A face name in [Environ] keeps LoadProfile off the first-run branch, which writes the font.
inline constexpr char kFace[] = "[Environ]\r\nlfFaceName=Test Face\r\n";

inline std::string Slot(INT s) {
    return MemoTable.Text[s];
}

}  // namespace store_test
