// Every broken script stops the build with the file, the line and what was expected.
#include <gtest/gtest.h>

#include "pic.h"
#include "rc_test_util.h"

namespace {

// Feeds broken scripts to the compiler and compares the whole error message, so a change of
// wording, file name or line number fails a row. The table holds the script and its message; the
// test adds the header and icon files that some rows name. Two of those icons are built at run
// time, one damaged by patching bytes and one valid.
struct Broken {
    std::string script;
    std::string error;  // the whole message: "file:line: ..."
};

// An icon file's 6-byte header (reserved 0, type 1, one image) and a blank 16-byte directory
// entry, 22 bytes in all. The length is passed explicitly because the literal begins with a zero
// byte, at which a plain conversion to a string would stop.
const std::string kIco = std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0');

const Broken kBroken[] = {
    {"X BITMAP \"a.bmp\"",
     "t.rc:1: expected a resource type (ICON, CURSOR, MENU, DIALOG) after "
     "the name, found 'BITMAP'"},
    {"M MENU\nBEGIN\n MENUITEM \"a\" 1\nEND", "t.rc:3: expected ',', found '1'"},
    {"M MENU\nBEGIN\n MENUITEM \"a, 1\nEND", "t.rc:3: expected '\"' to close the string"},
    {"M MENU\nBEGIN\n MENUITEM \"a\", IDM_NONE\nEND", "t.rc:3: undefined symbol IDM_NONE"},
    {"M MENU { MENUITEM \"\\q\", 1 }", "t.rc:1: unknown escape \\q in a string"},
    {"M MENU\nBEGIN\n MENUITEM \"a\", 1\n",
     "t.rc:3: expected MENUITEM, POPUP or END, found the "
     "end of the script"},
    {"M MENU\nBEGIN\n POPUP \"p\"\n BEGIN\n END\nEND", "t.rc:4: a menu needs at least one item"},
    {"M MENU { MENUITEM \"a\", 1 }\nm MENU { MENUITEM \"b\", 2 }", "t.rc:2: duplicate resource M"},
    {"M MENU { MENUITEM \"a\", 70000 }", "t.rc:1: a command id 70000 does not fit in 16 bits"},
    {"M MENU { MENUITEM \"a\", 1 / 0 }", "t.rc:1: division by zero"},
    {"M MENU { MENUITEM \"a\", (1 }", "t.rc:1: expected ')'"},
    {"M MENU { MENUITEM \"a\", 1 == 1 }", "t.rc:1: expected MENUITEM, POPUP or END, found '=='"},
    {"#include \"nothere.h\"\n", "t.rc:1: cannot open include file \"nothere.h\""},
    {"#include <nothere.h>\n", "t.rc:1: cannot open include file \"nothere.h\""},
    {"#include \"bad.h\"\n", "inc/bad.h:2: expected ')' in #define F"},
    {"#ifdef X\n", "t.rc:1: expected #endif before the end of the file"},
    {"#else\n", "t.rc:1: #else without #if"},
    {"#endif\n", "t.rc:1: #endif without #if"},
    {"#frobnicate\n", "t.rc:1: unknown directive #frobnicate"},
    {"#error no ids\n", "t.rc:1: #error no ids"},
    {"#if 1 +\n#endif\n", "t.rc:1: expected a number, found the end of the script"},
    {"/* open\n", "t.rc:1: comment not closed at the end of the file"},
    {"#define F(a) a\nM MENU { MENUITEM \"a\", F(1, 2) }",
     "t.rc:2: macro F takes 1 arguments, not 2"},
    {"#pragma code_page(x)\n", "t.rc:1: expected code_page(number)"},
    {"#if \"a\\nb\"\n#endif\n", "t.rc:1: expected a number, found 'a\\x0ab'"},
    {"I ICON \"gone.ico\"", "t.rc:1: cannot open icon file \"gone.ico\""},
    {"I ICON \"bad.ico\"", "t.rc:1: ./bad.ico: image 1: its data lies outside the file"},
    {"I ICON \"junk.ico\"", "t.rc:1: ./junk.ico: not an icon or cursor file"},
    {"C CURSOR \"one.ico\"", "t.rc:1: ./one.ico is an icon file, expected a cursor"},
    {"D DIALOG 0, 0, 1, 1\nSTYLE 0x40\nBEGIN\nEND",
     "t.rc:1: DS_SETFONT needs a FONT statement "
     "in the dialog"},
    {"D DIALOG 0, 0, 1\nBEGIN\nEND", "t.rc:1: expected ',', found 'BEGIN'"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n LTEXT \"a\", 1, 2, 3, 4\nEND",
     "t.rc:3: expected ',', found 'END'"},
    {"D DIALOG 0, 0, 1, 1\nBEGIN\n LISTVIEW 1, 2, 3, 4, 5\nEND",
     "t.rc:3: expected a control statement or END, found 'LISTVIEW'"},
    {"D DIALOG 0, 0, 1, 1\nFONT 12 \"System\"\nBEGIN\nEND",
     "t.rc:2: expected ',', found "
     "\"System\""},
    {"STRINGTABLE { 1 \"a\"\n 1 \"b\" }", "t.rc:2: duplicate string id 1"},
    {"\"\" MENU { MENUITEM \"a\", 1 }", "t.rc:1: empty resource name"},
};

TEST(RcErrors, EachBrokenScriptNamesFileLineAndWhatWasExpected) {
    // An icon whose one image points past the end of the file, and one that is fine apart from
    // being an icon.
    std::string bad = kIco;
    // The directory entry starts at offset 6; its byte 8 begins the image's size and its byte 12
    // the image's offset, both little-endian. The entry now claims 40 bytes from offset 100 in a
    // file of 22.
    bad[6 + 8] = 40;
    bad[6 + 12] = 100;
    rc::IcoFile ico;
    std::string error;
    ASSERT_TRUE(rc::read_picture("icon\ncolors\n. transparent\nimage 1 1\n.\n", "p", ico, error));
    rc::Bytes ico_bytes = rc::write_ico(ico);
    // Built from a range, as the bytes contain zeros.
    std::string one(ico_bytes.begin(), ico_bytes.end());
    for (const Broken& b : kBroken) {
        SCOPED_TRACE(b.script);
        rc::Result r = rc_test::compile({{"t.rc", b.script},
                                         {"inc/bad.h", "#define OK 1\n#define F(a, b\n"},
                                         {"bad.ico", bad},
                                         {"one.ico", one},
                                         {"junk.ico", "GIF89a"}});
        // EXPECT rather than ASSERT, so that one wrong message does not hide the rows after it.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, b.error);
    }
}

}  // namespace
