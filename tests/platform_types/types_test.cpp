// The Windows 3.1 data model: widths, wrapping and handle conversions the programs rely on.
#include <gtest/gtest.h>
#include <windows.h>

#include <type_traits>

#include "core/session.h"

static_assert(sizeof(INT) == 2 && sizeof(UINT) == 2 && sizeof(BOOL) == 2 && sizeof(WPARAM) == 2);
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4);
static_assert(sizeof(LPARAM) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*));
static_assert(sizeof(RECT) == 8 && sizeof(POINT) == 4 && sizeof(LOGFONT) == 50);
// Handles of different kinds do not mix, and an integer becomes a handle only when asked.
static_assert(!std::is_convertible_v<HWND, HMENU>);
static_assert(!std::is_convertible_v<int, HWND>);
static_assert(!std::is_convertible_v<HWND, WORD>);
static_assert(std::is_convertible_v<HFONT, HGDIOBJ>);
static_assert(!std::is_convertible_v<HGDIOBJ, HFONT>);

TEST(DataModel, SixteenBitArithmeticWraps) {
    INT x = 32767;
    x = static_cast<INT>(x + 1);
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(CW_USEDEFAULT, -32768);
}

TEST(DataModel, WordsOfAnLParam) {
    LPARAM lp = MAKELPARAM(0xFFF6, 0x1234);  // x = -10 in the low word
    EXPECT_EQ(static_cast<INT>(LOWORD(lp)), -10);
    EXPECT_EQ(HIWORD(lp), 0x1234);
    HWND hwnd = (HWND)HIWORD(lp);
    EXPECT_EQ((WORD)hwnd, 0x1234);
    EXPECT_TRUE(hwnd);
    EXPECT_FALSE(HWND(NULL));
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
}

TEST(Session, ThreadBindingNestsAndRestores) {
    EXPECT_EQ(w16::current_session(), nullptr);
    w16::SessionOptions opts;
    opts.log_to_stderr = false;
    w16::Session a(opts), b(opts);
    {
        w16::SessionBinding bind_a(a);
        EXPECT_EQ(w16::current_session(), &a);
        {
            w16::SessionBinding bind_b(b);
            EXPECT_EQ(w16::current_session(), &b);
        }
        EXPECT_EQ(w16::current_session(), &a);
    }
    EXPECT_EQ(w16::current_session(), nullptr);
}
