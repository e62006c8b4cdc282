// Dialog templates in the Windows 3.1 binary layout: the memo program's ADDMEMO template read
// back field by field, and broken templates refused.
#include "user/dialog_template.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds dialog templates byte by byte and checks what the parser reads from them. Each append
// method returns the same object, so a chain of calls spells out the layout in file order. One
// complete memo template serves both the field checks and the truncation test, while a second,
// smaller one covers ordinals, named classes and creation data.
struct Bytes {
    std::vector<BYTE> b;
    Bytes& u8(unsigned v) {
        b.push_back(static_cast<BYTE>(v));
        return *this;
    }
    // Low byte first: 280 (0x0118) is stored as 0x18, 0x01.
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(DWORD v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // The closing zero is always written, so an empty string still takes one byte.
    Bytes& str(const std::string& s) {
        for (char c : s) u8(static_cast<BYTE>(c));
        return u8(0);
    }
    Bytes& item(int x, int y, int cx, int cy, WORD id, DWORD style, BYTE cls,
                const std::string& text) {
        u16(x).u16(y).u16(cx).u16(cy).u16(id).u32(style).u8(cls).str(text);
        // A zero count of creation data ends the item. The "&OK" button takes 20 bytes: ten for
        // position, size and id, four for style, one for class, four for text and this one.
        return u8(0);
    }
};

Bytes addmemo() {
    Bytes t;
    // The count of 4 after the style must match the item calls below. Point size and face are
    // present because the style has DS_SETFONT.
    t.u32(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)
        .u8(4)
        .u16(6)
        .u16(18)
        .u16(280)
        .u16(61)
        .u8(0)
        .str("")
        .str("Orvandel's NotePad(New memo)")
        .u16(12)
        .str("System");
    t.item(14, 8, 118, 10, 0xFFFF, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0x82, "Memo");
    t.item(13, 20, 256, 13, 4096, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
           0x81, "");
    t.item(2, 45, 40, 14, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0x80, "&OK");
    t.item(46, 45, 40, 14, IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0x80,
           "&Cancel");
    return t;
}

}  // namespace

TEST(DialogTemplate, ReadsTheMemoDialog) {
    Bytes t = addmemo();
    auto d = w16::parse_dialog_template(t.b.data(), t.b.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->style,
              DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(d->x, 6);
    EXPECT_EQ(d->y, 18);
    EXPECT_EQ(d->cx, 280);
    EXPECT_EQ(d->cy, 61);
    EXPECT_EQ(d->caption, "Orvandel's NotePad(New memo)");
    EXPECT_EQ(d->point_size, 12);
    EXPECT_EQ(d->face, "System");
    // An assertion, because the lines below index up to item 3.
    ASSERT_EQ(d->items.size(), 4u);
    EXPECT_EQ(d->items[0].class_name, "STATIC");
    EXPECT_EQ(d->items[0].id, 0xFFFF);
    EXPECT_EQ(d->items[0].text, "Memo");
    EXPECT_EQ(d->items[1].class_name, "EDIT");
    EXPECT_EQ(d->items[1].cx, 256);
    EXPECT_EQ(d->items[2].class_name, "BUTTON");
    EXPECT_EQ(d->items[3].text, "&Cancel");
    EXPECT_EQ(d->items[3].style, DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON));
}

TEST(DialogTemplate, OrdinalsClassNamesAndCreationData) {
    Bytes t;
    // Without DS_SETFONT the first item follows the caption directly. 0xFF announces a 16-bit
    // ordinal, here menu 7, in place of a string.
    t.u32(WS_POPUP).u8(1).u16(0).u16(0).u16(10).u16(10).u8(0xFF).u16(7).str("MyDlg").str("Cap");
    t.u16(1).u16(2).u16(3).u16(4).u16(5).u32(WS_CHILD).str("MyControl").u8(0xFF).u16(99);
    // The count byte 2 is not part of the data, so extra holds just the two bytes after it.
    t.u8(2).u8(0xAB).u8(0xCD);
    auto d = w16::parse_dialog_template(t.b.data(), t.b.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->menu_ordinal, 7);
    EXPECT_EQ(d->class_name, "MyDlg");
    EXPECT_EQ(d->items[0].class_name, "MyControl");
    EXPECT_EQ(d->items[0].text_ordinal, 99);
    EXPECT_EQ(d->items[0].extra, (std::vector<BYTE>{0xAB, 0xCD}));
}

TEST(DialogTemplate, EveryTruncationIsRefused) {
    Bytes t = addmemo();
    // Stops one short of the full size, so every length tried is a true prefix, the empty one
    // included.
    for (size_t n = 0; n < t.b.size(); ++n) {
        EXPECT_FALSE(w16::parse_dialog_template(t.b.data(), n)) << "cut at " << n;
    }
    EXPECT_FALSE(w16::parse_dialog_template(nullptr, 10));
    Bytes bad = addmemo();
    // The control count sits at offset 4, right after the four style bytes.
    bad.b[4] = 9;  // claims more controls than it holds
    EXPECT_FALSE(w16::parse_dialog_template(bad.b.data(), bad.b.size()));
}
