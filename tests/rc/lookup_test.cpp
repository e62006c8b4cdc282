// Resources of a module found by name in any case or by number; shared icon handles; malformed
// data rejected without harm.
#include <gtest/gtest.h>

#include "pic.h"
#include "rc_test_util.h"
#include "session_fixture.h"
#include "user/icon.h"
#include "user/resource_lookup.h"

namespace {

// Registers compiled resources under made-up instance handles and reads them back through the
// Windows calls and the lookup functions beneath them. The fixture compiles one script with a
// menu, a numbered menu, an icon, a dialog and strings, and registers the result for kModule
// before each of its tests. Tests of damaged data cut that image short or put together their own
// bytes, and the last test needs no fixture resources, just a session.
constexpr HINSTANCE kModule{0x2000};

class Lookup : public SessionTest {
  protected:
    // Builds the icon from a text picture, since the script's ICON statement needs a file to read:
    // 32 rows of 32 'K', then .ico bytes, then the compiled .res image.
    void SetUp() override {
        rc::IcoFile f;
        std::string error;
        std::string rows;
        for (int i = 0; i < 32; ++i) rows += std::string(32, 'K') + "\n";
        ASSERT_TRUE(rc::read_picture("icon\ncolors\nK black\nimage 32 32\n" + rows, "p", f, error))
            << error;
        rc::Bytes ico = rc::write_ico(f);
        rc::Result r = rc_test::compile({{"t.rc",
                                          "PopUpMenu MENU { POPUP \"\" { MENUITEM \"a\", 1 } }\n"
                                          "300 MENU { MENUITEM \"n\", 2 }\n"
                                          "Memo ICON \"i.ico\"\n"
                                          "Box DIALOG 0, 0, 10, 10 { LTEXT \"x\", 1, 0, 0, 1, 1 }\n"
                                          "STRINGTABLE { 5 \"five\"\n 33 \"thirty-three\" }\n"},
                                         {"i.ico", std::string(ico.begin(), ico.end())}});
        ASSERT_TRUE(r.ok) << r.error;
        res_ = rc::write_res(r.resources);
        ASSERT_TRUE(w16::register_module_resources(session(), kModule, res_.data(), res_.size()));
    }
    // Kept as a member so that the malformed data test can cut the same bytes again.
    rc::Bytes res_;
};

TEST_F(Lookup, NamesMatchWithoutRegardToCaseAndNumbersByValue) {
    for (LPCSTR name : {"PopUpMenu", "POPUPMENU", "popupmenu"}) {
        HMENU m = LoadMenu(kModule, name);
        EXPECT_TRUE(m) << name;
        DestroyMenu(m);
    }
    // An integer resource and the text "#300" are two ways to write one number, so both must find
    // the menu whose item has id 2.
    for (LPCSTR name : {MAKEINTRESOURCE(300), "#300"}) {
        HMENU m = LoadMenu(kModule, name);
        EXPECT_EQ(GetMenuItemID(m, 0), 2u);
        DestroyMenu(m);
    }
    EXPECT_FALSE(LoadMenu(kModule, "Memo"));  // an icon of that name is no menu
    EXPECT_FALSE(LoadMenu(kModule, "#301"));
    // A name has to match in full; a leading part of it finds nothing.
    EXPECT_FALSE(LoadMenu(kModule, "PopUp"));
    EXPECT_FALSE(LoadMenu(HINSTANCE(0x2001), "PopUpMenu"));  // another instance has none
    EXPECT_FALSE(LoadMenu(kModule, nullptr));

    EXPECT_FALSE(w16::find_dialog_template(session(), kModule, "box").empty());
    EXPECT_TRUE(w16::find_dialog_template(session(), kModule, "nobox").empty());

    char buf[8];
    EXPECT_EQ(LoadString(kModule, 5, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "five");
    // "thirty-three" has 12 characters; the buffer of 8 takes 7 and the terminating zero, and the
    // count returned leaves out that zero.
    EXPECT_EQ(LoadString(kModule, 33, buf, sizeof buf), 7);  // cut to the buffer
    EXPECT_STREQ(buf, "thirty-");
    // Id 6 is an empty slot in the block that holds 5, while 99 belongs to block 99 / 16 + 1 = 7,
    // which the script never made. Both give 0.
    EXPECT_EQ(LoadString(kModule, 6, buf, sizeof buf), 0);
    EXPECT_EQ(LoadString(kModule, 99, buf, sizeof buf), 0);
}

TEST_F(Lookup, AFurtherInstanceSharesItsModulesResources) {
    // Nothing is registered for 0x2002 itself; the alias leads its lookups to kModule, and the
    // equal handles show that the icon is shared as well.
    w16::alias_module_instance(session(), HINSTANCE(0x2002), kModule);
    EXPECT_EQ(LoadIcon(HINSTANCE(0x2002), "memo"), LoadIcon(kModule, "MEMO"));
}

TEST_F(Lookup, LoadIconGivesOneSharedHandle) {
    HICON a = LoadIcon(kModule, "memo");
    ASSERT_TRUE(a);
    // Counted after the first load, so the hundred loads below must add no icon.
    std::size_t icons = session().resources().icons.size();
    for (int i = 0; i < 100; ++i) {
        HICON again = LoadIcon(kModule, "MEMO");
        EXPECT_EQ(again, a);
        EXPECT_TRUE(DestroyIcon(again));  // harmless on a shared handle
    }
    EXPECT_EQ(session().resources().icons.size(), icons);
    EXPECT_NE(w16::find_icon_image(session(), a), nullptr);
    EXPECT_EQ(LoadIcon(NULL, IDI_APPLICATION), LoadIcon(NULL, IDI_APPLICATION));
    EXPECT_EQ(LoadCursor(NULL, IDC_ARROW), LoadCursor(NULL, IDC_ARROW));
    // The Windows headers give both ids the number 32512, so a cache keyed by number alone would
    // mix up the icon and the cursor.
    EXPECT_NE(LoadCursor(NULL, IDC_ARROW), LoadIcon(NULL, IDI_APPLICATION));
    EXPECT_FALSE(LoadIcon(kModule, "nothing"));
}

TEST_F(Lookup, CreatedIconsAreTheirOwnAndDieOnce) {
    const std::uint8_t and_bits[4] = {0x3F, 0, 0xFF, 0};  // 2 rows of 2, rows padded to a WORD
    const std::uint8_t xor_bits[4] = {0x9F, 0, 0x00, 0};  // 4 bits: red, white / black, black
    HICON h = CreateIcon(NULL, 2, 2, 1, 4, and_bits, xor_bits);
    const w16::IconImage* img = w16::find_icon_image(session(), h);
    ASSERT_NE(img, nullptr);
    // One entry for each pixel: the top two bits of 0x3F are 0, 0 and those of 0xFF are 1, 1. The
    // padding bits and bytes do not appear.
    EXPECT_EQ(img->and_mask, (std::vector<std::uint8_t>{0, 0, 1, 1}));
    EXPECT_EQ(img->xor_color, (std::vector<std::uint32_t>{0xFF0000, 0xFFFFFF, 0, 0}));
    EXPECT_TRUE(DestroyIcon(h));
    // The first call removed the icon, so its handle no longer names anything and a second destroy
    // must fail.
    EXPECT_FALSE(DestroyIcon(h));
    EXPECT_EQ(w16::find_icon_image(session(), h), nullptr);
    HCURSOR c = CreateCursor(NULL, 1, 0, 2, 2, and_bits, xor_bits);
    ASSERT_TRUE(c);
    EXPECT_EQ(w16::find_icon_image(session(), c)->hotspot_x, 1);
    EXPECT_TRUE(DestroyCursor(c));
    // With a width of 2 the hot spot's x may be 0 or 1.
    EXPECT_FALSE(CreateCursor(NULL, 2, 0, 2, 2, and_bits, xor_bits));  // hot spot outside
    EXPECT_FALSE(CreateIcon(NULL, 2, 2, 1, 8, and_bits, xor_bits));
    EXPECT_FALSE(CreateIcon(NULL, 0, 2, 1, 1, and_bits, xor_bits));
    EXPECT_FALSE(DestroyCursor(HCURSOR(0x7777)));
    EXPECT_EQ(w16::find_icon_image(session(), HICON(0x7777)), nullptr);
}

// Entries lie back to back, so a cut at the end of one is a valid shorter image, and a cut at 0 a
// valid empty one; any other length must fail. The parsed entries point into the buffer, which is
// why subtracting its start gives these offsets.
TEST_F(Lookup, MalformedResourceDataIsRejectedAndNothingStoredIsLost) {
    // Every cut of the image that does not end on a resource boundary is malformed.
    std::vector<std::size_t> boundaries{0};
    {
        w16::ModuleResources m;
        ASSERT_TRUE(w16::parse_res(res_.data(), res_.size(), m));
        for (const w16::ResourceEntry& e : m.entries)
            boundaries.push_back(static_cast<std::size_t>(e.data + e.size - res_.data()));
    }
    for (std::size_t n = 0; n < res_.size(); ++n) {
        bool boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
        w16::ModuleResources m;
        EXPECT_EQ(w16::parse_res(res_.data(), n, m), boundary) << n;
        if (!boundary) {
            // A refused registration must leave the earlier one in place, which the LoadMenu after
            // the loop checks.
            EXPECT_FALSE(w16::register_module_resources(session(), kModule, res_.data(), n));
        }
    }
    EXPECT_TRUE(LoadMenu(kModule, "PopUpMenu"));  // still the good resources
    // The first byte ends the type's name at once, leaving it empty. The rest is well formed:
    // number 4 as the name, flags and a size of 0.
    const std::uint8_t empty_name[] = {0x00, 0xFF, 0x04, 0x00, 0x30, 0x10, 0, 0, 0, 0};
    w16::ModuleResources m;
    EXPECT_FALSE(w16::parse_res(empty_name, sizeof empty_name, m));
    EXPECT_FALSE(
        w16::register_module_resources(session(), HINSTANCE(NULL), res_.data(), res_.size()));
}

TEST_F(Lookup, DamagedIconDataLoadsNothing) {
    // A group that names an image of the wrong shape, and one whose image is missing.
    rc::Bytes res;
    // Takes ints and narrows them, so the rows below can mix numbers and characters without casts.
    auto put = [&](std::initializer_list<int> b) {
        for (int v : b) res.push_back(static_cast<std::uint8_t>(v));
    };
    // Icon image 1 declares 8 bytes of data, beginning with a header size of 40 that they cannot
    // hold.
    put({0xFF, 3, 0, 0xFF, 1, 0, 0x10, 0x10, 8, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0});  // cut DIB
    put({0xFF, 14, 0, 'A', 0, 0x30, 0x10, 20, 0, 0, 0, 0, 0, 1, 0, 1, 0});
    put({32, 32, 16, 0, 1, 0, 4, 0, 0, 2, 0, 0, 1, 0});
    put({0xFF, 14, 0, 'B', 0, 0x30, 0x10, 20, 0, 0, 0, 0, 0, 1, 0, 1, 0});
    // The same group entry as A's, except that it names image 9, which does not exist.
    put({32, 32, 16, 0, 1, 0, 4, 0, 0, 2, 0, 0, 9, 0});
    put({0xFF, 14, 0, 'C', 0, 0x30, 0x10, 6, 0, 0, 0, 0, 0, 1, 0, 9, 0});  // count past the end
    // Registration succeeds because the entries themselves are well formed; the damage lies inside
    // their data and shows when an icon is loaded.
    ASSERT_TRUE(
        w16::register_module_resources(session(), HINSTANCE(0x3000), res.data(), res.size()));
    for (LPCSTR n : {"A", "B", "C"}) EXPECT_FALSE(LoadIcon(HINSTANCE(0x3000), n)) << n;
}

// A Shift-JIS name folds only its letters: a trail byte in the range of 'A'-'Z' or 'a'-'z' is
// part of its character, so "\x83\x41" and "\x83\x61" are two names, as AnsiUpper keeps them.
TEST_F(SessionTest, ShiftJisNamesFoldOnlyTheirLetters) {
    // Builds one .res entry by hand. Zero bytes are appended one by one or with an explicit
    // length, since a C string would end at the first.
    auto entry = [](const std::string& name, char data) {
        std::string e = "\xFF\x63";
        e += '\0';  // type 99
        e += name;
        e += '\0';
        e += std::string("\0\0\x01\0\0\0", 6);  // flags, one byte of data
        e += data;
        return e;
    };
    // The names differ only in the trail byte, 0x41 or 0x61. Folding byte by byte would make them
    // equal, and a search for either could then return the wrong data byte.
    const std::string res = entry("\x83\x41x", 'A') + entry("\x83\x61x", 'B');
    constexpr HINSTANCE kSjisModule{0x2100};
    ASSERT_TRUE(w16::register_module_resources(session(), kSjisModule, res.data(), res.size()));
    // The final x does fold, so both spellings of it must reach the same entry.
    struct {
        const char* name;
        char want;
    } cases[] = {{"\x83\x41x", 'A'}, {"\x83\x41X", 'A'}, {"\x83\x61x", 'B'}, {"\x83\x61X", 'B'}};
    for (const auto& c : cases) {
        const w16::ResourceEntry* e = w16::find_resource(session(), kSjisModule, 99, c.name);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(char(e->data[0]), c.want) << c.name;
    }
    EXPECT_FALSE(w16::find_resource(session(), kSjisModule, 99, "\x83\x42x"));
}

}  // namespace
