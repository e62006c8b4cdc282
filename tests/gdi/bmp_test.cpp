// BMP files and the wallpaper.
#include <fstream>

#include "gdi/bmp.h"
#include "gdi/wallpaper.h"
#include "gdi_fixture.h"

namespace w16::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes small BMP files in memory and checks the decoder and the wallpaper painter against
// pictures written as rows of letters. The byte helpers feed one file builder, which the tests use
// for good files and for deliberately broken ones. The wallpaper tests write such files and a
// WIN.INI into the fixture's WINDOWS directory, then reload, paint and read the screen back.
void put16(Bytes& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A BMP file: the headers, `palette` (0x00RRGGBB each), then `bits` as stored.
Bytes bmp(int w, int h, int bpp, std::uint32_t compression,
          const std::vector<std::uint32_t>& palette, const Bytes& bits) {
    Bytes b{'B', 'M'};
    // 14 bytes of file header, 40 of info header and 4 per colour: five colours put the pixels at
    // 74.
    const std::uint32_t off = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    put32(b, off + static_cast<std::uint32_t>(bits.size()));
    put32(b, 0);
    put32(b, off);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    // A negative height wraps to its two's complement form, so -2 is stored as 0xFFFFFFFE, the
    // mark of top-down rows.
    put32(b, static_cast<std::uint32_t>(h));
    put16(b, 1);
    put16(b, static_cast<unsigned>(bpp));
    put32(b, compression);
    put32(b, static_cast<std::uint32_t>(bits.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, static_cast<std::uint32_t>(palette.size()));
    put32(b, 0);
    // Low byte first turns 0x00RRGGBB into blue, green, red, zero, the order of a BMP palette.
    for (std::uint32_t c : palette) put32(b, c);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// Colours named here show as their letter; in the expected pictures white appears as # and black
// as a dot.
const std::map<std::uint32_t, char> kNames = {{0xFF0000, 'r'}, {0x00FF00, 'g'}, {0x0000FF, 'b'}};

// Every picture below is 3 x 2: top row red green blue, bottom row white black white.
struct BmpCase {
    const char* name;
    Bytes file;
};

TEST(BmpTest, DecodesEveryDepthAndCompressionToTheSamePicture) {
    const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Rows are stored bottom-up and padded to four bytes, so the white-black-white row comes
    // first: indices 4, 0, 4, then a zero. At 24 bits, 9 bytes of blue-green-red grow to 12. In
    // RLE8 the pair 1, 4 is a run of one white pixel; 0, 0 ends the row; 0, 3 announces three
    // literal pixels, padded to an even length; 0, 1 ends the picture. In RLE4 a run alternates
    // the two halves of its byte, so 3, 0x40 gives 4, 0, 4.
    const BmpCase cases[] = {
        {"8 bits", bmp(3, 2, 8, 0, pal, {4, 0, 4, 0, 1, 2, 3, 0})},
        {"4 bits", bmp(3, 2, 4, 0, pal, {0x40, 0x40, 0, 0, 0x12, 0x30, 0, 0})},
        {"24 bits", bmp(3, 2, 24, 0, {}, {255, 255, 255, 0, 0,   0, 255, 255, 255, 0, 0, 0,
                                          0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0})},
        {"RLE8", bmp(3, 2, 8, 1, pal, {1, 4, 1, 0, 1, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1})},
        {"RLE4", bmp(3, 2, 4, 2, pal, {3, 0x40, 0, 0, 0, 3, 0x12, 0x30, 0, 1})},
    };
    for (const BmpCase& c : cases) {
        auto s = decode_bmp(c.file);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(GdiTest::picture_of(*s, kNames), (std::vector<std::string>{"rgb", "#.#"}))
            << c.name;
    }
    // 1 bit, top-down rows.
    Bytes mono = bmp(3, -2, 1, 0, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0});
    // The first stored row is now the top one: 0xA0 starts with bits 1, 0, 1 and 0x40 with 0, 1,
    // 0.
    auto s = decode_bmp(mono);
    ASSERT_TRUE(s);
    EXPECT_EQ(GdiTest::picture_of(*s), (std::vector<std::string>{"#.#", ".#."}));
}

TEST(BmpTest, BrokenFilesAreNoPicture) {
    const std::vector<std::uint32_t> pal = {0, 0xFFFFFF};
    Bytes good = bmp(3, 2, 8, 0, pal, {1, 0, 1, 0, 0, 1, 0, 0});
    // The base file must decode, or the refusals of its altered copies would prove nothing.
    ASSERT_TRUE(decode_bmp(good));
    std::vector<std::pair<const char*, Bytes>> broken;
    broken.push_back({"empty", {}});
    broken.push_back({"not BM", Bytes(good.begin() + 1, good.end())});
    // The byte lost is only padding of the last row, yet the file must still be refused.
    broken.push_back({"cut short", Bytes(good.begin(), good.end() - 1)});
    broken.push_back({"zero width", bmp(0, 2, 8, 0, pal, {})});
    // The sides multiply to 10,000,000,000, more than 32 bits hold, while only three bytes of
    // pixels follow.
    broken.push_back({"enormous", bmp(100000, 100000, 24, 0, {}, {1, 2, 3})});
    broken.push_back({"7 bits", bmp(3, 2, 7, 0, pal, Bytes(8))});
    broken.push_back({"RLE8 on 4 bits", bmp(3, 2, 4, 1, pal, {0, 1})});
    // 0, 5 promises five literal pixels and one follows.
    broken.push_back({"RLE run past the data", bmp(3, 2, 8, 1, pal, {0, 5, 1})});
    Bytes bad_offset = good;
    // Bytes 10 to 13 hold the pixel offset; this makes it 65535 in a 70-byte file.
    bad_offset[10] = 0xFF;
    bad_offset[11] = 0xFF;
    broken.push_back({"data offset past the end", bad_offset});
    Bytes bad_header = good;
    bad_header[14] = 0xFF;  // header size larger than the file
    broken.push_back({"header larger than the file", bad_header});
    for (auto& [name, data] : broken) EXPECT_FALSE(decode_bmp(data)) << name;
    EXPECT_FALSE(read_bmp("/nonexistent/file.bmp"));
}

TEST(BmpTest, DamagedFilesNeverCrashOrReadOutside) {
    const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const Bytes seeds[] = {
        bmp(3, 2, 8, 0, pal, {4, 0, 4, 0, 1, 2, 3, 0}),
        bmp(3, 2, 8, 1, pal, {1, 4, 1, 0, 1, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}),
        bmp(3, 2, 4, 2, pal, {3, 0x40, 0, 0, 0, 3, 0x12, 0x30, 0, 1}),
        bmp(3, 2, 24, 0, {}, Bytes(24, 7)),
    };
    // A fixed walk of changed bytes and cut lengths (run under the sanitizers in the suite).
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps by definition, so each run tries the same damage and a failure can
    // be repeated.
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < 2000; ++round) {
            Bytes b = seed;
            int changes = 1 + next() % 4;
            for (int k = 0; k < changes; ++k)
                b[next() % b.size()] = static_cast<std::uint8_t>(next() >> 7);
            // The new length is below the old one and may be 0, so an empty file can occur too.
            if (next() % 4 == 0) b.resize(next() % b.size());
            auto s = decode_bmp(b);
            // Damage may leave a readable file, so both outcomes pass; a picture must have exactly
            // the pixels its size calls for.
            if (s) {
                EXPECT_EQ(s->pixels().size(), static_cast<size_t>(s->width) * s->height);
            }
        }
    }
}

class WallpaperTest : public GdiTest {
  protected:
    // An 8 x 4 screen, hence four strings of eight letters in the expectations.
    WallpaperTest() : GdiTest(8, 4) {}
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the \r\n as given, and the temporary stream closes at the end of the
        // statement, before paint() runs.
        std::ofstream(root_ / "WINDOWS" / name, std::ios::binary) << text;
    }
    void write_bmp(const std::string& name, const Bytes& b) {
        std::ofstream(root_ / "WINDOWS" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::vector<std::string> paint() {
        // The tests rewrite the settings between calls, so they are loaded again before each
        // painting.
        reload_wallpaper(session_);
        HDC dc = screen_dc();
        paint_wallpaper(session_, dc);
        close_screen_dc(session_, dc);
        return picture({{0xFF0000, 'r'}, {0x00FF00, 'g'}, {0x008080, 't'}, {0x010203, 'k'}});
    }
};

TEST_F(WallpaperTest, NoWallpaperIsTealOrTheBackgroundColour) {
    EXPECT_EQ(paint(), (std::vector<std::string>(4, "tttttttt")));
    write("WIN.INI", "[colors]\r\nBackground=1 2 3\r\n");
    EXPECT_EQ(paint(), (std::vector<std::string>(4, "kkkkkkkk")));
    // 300 does not fit a colour byte, so the whole setting is dropped and teal returns.
    write("WIN.INI", "[colors]\r\nBackground=300 2 3\r\n");
    EXPECT_EQ(paint(), (std::vector<std::string>(4, "tttttttt")));
}

TEST_F(WallpaperTest, TiledAndCentredPictures) {
    // 3 x 2: red green red / green red green.
    write_bmp("TILE.BMP", bmp(3, 2, 8, 0, {0xFF0000, 0x00FF00}, {1, 0, 1, 0, 0, 1, 0, 0}));
    write("WIN.INI", "[Desktop]\r\nWallpaper=c:\\windows\\tile.bmp\r\nTileWallpaper=1\r\n");
    // Tiling starts at the top left: column x shows picture column x % 3, so the third copy is cut
    // after two pixels.
    EXPECT_EQ(paint(), (std::vector<std::string>{"rgrrgrrg", "grggrggr", "rgrrgrrg", "grggrggr"}));
    write("WIN.INI", "[Desktop]\r\nWallpaper=tile.bmp\r\nTileWallpaper=0\r\n");
    // Centred, the picture starts at column (8 - 3) / 2 = 2 and row (4 - 2) / 2 = 1, with teal
    // around it.
    EXPECT_EQ(paint(), (std::vector<std::string>{"tttttttt", "ttrgrttt", "ttgrgttt", "tttttttt"}));
    write_bmp("BROKEN.BMP", Bytes{'B', 'M', 0, 0});
    write("WIN.INI", "[Desktop]\r\nWallpaper=BROKEN.BMP\r\n");
    EXPECT_EQ(paint(), (std::vector<std::string>(4, "tttttttt")));
    write("WIN.INI", "[Desktop]\r\nWallpaper=D:\\TILE.BMP\r\n");
    EXPECT_EQ(paint(), (std::vector<std::string>(4, "tttttttt")));
}

TEST_F(WallpaperTest, PaintingStaysInsideTheClip) {
    // The box's right and bottom edges are exclusive: columns 2 to 4 and rows 1 to 2 are painted.
    HDC dc = open_screen_dc(session_, nullptr, POINT{0, 0}, Region(Box{2, 1, 5, 3}));
    paint_wallpaper(session_, dc);
    close_screen_dc(session_, dc);
    EXPECT_EQ(picture({{0x008080, 't'}}),
              (std::vector<std::string>{"........", "..ttt...", "..ttt...", "........"}));
}

}  // namespace
}  // namespace w16::test
