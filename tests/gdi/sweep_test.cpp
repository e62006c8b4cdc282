// Many calls with arbitrary arguments, stale handles among them: no crash, and no pixel outside
// the DC's clip ever changes.
#include "gdi_fixture.h"

namespace w16::test {
namespace {

// Paints the whole screen in one marker colour, then makes 4000 pseudo-random GDI calls through a
// DC clipped to the middle of it. Handles made or displaced on the way go into a list that later
// calls draw from, so live, deleted and made-up ones mix. At the end the pixels outside the clip
// must still have the marker colour. The sequence of numbers depends on the seed alone, which is
// the test parameter.
class Sweep : public GdiTest, public ::testing::WithParamInterface<std::uint32_t> {
  protected:
    Sweep() : GdiTest(32, 24) {}
};

TEST_P(Sweep, ArbitraryCallsStayInsideTheClip) {
    constexpr std::uint32_t kSentinel = 0x123456;
    const Box clip{8, 6, 24, 18};
    {
        HDC all = screen_dc();
        // kSentinel is a pixel value as the screen stores it, so it is converted for the brush and
        // compared directly at the end.
        HBRUSH b = CreateSolidBrush(to_colorref(kSentinel));
        RECT r{0, 0, 32, 24};
        FillRect(all, &r, b);
        close_screen_dc(session_, all);
        DeleteObject(b);
    }
    // The clip is in screen coordinates, while the origin puts logical (0, 0) at screen (5, 3),
    // just outside it. Small coordinates therefore fall on both sides of the edge.
    HDC dc = open_screen_dc(session_, nullptr, POINT{5, 3}, Region(clip));
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ old_bm = SelectObject(mem, bm);

    std::uint32_t state = GetParam();
    auto rnd = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped. The
        // 24 left are just enough for the largest n used, 0x1000000; n must not be 0.
        return (state >> 8) % n;
    };
    // Covers the whole 16-bit range, -32768 to 32767, to provoke overflow; near gives -50 to 69,
    // around the 32 x 24 screen, so that many calls really draw. coord picks the wide range one
    // time in four.
    auto any = [&]() -> INT { return static_cast<INT>(static_cast<int>(rnd(65536)) - 32768); };
    auto near = [&]() -> INT { return static_cast<INT>(static_cast<int>(rnd(120)) - 50); };
    auto coord = [&]() -> INT { return rnd(4) == 0 ? any() : near(); };
    std::vector<WORD> handles;
    // About one in five is an arbitrary number. Nothing is taken out of the list on deletion, so
    // the others include stale handles.
    auto handle = [&]() -> WORD {
        if (handles.empty() || rnd(5) == 0) return static_cast<WORD>(rnd(65536));
        return handles[rnd(static_cast<std::uint32_t>(handles.size()))];
    };
    char text[12];

    for (int i = 0; i < 4000; ++i) {
        RECT rc{coord(), coord(), coord(), coord()};
        // Gives 0 to 21; 21 falls to the default case, which saves or restores the DC state.
        switch (rnd(22)) {
            case 0:
                Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
                break;
            case 1:
                FillRect(dc, &rc, HBRUSH(handle()));
                break;
            case 2:
                FrameRect(dc, &rc, HBRUSH(handle()));
                break;
            case 3:
                InvertRect(dc, &rc);
                break;
            case 4:
                MoveTo(dc, near(), near());
                LineTo(dc, near(), near());
                break;
            case 5:
                PatBlt(dc, coord(), coord(), coord(), coord(), rnd(2) ? PATINVERT : DSTINVERT);
                break;
            case 6:
                StretchBlt(dc, coord(), coord(), near(), near(), rnd(2) ? mem : dc, near(), near(),
                           near(), near(), rnd(2) ? SRCCOPY : SRCINVERT);
                break;
            case 7:
                SetPixel(dc, near(), near(), rnd(0x1000000));
                break;
            case 8:
            case 9: {
                // At most 11 characters, so the buffer holds them. They get no terminator, and the
                // calls go by the count.
                size_t n = rnd(sizeof text);
                for (size_t k = 0; k < n; ++k) text[k] = static_cast<char>(rnd(256));
                if (rnd(2)) {
                    TextOut(dc, coord(), coord(), text, static_cast<INT>(n));
                } else {
                    ExtTextOut(dc, coord(), coord(), rnd(8), &rc, text, static_cast<UINT>(n),
                               nullptr);
                }
                break;
            }
            case 10: {
                size_t n = rnd(sizeof text);
                for (size_t k = 0; k < n; ++k) text[k] = static_cast<char>(rnd(256));
                DrawText(dc, text, static_cast<INT>(n), &rc, rnd(0x2000));
                break;
            }
            case 11:
                DrawFocusRect(dc, &rc);
                break;
            case 12: {
                // The object pushed out is remembered too, which brings the DC's first stock
                // objects into the list.
                HGDIOBJ h = SelectObject(dc, HGDIOBJ(handle()));
                if (h) handles.push_back(WORD(h));
                break;
            }
            case 13:
                DeleteObject(HGDIOBJ(handle()));
                break;
            case 14:
                handles.push_back(WORD(
                    CreatePen(static_cast<INT>(rnd(8)), static_cast<INT>(rnd(40)), rnd(1 << 24))));
                break;
            case 15:
                // Hatch styles run from 0 to 5, so 6 tries a style that does not exist.
                handles.push_back(WORD(rnd(2) ? CreateSolidBrush(rnd(1 << 24))
                                              : CreateHatchBrush(static_cast<INT>(rnd(7)), 0xFF)));
                break;
            case 16: {
                LOGFONT lf{};
                lf.lfHeight = static_cast<INT>(static_cast<int>(rnd(80)) - 40);
                lf.lfWeight = static_cast<INT>(rnd(1000));
                lf.lfItalic = static_cast<BYTE>(rnd(2));
                lf.lfUnderline = static_cast<BYTE>(rnd(2));
                lf.lfStrikeOut = static_cast<BYTE>(rnd(2));
                std::strcpy(lf.lfFaceName, rnd(2) ? "System" : "");
                handles.push_back(WORD(CreateFontIndirect(&lf)));
                break;
            }
            case 17:
                // Drawing modes run from 1 to 16; 0 and 17 try the values just outside. The
                // background mode below likewise gets 0 and 3 beside its two real modes.
                SetROP2(dc, static_cast<INT>(rnd(18)));
                break;
            case 18:
                SetBkMode(dc, static_cast<INT>(rnd(4)));
                break;
            case 19:
                if (rnd(2)) {
                    IntersectClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
                } else {
                    ExcludeClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
                }
                // Without this the clip would go on shrinking until later calls had nothing left
                // to draw on. It lifts the program's clip but not the one given when the DC was
                // opened.
                if (rnd(4) == 0) SelectClipRgn(dc, nullptr);
                break;
            case 20: {
                POINT pts[4] = {
                    {near(), near()}, {near(), near()}, {near(), near()}, {near(), near()}};
                Polyline(dc, pts, static_cast<INT>(rnd(5)));
                break;
            }
            default:
                if (rnd(2)) {
                    SaveDC(dc);
                } else {
                    // Levels from -2 to 2: relative, zero and absolute ones, whether or not that
                    // many states are saved.
                    RestoreDC(dc, static_cast<INT>(static_cast<int>(rnd(5)) - 2));
                }
                break;
        }
    }
    const Surface& s = screen(session_);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            // Inside the clip the calls may leave whatever they like, so those pixels are not
            // compared.
            if (!inside) {
                ASSERT_EQ(s.at(x, y), kSentinel) << x << "," << y;
            }
        }
    }
    // The bitmap's place in mem is given back before the DC goes; both DCs must still close
    // properly after the whole run.
    SelectObject(mem, old_bm);
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_TRUE(close_screen_dc(session_, dc));
}

// Each seed runs as a test of its own, with a new session and a freshly painted screen.
INSTANTIATE_TEST_SUITE_P(Seeds, Sweep, ::testing::Values(99u, 7u, 12345u, 2024u, 31337u));

}  // namespace
}  // namespace w16::test
