// The menus LoadProfile builds, their release across reloads, and the first-run font branch.
#include "store_fixture.h"

#include <algorithm>

#include "user/module_resources.h"

extern "C" const unsigned char w16_resource_data[];
extern "C" const unsigned long w16_resource_size;

namespace store_test {
namespace {

// The program's own resources, compiled from memo/resources/popupmenu.rc into this test.
const HINSTANCE kInstance = HINSTANCE(0x0F00);

class Menus : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(w16::register_module_resources(*session_, kInstance, w16_resource_data,
                                                   w16_resource_size));
        hInst = kInstance;
    }

    static std::string Text(HMENU menu, INT pos) {
        char buf[64] = {};
        GetMenuString(menu, (UINT)pos, buf, sizeof buf, MF_BYPOSITION);
        return buf;
    }

    // The ids of a menu's items, -1 for a popup item.
    static std::vector<int> Ids(HMENU menu) {
        std::vector<int> ids;
        for (INT i = 0; i < GetMenuItemCount(menu); i++) {
            UINT id = GetMenuItemID(menu, i);
            ids.push_back(id == (UINT)-1 ? -1 : (int)id);
        }
        return ids;
    }

    static bool IsLive(HMENU menu) { return GetMenuItemCount(menu) >= 0; }

    static bool Checked(UINT id) {
        return (GetMenuState(MainPopupMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }

    // Launcher entries under every other number while they fit, so that they close up.
    void WriteLauncher(int entries, int dsp_time = 0) {
        std::string ini = std::string(kFace) + "[MemoText]\r\nDspTime=" + std::to_string(dsp_time) +
                          "\r\n[AddCmd]\r\n";
        for (int k = 0; k < entries; k++) {
            std::string n = std::to_string(entries <= LAUNCH_MAX / 2 ? 2 * k + 1 : k);
            ini += "CmdLine" + n + "=prog" + std::to_string(k) + "\r\nCmdName" + n + "=Program " +
                   std::to_string(k) + "\r\n";
        }
        WriteIni(ini);
    }

    // The first submenu as the resource has it, with "Program launcher" before "Exit" when
    // there is a launcher menu.
    void ExpectMainMenu(int entries) {
        ASSERT_TRUE(MainPopupMenu);
        HMENU sub = GetSubMenu(MainPopupMenu, 0);
        ASSERT_TRUE(sub);
        std::vector<int> ids = {IDM_ADDMEMO, IDM_DSPMODE, IDM_MOVE, IDM_ALIGN, IDM_DSPTIME};
        if (entries > 0) ids.push_back(-1);
        ids.insert(ids.end(), {IDM_EXIT, 0, IDM_INFO, IDM_INFO});
        EXPECT_EQ(Ids(sub), ids);
        if (entries > 0) {
            EXPECT_EQ(Text(sub, 5), "Program launcher");
            EXPECT_EQ(GetSubMenu(sub, 5), LauncherMenu);
            ASSERT_TRUE(LauncherMenu);
            std::vector<int> launcher;
            for (int k = 0; k < entries; k++) launcher.push_back(k + 1);
            EXPECT_EQ(Ids(LauncherMenu), launcher);
            for (int k = 0; k < entries; k++)
                EXPECT_EQ(Text(LauncherMenu, k), "Program " + std::to_string(k));
        } else {
            EXPECT_FALSE(LauncherMenu);
        }
        EXPECT_EQ(Text(sub, 0), "Add memo...");
        EXPECT_EQ(Text(sub, entries > 0 ? 6 : 5), "Exit");
    }
};

TEST_F(Menus, LauncherInsertedBeforeExitAndCheckMarkFromDspTime) {
    const struct {
        int entries, dsp_time;
        bool checked;
    } cases[] = {{2, 1, true}, {0, 2, false}, {20, 0, false}, {1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.entries << " entries, DspTime " << c.dsp_time);
        WriteLauncher(c.entries, c.dsp_time);
        LoadProfile();
        ExpectMainMenu(c.entries);
        EXPECT_EQ(Checked(IDM_DSPTIME), c.checked);
        EXPECT_FALSE(Checked(IDM_EXIT));
    }
}

// Every reload releases both previous menus exactly once: the old handles are dead, the new
// ones live and whole, whichever way the launcher comes and goes. Run under AddressSanitizer
// this also shows that no menu is used after its release.
TEST_F(Menus, ReloadsReleaseEachMenuOnce) {
    const int sequence[] = {3, 3, 0, 0, 2, 0, 5, 1};
    std::vector<HMENU> old;  // every menu of the previous load
    for (int entries : sequence) {
        SCOPED_TRACE(::testing::Message() << entries << " entries");
        WriteLauncher(entries);
        LoadProfile();
        ExpectMainMenu(entries);
        // A handle may come back for a new menu once its old menu is gone; any other old
        // handle must be dead.
        std::vector<HMENU> now = {MainPopupMenu, GetSubMenu(MainPopupMenu, 0), LauncherMenu};
        for (HMENU h : old) {
            if (std::find(now.begin(), now.end(), h) == now.end()) {
                EXPECT_FALSE(IsLive(h)) << (WORD)h;
            }
        }
        old = now;
    }
    ReleaseProfileMenus();
    EXPECT_FALSE(MainPopupMenu);
    EXPECT_FALSE(LauncherMenu);
    for (HMENU h : old) EXPECT_FALSE(IsLive(h)) << (WORD)h;
}

TEST_F(Menus, WithoutTheMenuResourceTheLauncherMenuStandsAlone) {
    WriteLauncher(2);
    hInst = NULL;  // no module to load "PopUpMenu" from
    LoadProfile();
    EXPECT_FALSE(MainPopupMenu);
    ASSERT_TRUE(LauncherMenu);
    EXPECT_EQ(Ids(LauncherMenu), (std::vector<int>{1, 2}));
    HMENU alone = LauncherMenu;

    hInst = kInstance;
    LoadProfile();
    EXPECT_FALSE(IsLive(alone) && alone != LauncherMenu);
    ExpectMainMenu(2);

    hInst = NULL;
    WriteLauncher(0);
    LoadProfile();
    EXPECT_FALSE(MainPopupMenu);
    EXPECT_FALSE(LauncherMenu);
}

// ---------------------------------------------------------------------------------------------
// The first run: no face name in the profile.

using FirstRun = StoreTest;

TEXTMETRIC DesktopMetrics(char* face) {
    TEXTMETRIC tm = {};
    HDC hdc = GetDC(GetDesktopWindow());
    EXPECT_TRUE(hdc);
    GetTextFace(hdc, LF_FACESIZE, face);
    GetTextMetrics(hdc, &tm);
    ReleaseDC(GetDesktopWindow(), hdc);
    return tm;
}

TEST_F(FirstRun, DescribesTheDesktopFontOnceAndReadsItBack) {
    char face[LF_FACESIZE] = {};
    TEXTMETRIC tm = DesktopMetrics(face);
    ASSERT_NE(face[0], 0);
    ASSERT_GT(tm.tmHeight, 0);

    WriteIni("[MemoText]\r\nMemo0=a\r\n");
    LoadProfile();
    EXPECT_EQ(Keys("Environ"),
              (std::vector<std::string>{"lfHeight", "lfWidth", "lfEscapement", "lfOrientation",
                                        "lfWeight", "lfItalic", "lfUnderline", "lfStrikeOut",
                                        "lfCharSet", "lfOutPrecision", "lfClipPrecision",
                                        "lfQuality", "lfPitchAndFamily", "lfFaceName"}));
    EXPECT_EQ(Value("Environ", "lfHeight"), std::to_string(tm.tmHeight));
    EXPECT_EQ(Value("Environ", "lfWidth"), "0");
    EXPECT_EQ(Value("Environ", "lfWeight"), std::to_string(tm.tmWeight));
    EXPECT_EQ(Value("Environ", "lfItalic"), std::to_string(tm.tmItalic));
    EXPECT_EQ(Value("Environ", "lfCharSet"), std::to_string(tm.tmCharSet));
    EXPECT_EQ(Value("Environ", "lfPitchAndFamily"), "0");
    EXPECT_EQ(Value("Environ", "lfFaceName"), face);

    // In memory the description is complete but for the face, so no memo font is made now.
    const LOGFONT& lf = DisplaySettings.MemoLogFont;
    EXPECT_EQ(lf.lfFaceName[0], 0);
    EXPECT_EQ(lf.lfHeight, tm.tmHeight);
    EXPECT_EQ(lf.lfWeight, tm.tmWeight);
    EXPECT_EQ(lf.lfCharSet, tm.tmCharSet);
    EXPECT_EQ(lf.lfPitchAndFamily, 0);

    // The next start takes the stored description, and writes nothing.
    std::string before = IniBytes();
    EndSession();
    StartSession();
    LoadProfile();
    EXPECT_STREQ(DisplaySettings.MemoLogFont.lfFaceName, face);
    EXPECT_EQ(DisplaySettings.MemoLogFont.lfHeight, tm.tmHeight);
    EXPECT_EQ(DisplaySettings.MemoLogFont.lfPitchAndFamily, 0);
    EXPECT_EQ(IniBytes(), before);
}

TEST_F(FirstRun, MissingFieldsOfAStoredFontTakeTheDesktopFontsValues) {
    char face[LF_FACESIZE] = {};
    TEXTMETRIC tm = DesktopMetrics(face);
    WriteIni(
        "[Environ]\r\nlfFaceName=Some Face That Is Longer Than Thirty-One Bytes\r\n"
        "lfWidth=7\r\nlfItalic=257\r\nlfEscapement=-900\r\n");
    LoadProfile();
    const LOGFONT& lf = DisplaySettings.MemoLogFont;
    EXPECT_STREQ(lf.lfFaceName, "Some Face That Is Longer Than T");
    EXPECT_EQ(lf.lfHeight, tm.tmHeight);
    EXPECT_EQ(lf.lfWidth, 7);
    EXPECT_EQ(lf.lfEscapement, -900);
    EXPECT_EQ(lf.lfWeight, tm.tmWeight);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, tm.tmUnderlined);
    EXPECT_EQ(lf.lfCharSet, tm.tmCharSet);
    EXPECT_EQ(lf.lfPitchAndFamily, tm.tmPitchAndFamily);
    EXPECT_EQ(Keys("Environ").size(), 4u);  // nothing written
}

}  // namespace
}  // namespace store_test
