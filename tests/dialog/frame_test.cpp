// Window frames: the client area each frame style leaves and what each part answers to a hit
// test.
#include <gtest/gtest.h>
#include <windows.h>

#include "user/nonclient.h"

TEST(Frames, ClientInsets) {
    struct Case {
        const char* name;
        DWORD style, exstyle;
        w16::FrameInsets in;
    };
    const DWORD dlg = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const Case cases[] = {
        {"plain popup", WS_POPUP, 0, {0, 0, 0, 0}},
        {"border", WS_CHILD | WS_BORDER, 0, {1, 1, 1, 1}},
        {"caption", WS_POPUP | WS_CAPTION, 0, {1, 20, 1, 1}},
        {"modal dialog", dlg, 0, {4, 23, 4, 4}},
        {"modal frame without caption", WS_POPUP | DS_MODALFRAME, 0, {4, 4, 4, 4}},
        {"dialog frame alone", WS_POPUP | WS_DLGFRAME, 0, {4, 4, 4, 4}},
        {"extended modal frame", WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, {4, 23, 4, 4}},
        {"overlapped window", WS_OVERLAPPEDWINDOW, 0, {4, 23, 4, 4}},
        // DS_MODALFRAME shares its bit with a control style (SS_* / BS_* / ES_AUTOHSCROLL).
        {"edit with ES_AUTOHSCROLL", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        w16::FrameInsets in = w16::frame_insets(c.style, c.exstyle);
        EXPECT_EQ(in.left, c.in.left) << c.name;
        EXPECT_EQ(in.top, c.in.top) << c.name;
        EXPECT_EQ(in.right, c.in.right) << c.name;
        EXPECT_EQ(in.bottom, c.in.bottom) << c.name;
    }
    RECT rc = w16::client_rect_for(WS_POPUP | WS_BORDER, 0, RECT{10, 10, 11, 11});
    EXPECT_EQ(rc.right, rc.left);  // a frame larger than the window leaves an empty client
}

TEST(Frames, HitTests) {
    const DWORD dlg = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    struct Case {
        INT x, y, code;
    };
    const Case cases[] = {
        {0, 0, HTBORDER},    {3, 50, HTBORDER},    {4, 4, HTSYSMENU},    {21, 21, HTSYSMENU},
        {22, 4, HTCAPTION},  {150, 22, HTCAPTION}, {150, 23, HTCLIENT},  {4, 95, HTCLIENT},
        {199, 99, HTBORDER}, {196, 96, HTBORDER},  {200, 50, HTNOWHERE}, {-1, 5, HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w16::frame_hit_test(dlg, 0, 200, 100, POINT{c.x, c.y}), c.code)
            << c.x << "," << c.y;
    }
    EXPECT_EQ(w16::frame_hit_test(WS_POPUP | WS_CAPTION, 0, 200, 100, POINT{5, 5}), HTCAPTION);
}

// A sizing frame with the caption's three boxes, 200 x 100: the frame is 4 pixels wide, the
// corners' codes reach 23 pixels along each edge, the boxes are 18-pixel squares.
TEST(Frames, HitTestsOfASizingFrameWithItsBoxes) {
    struct Case {
        INT x, y, code;
    };
    const Case cases[] = {
        {0, 0, HTTOPLEFT},        {22, 0, HTTOPLEFT},     {23, 0, HTTOP},
        {3, 22, HTTOPLEFT},       {3, 23, HTLEFT},        {0, 76, HTLEFT},
        {0, 77, HTBOTTOMLEFT},    {100, 99, HTBOTTOM},    {199, 99, HTBOTTOMRIGHT},
        {177, 96, HTBOTTOMRIGHT}, {176, 96, HTBOTTOM},    {196, 50, HTRIGHT},
        {199, 0, HTTOPRIGHT},     {100, 3, HTTOP},        {4, 4, HTSYSMENU},
        {195, 4, HTMAXBUTTON},    {178, 21, HTMAXBUTTON}, {177, 10, HTMINBUTTON},
        {160, 10, HTMINBUTTON},   {159, 10, HTCAPTION},   {100, 22, HTCAPTION},
        {100, 23, HTCLIENT},      {195, 95, HTCLIENT},    {200, 0, HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w16::frame_hit_test(WS_OVERLAPPEDWINDOW, 0, 200, 100, POINT{c.x, c.y}), c.code)
            << c.x << "," << c.y;
    }
    // One box alone stands at the right end; without a sizing frame the frame is a border.
    const DWORD min_only = WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX;
    EXPECT_EQ(w16::frame_hit_test(min_only, 0, 200, 100, POINT{190, 10}), HTMINBUTTON);
    EXPECT_EQ(w16::frame_hit_test(min_only, 0, 200, 100, POINT{180, 10}), HTCAPTION);
    EXPECT_EQ(w16::frame_hit_test(min_only, 0, 200, 100, POINT{0, 0}), HTBORDER);
    EXPECT_EQ(w16::frame_hit_test(WS_POPUP | WS_CAPTION | WS_MAXIMIZEBOX, 0, 200, 100,
                                  POINT{199 - 1, 10}),
              HTMAXBUTTON);
}
