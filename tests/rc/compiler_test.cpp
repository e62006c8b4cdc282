// The compiler as a table of small scripts and the resources they give, byte for byte.
#include <gtest/gtest.h>

#include "rc_test_util.h"

using rc_test::compile;
using rc_test::compile_script;
using rc_test::hex;

namespace {

// Compiles small scripts in memory and compares the resources with expected bytes written as hex.
// The table rows go through one loop that checks success, the count of resources, type, name and
// data in that order. Separate tests cover what a row cannot express: a script giving two
// resources, the .res and C++ output, and the list of files read.
struct Case {
    const char* what;
    std::string script;
    int type;           // resource type number
    std::string name;   // expected name ("#n" for a number)
    std::string bytes;  // expected data as hex
};

// Writes a numeric name as "#300", so that one string field in the table can stand for both kinds
// of name.
std::string name_of(const rc::NameOrId& n) {
    if (!n.is_id) return n.name;
    std::string s = "#";
    s += std::to_string(n.id);
    return s;
}

// Words are little-endian. The first row reads: four zero bytes of menu header; 90 00, which is
// MF_POPUP (10) with MF_END (80), followed at once by its empty text, since a popup carries no id;
// 00 00, 01 00, "A"; five zeros for the separator's flags, id and empty text; then 80 00, 02 00,
// "B", closing the inner level.
const Case kCases[] = {
    {"a popup menu: MF_POPUP, MF_END on each level's last item, separator as 0/0/\"\"",
     "M MENU\nBEGIN\n POPUP \"\"\n BEGIN\n  MENUITEM \"A\", 1\n  MENUITEM SEPARATOR\n"
     "  MENUITEM \"B\", 2\n END\nEND\n",
     4, "M", "00 00 00 00 90 00 00 00 00 01 00 41 00 00 00 00 00 00 80 00 02 00 42 00"},
    {"item options with and without commas",
     "M MENU { POPUP \"P\", GRAYED { MENUITEM \"A\", 7, CHECKED GRAYED\n MENUITEM \"B\", 8 "
     "INACTIVE, MENUBARBREAK } }",
     4, "M", "00 00 00 00 91 00 50 00 09 00 07 00 41 00 a2 00 08 00 42 00"},
    {"names are kept in upper case; ids from #define and expressions",
     "#define BASE 4096\nPopUpMenu MENU\nBEGIN\n MENUITEM \"x\", BASE + (2 * 3) - 1\n"
     " MENUITEM \"y\", -1\n MENUITEM \"z\", 0x10 | 3 & 1\nEND\n",
     4, "POPUPMENU", "00 00 00 00 00 00 05 10 78 00 00 00 ff ff 79 00 80 00 11 00 7a 00"},
    {"a number and a macro as resource names", "#define IDM 300\nIDM MENU { MENUITEM \"a\", 1 }", 4,
     "#300", "00 00 00 00 80 00 01 00 61 00"},
    {"string escapes", "M MENU { MENUITEM \"q\"\"\\\"\\t\\n\\\\\\101\\x42\\a\", 1 }", 4, "M",
     "00 00 00 00 80 00 01 00 71 22 22 09 0a 5c 41 42 08 00"},
    {"Shift-JIS bytes are kept, a trail byte 0x5C is no escape",
     "#pragma code_page(932)\nM MENU { MENUITEM \"\x95\x5c\x8e\xa6\", 1 }", 4, "M",
     "00 00 00 00 80 00 01 00 95 5c 8e a6 00"},
    {"comments, continued lines and #if 0",
     "/* a\n comment */ M MENU // here\n{\n#if 0\n MENUITEM \"no\", 2\n#else\n"
     " MENUITEM \"yes\", \\\n 3\n#endif\n}\n",
     4, "M", "00 00 00 00 80 00 03 00 79 65 73 00"},
    {"#ifdef, #ifndef, #elif and defined()",
     "#define A\n#ifdef B\nX\n#elif defined(A) && !defined(B)\nM MENU { MENUITEM \"a\", 1 }\n"
     "#endif\n#ifndef A\nY\n#endif\n",
     4, "M", "00 00 00 00 80 00 01 00 61 00"},
    {"a header's directives count and its C++ code does not",
     "#include \"ids.h\"\nM MENU { MENUITEM \"a\", IDM_A }", 4, "M",
     "00 00 00 00 80 00 34 12 61 00"},
    {"function-like macros", "#define ID(n) (1000 + (n))\nM MENU { MENUITEM \"a\", ID(5) }", 4, "M",
     "00 00 00 00 80 00 ed 03 61 00"},
    {"a small dialog: style with NOT, CAPTION adds WS_CAPTION, FONT adds DS_SETFONT",
     "#include <windows.h>\nD DIALOG 1, 2, 30, 40\nSTYLE WS_POPUP\nCAPTION \"C\"\n"
     "FONT 12, \"System\"\nBEGIN\n LTEXT \"T\", -1, 3, 4, 5, 6, NOT WS_GROUP\n"
     " CONTROL \"B\", 7, \"Button\", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 9, 10, 11\n"
     " CONTROL \"\", 8, \"MyClass\", 0, 0, 0, 1, 1\nEND\n",
     5, "D",
     "40 00 c0 80 03 01 00 02 00 1e 00 28 00 00 00 43 00 0c 00 53 79 73 74 65 6d 00 "
     "03 00 04 00 05 00 06 00 ff ff 00 00 00 50 82 54 00 00 "
     "08 00 09 00 0a 00 0b 00 07 00 03 00 01 50 80 42 00 00 "
     "00 00 00 00 01 00 01 00 08 00 00 00 00 50 4d 79 43 6c 61 73 73 00 00 00"},
    {"dialog defaults: WS_POPUP | WS_BORDER | WS_SYSMENU, no caption, CLASS and MENU",
     "D DIALOG 0, 0, 1, 1\nCLASS \"K\"\nMENU Mn\nBEGIN\nEND\n", 5, "D",
     "00 00 88 80 00 00 00 00 00 01 00 01 00 4d 4e 00 4b 00 00"},
    {"an ICON control names its icon", "D DIALOG 0,0,1,1 { ICON \"Memo\", 5, 1, 2 }", 5, "D",
     "00 00 88 80 01 00 00 00 00 01 00 01 00 00 00 00 "
     "01 00 02 00 00 00 00 00 05 00 03 00 00 50 82 4d 65 6d 6f 00 00"},
};

TEST(RcCompiler, ScriptsGiveTheirResources) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The header is offered to every row, though just one includes it. Its function holds a
        // lone quote in a character literal and its comment holds another; taking either for the
        // start of a string would break the scan. IDM_A, 0x1234, must come out as 34 12.
        rc::Result r = compile({{"t.rc", c.script},
                                {"inc/ids.h",
                                 "#pragma once\n#define IDM_A 0x1234\nenum { X = 1 };\n"
                                 "inline int f() { return '\"'; } /* \" */\n"
                                 "#include <vector>\n"}});
        // A failed ASSERT leaves the whole test, so later rows do not run; it also keeps the [0]
        // accesses below from touching an empty list.
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.resources.size(), 1u);
        EXPECT_EQ(r.resources[0].type, rc::NameOrId::of(static_cast<std::uint16_t>(c.type)));
        EXPECT_EQ(name_of(r.resources[0].name), c.name);
        EXPECT_EQ(hex(r.resources[0].data), c.bytes);
    }
}

TEST(RcCompiler, StringTablesGoInBlocksOfSixteen) {
    // A string's block is id / 16 + 1 and its slot is id % 16. Ids 1 and 2 share block 1, although
    // 17, which goes to block 2, stands between them in the script.
    rc::Result r = compile_script("STRINGTABLE\nBEGIN\n 1, \"one\"\n 17 \"x\"\n 2 \"tw\"\nEND\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.resources.size(), 2u);
    EXPECT_EQ(name_of(r.resources[0].name), "#1");
    // Slot 0 is unused and takes a single zero length byte; then come 03 "one" and 02 "tw". Eight
    // bytes print as 23 characters, because the last has no space after it.
    EXPECT_EQ(hex(r.resources[0].data).substr(0, 23), "00 03 6f 6e 65 02 74 77");
    // Sixteen length bytes, one for each slot, plus the characters; no terminators are stored.
    EXPECT_EQ(r.resources[0].data.size(), 16u + 3 + 2);
    EXPECT_EQ(name_of(r.resources[1].name), "#2");
    // 17 % 16 = 1, so an empty slot 0 comes before "x".
    EXPECT_EQ(hex(r.resources[1].data).substr(0, 8), "00 01 78");
}

TEST(RcCompiler, ResLayoutAndGeneratedSource) {
    rc::Result r = compile_script("7 MENU { MENUITEM \"a\", 1 }\nAb MENU { MENUITEM \"b\", 2 }");
    ASSERT_TRUE(r.ok) << r.error;
    rc::Bytes res = rc::write_res(r.resources);
    // An entry is the type (ff and a word), the name (ff and a word, or upper-case text ending in
    // zero), a flags word, a 32-bit data size and the data. Both entries take 3 + 3 + 2 + 4 + 10 =
    // 22 bytes, hence the size of 44 looked for in the generated source.
    EXPECT_EQ(hex(res),
              "ff 04 00 ff 07 00 30 10 0a 00 00 00 00 00 00 00 80 00 01 00 61 00 "
              "ff 04 00 41 42 00 30 10 0a 00 00 00 00 00 00 00 80 00 02 00 62 00");
    std::string cpp = rc::write_cpp(res, "w16_resource", "t.rc");
    EXPECT_NE(cpp.find("const unsigned char w16_resource_data[] = {"), std::string::npos);
    EXPECT_NE(cpp.find("w16_resource_size = 44;"), std::string::npos);
    EXPECT_NE(cpp.find("visibility(\"default\")"), std::string::npos);
    // Make splits names at blanks, so a space inside a file name needs a backslash.
    EXPECT_EQ(rc::write_depfile("o u.cpp", {"a.rc", "b c.h"}),
              "o\\ u.cpp: \\\n  a.rc \\\n  b\\ c.h\n");
}

TEST(RcCompiler, ListsEveryFileItRead) {
    // X is defined in the header and used in more.rc, so macros must carry over from one included
    // file to the next.
    rc::Result r = compile({{"t.rc", "#include \"ids.h\"\n#include \"more.rc\"\n"},
                            {"inc/ids.h", "#define X 1\n"},
                            {"more.rc", "M MENU { MENUITEM \"a\", X }\n"}});
    ASSERT_TRUE(r.ok) << r.error;
    // The comparison covers order and spelling: the script first, then the includes as they are
    // met, with the directory in which they were found.
    EXPECT_EQ(r.files_read, (std::vector<std::string>{"t.rc", "inc/ids.h", "./more.rc"}));
    EXPECT_EQ(r.resources.size(), 1u);  // a .rc included is a script: its statements count
}

}  // namespace
