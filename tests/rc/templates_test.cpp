// The memo program's and the colour setter's dialog templates, typed as their scripts hold them,
// compile to exactly the controls, ids, places and styles the dialogs are built on.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rc_test_util.h"
#include "user/resource_dialog.h"

namespace {

// The scripts' STYLE lines do not name DS_SETFONT. The compiler has to add it because of the FONT
// statement, as the flag says that a point size and face name follow in the template.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The delimiter rc is needed: captions such as "Orvandel's NotePad(New memo)" contain a
// parenthesis followed by a quote, which would end a raw string without one.
const char* const kScript = R"rc(#include <windows.h>
ADDMEMO DIALOG 6, 18, 280, 61
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CAPTION "Orvandel's NotePad(New memo)"
FONT 12, "System"
BEGIN
    LTEXT "Memo", -1, 14, 8, 118, 10
    EDITTEXT 4096, 13, 20, 256, 13, ES_AUTOHSCROLL
    PUSHBUTTON "&OK", IDOK, 2, 45, 40, 14
    PUSHBUTTON "&Cancel", IDCANCEL, 46, 45, 40, 14
END

UPDATAMEMO DIALOG 6, 18, 280, 61
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CAPTION "Orvandel's NotePad(Change/Delete)"
FONT 12, "System"
BEGIN
    LTEXT "Memo", -1, 14, 8, 144, 10
    EDITTEXT 4096, 13, 20, 256, 13, ES_AUTOHSCROLL
    PUSHBUTTON "&OK", IDOK, 2, 45, 40, 14
    PUSHBUTTON "&Cancel", IDCANCEL, 46, 45, 40, 14
    PUSHBUTTON "&Delete", 8192, 90, 45, 40, 14
END

FONTCOLOR DIALOG 6, 14, 201, 92
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
CAPTION "Text color change for VORNALIS"
FONT 12, "System"
BEGIN
    DEFPUSHBUTTON "&OK", IDOK, 17, 74, 40, 14
    PUSHBUTTON "&Update", 130, 81, 74, 40, 14
    PUSHBUTTON "&Cancel", IDCANCEL, 148, 74, 40, 14
    SCROLLBAR 100, 22, 20, 48, 8, SBS_HORZ | WS_GROUP | WS_TABSTOP
    SCROLLBAR 101, 22, 29, 48, 8, SBS_HORZ | WS_GROUP | WS_TABSTOP
    SCROLLBAR 102, 22, 38, 48, 8, SBS_HORZ | WS_TABSTOP
    LTEXT "", 120, 9, 59, 86, 10
    GROUPBOX "Sample", -1, 6, 50, 92, 20
    CTEXT "R", 170, 11, 20, 10, 8
    CTEXT "G", 171, 11, 29, 10, 8
    CTEXT "B", 172, 11, 38, 10, 8
    LTEXT "255", 116, 61, 10, 20, 8
    RTEXT "", 110, 72, 21, 20, 8
    RTEXT "", 111, 72, 29, 20, 8
    RTEXT "", 112, 72, 37, 20, 8
    GROUPBOX "Font", -1, 6, 1, 92, 48
    CTEXT "0", 202, 13, 10, 20, 8
    SCROLLBAR 103, 121, 20, 48, 8, SBS_HORZ | WS_GROUP | WS_TABSTOP
    SCROLLBAR 104, 121, 29, 48, 8, SBS_HORZ | WS_GROUP | WS_TABSTOP
    SCROLLBAR 105, 121, 38, 48, 8, SBS_HORZ | WS_TABSTOP
    CTEXT "R", 173, 110, 20, 10, 8
    CTEXT "G", 174, 110, 29, 10, 8
    CTEXT "B", 175, 110, 38, 10, 8
    LTEXT "255", 209, 160, 10, 20, 8
    RTEXT "", 113, 171, 20, 20, 8
    RTEXT "", 114, 171, 29, 20, 8
    RTEXT "", 115, 171, 37, 20, 8
    GROUPBOX "Back", -1, 105, 1, 92, 69
    CTEXT "0", 214, 112, 10, 20, 8
    CONTROL "&Transparence", 160, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 109, 55, 80, 10
END
)rc";

// One expected control. The script writes class, id and text in various statement forms, and this
// is the common form they have to come down to.
struct Ctl {
    const char* cls;
    int id;
    const char* text;
    int x, y, cx, cy;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
};

// PUSHBUTTON lines in the script give no style, so both flags are the statement's defaults.
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
// Rows stand in the script's order, since check compares by index. IDOK and IDCANCEL appear as
// their values 1 and 2. The script asks for ES_AUTOHSCROLL only; border and tab stop come from
// EDITTEXT itself.
const Ctl kAddMemo[] = {
    {"STATIC", -1, "Memo", 14, 8, 118, 10, WS_GROUP | SS_LEFT},
    {"EDIT", 4096, "", 13, 20, 256, 13, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"BUTTON", 1, "&OK", 2, 45, 40, 14, kPush},
    {"BUTTON", 2, "&Cancel", 46, 45, 40, 14, kPush},
};
// Differs from kAddMemo in the wider label, 144 against 118, and in the added button 8192.
const Ctl kUpdataMemo[] = {
    {"STATIC", -1, "Memo", 14, 8, 144, 10, WS_GROUP | SS_LEFT},
    {"EDIT", 4096, "", 13, 20, 256, 13, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"BUTTON", 1, "&OK", 2, 45, 40, 14, kPush},
    {"BUTTON", 2, "&Cancel", 46, 45, 40, 14, kPush},
    {"BUTTON", 8192, "&Delete", 90, 45, 40, 14, kPush},
};
// Here the group and tab stop flags are written in the script, not added by the statement. The
// third bar of each set, 102 and 105, has no WS_GROUP there, so those rows spell out their style.
constexpr DWORD kBar = WS_GROUP | WS_TABSTOP | SBS_HORZ;
// LTEXT, CTEXT and RTEXT differ only in alignment, and WS_GROUP comes with the statement.
constexpr DWORD kL = WS_GROUP | SS_LEFT, kC = WS_GROUP | SS_CENTER, kR = WS_GROUP | SS_RIGHT;
// A GROUPBOX gets BS_GROUPBOX and no tab stop. The last row comes from a generic CONTROL
// statement, whose class "Button" is expected as "BUTTON" like that of the other buttons.
const Ctl kFontColor[] = {
    {"BUTTON", 1, "&OK", 17, 74, 40, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"BUTTON", 130, "&Update", 81, 74, 40, 14, kPush},
    {"BUTTON", 2, "&Cancel", 148, 74, 40, 14, kPush},
    {"SCROLLBAR", 100, "", 22, 20, 48, 8, kBar},
    {"SCROLLBAR", 101, "", 22, 29, 48, 8, kBar},
    {"SCROLLBAR", 102, "", 22, 38, 48, 8, WS_TABSTOP | SBS_HORZ},
    {"STATIC", 120, "", 9, 59, 86, 10, kL},
    {"BUTTON", -1, "Sample", 6, 50, 92, 20, BS_GROUPBOX},
    {"STATIC", 170, "R", 11, 20, 10, 8, kC},
    {"STATIC", 171, "G", 11, 29, 10, 8, kC},
    {"STATIC", 172, "B", 11, 38, 10, 8, kC},
    {"STATIC", 116, "255", 61, 10, 20, 8, kL},
    {"STATIC", 110, "", 72, 21, 20, 8, kR},
    {"STATIC", 111, "", 72, 29, 20, 8, kR},
    {"STATIC", 112, "", 72, 37, 20, 8, kR},
    {"BUTTON", -1, "Font", 6, 1, 92, 48, BS_GROUPBOX},
    {"STATIC", 202, "0", 13, 10, 20, 8, kC},
    {"SCROLLBAR", 103, "", 121, 20, 48, 8, kBar},
    {"SCROLLBAR", 104, "", 121, 29, 48, 8, kBar},
    {"SCROLLBAR", 105, "", 121, 38, 48, 8, WS_TABSTOP | SBS_HORZ},
    {"STATIC", 173, "R", 110, 20, 10, 8, kC},
    {"STATIC", 174, "G", 110, 29, 10, 8, kC},
    {"STATIC", 175, "B", 110, 38, 10, 8, kC},
    {"STATIC", 209, "255", 160, 10, 20, 8, kL},
    {"STATIC", 113, "", 171, 20, 20, 8, kR},
    {"STATIC", 114, "", 171, 29, 20, 8, kR},
    {"STATIC", 115, "", 171, 37, 20, 8, kR},
    {"BUTTON", -1, "Back", 105, 1, 92, 69, BS_GROUPBOX},
    {"STATIC", 214, "0", 112, 10, 20, 8, kC},
    {"BUTTON", 160, "&Transparence", 109, 55, 80, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
};

// The span does not own its rows. It points at the arrays above, which live as long as the
// program.
struct Expected {
    const char* name;
    const char* caption;
    int x, y, cx, cy;
    std::span<const Ctl> controls;
};

// Finds the dialog by name in the compiled result, parses its bytes with the session's own
// template parser and compares the outcome, so compiler and parser are tested against each other.
void check(const rc::Result& r, const Expected& e) {
    SCOPED_TRACE(e.name);
    const rc::Resource* res = nullptr;
    for (const rc::Resource& x : r.resources) {
        // Type 5 is the dialog resource type. The name has to match exactly, in the upper case the
        // scripts use.
        if (x.type == rc::NameOrId::of(std::uint16_t{5}) && x.name.name == e.name) res = &x;
    }
    // A fatal failure leaves check only, so the remaining dialogs are still compared.
    ASSERT_NE(res, nullptr);
    w16::DialogTemplate t;
    ASSERT_TRUE(w16::parse_dialog_template(res->data, t));
    EXPECT_EQ(t.style, kDialogStyle);
    EXPECT_EQ(t.caption, e.caption);
    EXPECT_EQ((std::array<int, 4>{t.x, t.y, t.cx, t.cy}),
              (std::array<int, 4>{e.x, e.y, e.cx, e.cy}));
    // The scripts have no MENU or CLASS statement, so the template must show neither.
    EXPECT_FALSE(t.has_menu);
    EXPECT_EQ(t.class_name, "");
    EXPECT_EQ(t.point_size, 12);
    EXPECT_EQ(t.face_name, "System");
    // Fatal, because the loop below indexes both lists with one counter.
    ASSERT_EQ(t.items.size(), e.controls.size());
    for (std::size_t i = 0; i < e.controls.size(); ++i) {
        const Ctl& c = e.controls[i];
        const w16::DialogItemTemplate& it = t.items[i];
        SCOPED_TRACE("control " + std::to_string(i) + " " + c.text);
        EXPECT_EQ(it.class_name, c.cls);
        // Labels and group boxes have id -1. The cast to a signed type lets the stored id compare
        // equal to it.
        EXPECT_EQ(static_cast<INT>(it.id), c.id);
        EXPECT_EQ(it.text, c.text);
        EXPECT_EQ((std::array<int, 4>{it.x, it.y, it.cx, it.cy}),
                  (std::array<int, 4>{c.x, c.y, c.cx, c.cy}));
        // The whole word is compared, so a surplus flag fails just as a missing one does. The two
        // flags added here are common to the controls and left out of the tables.
        EXPECT_EQ(it.style, WS_CHILD | WS_VISIBLE | c.style);
        EXPECT_TRUE(it.data.empty());
    }
}

TEST(RcTemplates, TheThreeDialogsCompileExactly) {
    rc::Result r = rc_test::compile_script(kScript);
    ASSERT_TRUE(r.ok) << r.error;
    check(r, {"ADDMEMO", "Orvandel's NotePad(New memo)", 6, 18, 280, 61, kAddMemo});
    check(r, {"UPDATAMEMO", "Orvandel's NotePad(Change/Delete)", 6, 18, 280, 61, kUpdataMemo});
    check(r, {"FONTCOLOR", "Text color change for VORNALIS", 6, 14, 201, 92, kFontColor});
}

TEST(RcTemplates, BrokenTemplatesAreRejected) {
    rc::Result r = rc_test::compile_script(kScript);
    ASSERT_TRUE(r.ok) << r.error;
    const rc::Bytes& full = r.resources[0].data;
    w16::DialogTemplate t;
    // Tries each shorter length, from 0 bytes to one less than the whole, so the template is cut
    // inside each of its fields in turn. The full length is left out because it is valid.
    for (std::size_t n = 0; n < full.size(); ++n) {
        // The braces make a view of the first n bytes without copying, and the message gives the
        // length at which a cut template was accepted.
        EXPECT_FALSE(w16::parse_dialog_template({full.data(), n}, t)) << n;
    }
}

// The programs' own scripts, every one of them, once they are in the tree.
TEST(RcTemplates, TheProgramsScriptsCompile) {
    struct Program {
        const char* dir;
        const char* header_dir;
    };
    const Program programs[] = {{"/memo/resources", "/memo"}, {"/setter/resources", "/setter"}};
    int found = 0;
    for (const Program& p : programs) {
        std::filesystem::path dir = std::string(W16_SOURCE_DIR) + p.dir;
        // With an error code, the directory iterator of a missing folder is simply empty instead
        // of throwing. The loop then does nothing, and found stays 0 for the skip at the end.
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
            if (f.path().extension() != ".rc") continue;
            ++found;
            rc::DiskFiles files;
            rc::Options options;
            // A program's headers lie one level above its scripts, so both folders are given,
            // along with the one for the memo pictures.
            options.include_dirs = {W16_SOURCE_DIR + std::string(p.header_dir), dir.string(),
                                    W16_MEMO_PICTURES_DIR};
            options.system_dirs.push_back(W16_PLATFORM_INCLUDE);
            rc::Result r = rc::compile(files, f.path().string(), options);
            EXPECT_TRUE(r.ok) << r.error;
        }
    }
    // Skips only if neither folder had a script. One script found is enough for the test to count
    // as run.
    if (!found) GTEST_SKIP() << "the programs' scripts are not in the tree yet";
}

}  // namespace
