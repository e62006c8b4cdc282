// Pictures from their text sources to .ico/.cur files, through the compiler into a module, and
// back as the pixels LoadIcon and LoadCursor give.
#include <gtest/gtest.h>

#include "pic.h"
#include "rc_test_util.h"
#include "session_fixture.h"
#include "user/icon.h"

extern "C" {
// Both symbols have C linkage and are defined in another source. The size counts bytes, and
// MemoPictures hands the pair to the session as one resource image.
extern const unsigned char memo_pictures_res_data[];
extern const unsigned long memo_pictures_res_size;
}

namespace {

// A made-up handle. Registration and loading have to use the same one, and
// TheMemoIconHoldsBothSizes spells its value out again as 0x1230, so change the two together.
constexpr HINSTANCE kModule{0x1230};

// A legend line is one character, a space and a colour name. The block has to stand after the kind
// line and before the first image, because image rows are read through it.
const char* const kLegend = "colors\n. transparent\n~ inverted\nK black\nW white\nR red\nc teal\n";

// The kind may carry the hot spot, as in "cursor 1 2". An image string brings its own "image W H"
// line and its line ends, since nothing is put between the parts here.
std::string picture(const std::string& kind, const std::vector<std::string>& images) {
    std::string s = "# test\n" + kind + "\n" + kLegend;
    for (const std::string& i : images) s += i;
    return s;
}

// EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion cannot be used in a function that
// returns a value. After a failed read the test goes on with whatever f holds.
rc::Bytes make(const std::string& text) {
    rc::IcoFile f;
    std::string error;
    EXPECT_TRUE(rc::read_picture(text, "p", f, error)) << error;
    return rc::write_ico(f);
}

class Pictures : public SessionTest {
  protected:
    // Compiles a script with the given files and makes its resources the module's.
    void load(const std::string& script, std::map<std::string, std::string> files) {
        // "t.rc" is the script name rc_test::compile takes by default, so the text has to be
        // stored under it.
        files["t.rc"] = script;
        rc::Result r = rc_test::compile(files);
        // A fatal failure here leaves load only. The calling test runs on and then fails at its
        // own checks on the loaded picture.
        ASSERT_TRUE(r.ok) << r.error;
        // Held in the fixture, not in a local, so that the pointer passed to the session still
        // points at live bytes while the test body loads pictures. A second load in one test would
        // replace them.
        res_ = rc::write_res(r.resources);
        ASSERT_TRUE(w16::register_module_resources(session(), kModule, res_.data(), res_.size()));
    }
    rc::Bytes res_;
};

TEST_F(Pictures, IconPixelsSurviveTheWholeWay) {
    // 3 x 2 and a 2 x 1 second image: every kind of pixel, rows of odd length.
    rc::Bytes ico = make(picture("icon", {"image 3 2\n.~K\nWRc\n", "image 2 1\nRR\n"}));
    // Reading the file back at once tests writer and reader by themselves, so a fault there shows
    // before the compiler and the session come into play.
    rc::IcoFile back;
    std::string error;
    ASSERT_TRUE(rc::read_ico(ico, back, error)) << error;
    ASSERT_EQ(back.images.size(), 2u);
    EXPECT_FALSE(back.is_cursor);
    EXPECT_EQ(back.images[0].width, 3);
    EXPECT_EQ(back.images[0].bit_count, 4);
    // Three pixels of 4 bits take 12 bits, which a DIB pads to 4 bytes a row. An odd width is
    // therefore where a wrong row size would show.
    EXPECT_EQ(back.images[0].dib.size(), rc::dib_size(3, 2, 4));

    // The script says "Pic" and the load below asks for "pic": resource names match without regard
    // to case. The file's bytes go in by iterator pair, which keeps the zero bytes a C string
    // would end at.
    load("Pic ICON pic.ico\n", {{"pic.ico", std::string(ico.begin(), ico.end())}});
    // The image nearest to 32 x 32 is the one LoadIcon shows.
    HICON h = LoadIcon(kModule, "pic");
    ASSERT_TRUE(h);
    const w16::IconImage* img = w16::find_icon_image(session(), h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 3);
    EXPECT_EQ(img->height, 2);
    // One byte a pixel, top row first, 1 where the screen stays visible. Row ".~K" gives 1, 1, 0
    // and row "WRc" gives 0, 0, 0.
    EXPECT_EQ(img->and_mask, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0}));
    // Colours are 0xRRGGBB. Transparent and inverted share mask 1 and differ here, 0 against
    // 0xFFFFFF. Transparent and black share colour 0 and differ only in the mask.
    EXPECT_EQ(img->xor_color,
              (std::vector<std::uint32_t>{0, 0xFFFFFF, 0, 0xFFFFFF, 0xFF0000, 0x008080}));
}

// The desktop's icon files (PNG) take each pixel's colour, and transparency where the screen
// would show through or be inverted.
TEST(PictureSources, IconImagesAsRgbaForTheDesktop) {
    rc::IcoFile f;
    std::string error;
    ASSERT_TRUE(rc::read_picture(picture("icon", {"image 3 2\n.~K\nWRc\n"}), "p", f, error))
        << error;
    ASSERT_EQ(f.images.size(), 1u);
    // Four bytes a pixel in the order R, G, B, alpha. The first two pixels, '.' and '~', both
    // become four zeros, as alpha cannot express inversion. 'K' is 0, 0, 0, 0xFF, so black stays
    // distinct from transparent.
    EXPECT_EQ(
        rc::image_rgba(f.images[0]),
        (std::vector<std::uint8_t>{0,    0,    0,    0,    0,    0, 0, 0,    0, 0,    0,    0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0x80, 0x80, 0xFF}));
}

TEST_F(Pictures, CursorsKeepTheirHotSpot) {
    // Hot spot 1, 2 is the last column and last row of a 2 x 3 image, the largest values still
    // inside it. They differ, so swapped coordinates would be noticed.
    rc::Bytes cur = make(picture("cursor 1 2", {"image 2 3\nK.\n~W\nWK\n"}));
    load("C CURSOR \"c.cur\"\n", {{"c.cur", std::string(cur.begin(), cur.end())}});
    HCURSOR h = LoadCursor(kModule, "C");
    const w16::IconImage* img = w16::find_icon_image(session(), h);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->is_cursor);
    EXPECT_EQ(img->hotspot_x, 1);
    EXPECT_EQ(img->hotspot_y, 2);
    // Row by row: "K." is 0, 1, then "~W" is 1, 0, then "WK" is 0, 0.
    EXPECT_EQ(img->and_mask, (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(img->xor_color, (std::vector<std::uint32_t>{0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0}));
    EXPECT_FALSE(LoadIcon(kModule, "C"));  // a cursor is no icon
}

TEST(PictureSources, BrokenSourcesNameTheirLine) {
    struct Bad {
        std::string text, error;
    };
    const Bad bad[] = {
        {"colors\n", "p:1: expected 'icon' or 'cursor' first"},
        {"icon\ncolors\nK black\nimage 2 1\nKX\n", "p:5: the character 'X' is not in the legend"},
        {"icon\ncolors\nK black\nimage 2 1\nK\n", "p:5: a row of 1 characters, expected 2"},
        {"icon\ncolors\nK black\nimage 2 2\nKK\n", "p:5: the image ends before its last row"},
        {"icon\ncolors\nK pink\n", "p:3: unknown colour 'pink'"},
        {"icon\ncolors\nK black\nK white\n", "p:4: the character 'K' is given twice"},
        {"cursor 0 0\ncolors\nR red\nimage 1 1\nR\n",
         "p:5: a cursor has black, white, transparent and inverted only"},
        {"cursor 5 0\ncolors\nK black\nimage 1 1\nK\n", "p:5: the hot spot lies outside the image"},
        {"icon\n", "p:1: the picture holds no image"},
        {"icon\nimage 0 1\n", "p:2: expected: image WIDTH HEIGHT (1 to 256)"},
    };
    for (const Bad& b : bad) {
        // Both are new for each row, so an error text left by an earlier row cannot pass for this
        // one's.
        rc::IcoFile f;
        std::string error;
        EXPECT_FALSE(rc::read_picture(b.text, "p", f, error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

// The memo program's pictures, made and compiled by the build as the program's are.
class MemoPictures : public SessionTest {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can count on the
    // resources being registered.
    void SetUp() override {
        ASSERT_TRUE(w16::register_module_resources(session(), kModule, memo_pictures_res_data,
                                                   memo_pictures_res_size));
    }
    // An opaque pixel that borders on a transparent one (or the picture's edge) is black, so
    // the picture stands out on the teal desktop and on any photo alike.
    static void expect_outlined(const w16::IconImage& img) {
        // The bounds come first, so the mask is not indexed outside the picture. Coordinates such
        // as -1 or the width count as not opaque, which makes the picture's rim an edge.
        auto opaque = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < img.width && y < img.height &&
                   img.and_mask[y * img.width + x] == 0;
        };
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (!opaque(x, y)) continue;
                // Only the four direct neighbours count. A pixel that touches transparency just at
                // a corner may have any colour.
                bool edge = !opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) ||
                            !opaque(x, y + 1);
                if (edge) {
                    EXPECT_EQ(img.xor_color[y * img.width + x], 0u) << x << "," << y;
                }
            }
        }
    }
};

TEST_F(MemoPictures, ButtonsHaveAnUpAndAPressedPicture) {
    for (const char* b : {"ADD", "DSP", "POS", "SRT", "KIC", "EXT", "CMP"}) {
        SCOPED_TRACE(b);
        // "ADD" gives MemoADDButton1 for the raised picture and MemoADDButton2 for the pressed
        // one.
        std::string name = std::string("Memo") + b + "Button";
        const w16::IconImage* up =
            w16::find_icon_image(session(), LoadIcon(kModule, (name + "1").c_str()));
        const w16::IconImage* down =
            w16::find_icon_image(session(), LoadIcon(kModule, (name + "2").c_str()));
        ASSERT_TRUE(up && down);
        EXPECT_EQ(up->width, 32);
        EXPECT_EQ(up->height, 32);
        EXPECT_EQ(down->width, 32);
        expect_outlined(*up);
        expect_outlined(*down);
        EXPECT_NE(up->xor_color, down->xor_color);
        // Pressed: the light top-left edge of the raised button turns into shadow.
        EXPECT_EQ(up->xor_color[1 * 32 + 1], 0xFFFFFFu);
        // Index 33 is column 1 of row 1. The look is read one pixel in because expect_outlined
        // wants opaque pixels on the rim black in both pictures.
        EXPECT_EQ(down->xor_color[1 * 32 + 1], 0x808080u);
    }
}

TEST_F(MemoPictures, HandsMemoAndMark) {
    for (const char* hand : {"HAND1", "HAND2"}) {
        const w16::IconImage* img = w16::find_icon_image(session(), LoadCursor(kModule, hand));
        ASSERT_NE(img, nullptr) << hand;
        EXPECT_EQ(img->width, 32);
        EXPECT_EQ(img->hotspot_x, 14);
        EXPECT_EQ(img->hotspot_y, 14);
        EXPECT_EQ(img->and_mask[14 * 32 + 14], 0) << hand << ": the hot spot lies on the hand";
        expect_outlined(*img);
    }
    const w16::IconImage* memo = w16::find_icon_image(session(), LoadIcon(kModule, "MEMO"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->width, 32);  // of its 32 and 64 pixel images
    expect_outlined(*memo);
    const w16::IconImage* mark = w16::find_icon_image(session(), LoadIcon(kModule, "MARK1"));
    ASSERT_NE(mark, nullptr);
    bool yellow = false;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            bool opaque = mark->and_mask[y * 32 + x] == 0;
            // Only the top left 16 x 10 pixels may be drawn: (15, 9) may be opaque, (16, 0) and
            // (0, 10) may not.
            if (x >= 16 || y >= 10) {
                EXPECT_FALSE(opaque) << x << "," << y;
            }
            // The mask has to be asked too, since the colour under a transparent pixel is not what
            // the user sees. One yellow pixel is enough.
            if (opaque && mark->xor_color[y * 32 + x] == 0xFFFF00) yellow = true;
        }
    }
    EXPECT_TRUE(yellow);
}

TEST_F(MemoPictures, TheMemoIconHoldsBothSizes) {
    const w16::ResourceEntry* group = nullptr;
    // LoadIcon gives one image only, so the group itself is looked up among the module's raw
    // entries. Type 14 is the icon group, the directory that lists the images.
    for (const w16::ResourceEntry& e : session().resources().modules[0x1230].entries) {
        if (e.type.is_id && e.type.id == 14 && e.name.name == "MEMO") group = &e;
    }
    ASSERT_NE(group, nullptr);
    // A group is a 6-byte header and 14 bytes for an image, so two images need 34 bytes. This has
    // to hold before the bytes below are read.
    ASSERT_GE(group->size, 6u + 2 * 14);
    // Byte 4 is the low byte of the image count. Bytes 6 and 20 are the widths that open the first
    // and second entry.
    EXPECT_EQ(group->data[4], 2);
    EXPECT_EQ(group->data[6], 32);
    EXPECT_EQ(group->data[6 + 14], 64);
}

TEST_F(Pictures, TheSessionsOwnPictures) {
    for (LPCSTR c : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_UPARROW}) {
        const w16::IconImage* img = w16::find_icon_image(session(), LoadCursor(NULL, c));
        // These names are small integers cast to pointers, with no text behind them, so the
        // message prints the number instead of a string.
        ASSERT_NE(img, nullptr) << std::uintptr_t(c);
        EXPECT_TRUE(img->is_cursor);
        EXPECT_EQ(img->width, 32);
    }
    const w16::IconImage* arrow = w16::find_icon_image(session(), LoadCursor(NULL, IDC_ARROW));
    EXPECT_EQ(arrow->hotspot_x, 0);
    EXPECT_EQ(arrow->and_mask[0], 0);  // the tip is drawn
    for (LPCSTR i : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
        const w16::IconImage* img = w16::find_icon_image(session(), LoadIcon(NULL, i));
        ASSERT_NE(img, nullptr) << std::uintptr_t(i);
        EXPECT_FALSE(img->is_cursor);
        EXPECT_EQ(img->width, 32);
    }
    EXPECT_FALSE(LoadCursor(NULL, IDC_SIZE));  // not drawn: no picture
}

}  // namespace
