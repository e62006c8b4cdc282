// The menu model: items, check marks, insertion by command inside submenus, destruction with
// submenus, and menus loaded from MENU templates.
#include <gtest/gtest.h>

#include "rc_test_util.h"
#include "session_fixture.h"
#include "user/menu_model.h"
#include "user/resource_lookup.h"

namespace {

// SetUp registers the compiled script under this handle, so LoadMenu and find_resource must be
// given the same one.
constexpr HINSTANCE kModule{0x4000};

// The memo program's right-click menu, as its script holds it.
const char* const kPopupMenu = R"rc(
PopUpMenu MENU
BEGIN
    POPUP ""
    BEGIN
        MENUITEM "Add memo...", 4096
        MENUITEM "Display mode", 4097
        MENUITEM "Move", 4098
        MENUITEM "Align/Free", 4099
        MENUITEM "Display only on icon", 4101
        MENUITEM "Exit", 4100
        MENUITEM SEPARATOR
        MENUITEM "Orvandel's NotePad V1.60E", 0
        MENUITEM "credits", 0, GRAYED
    END
END
)rc";

// The flags decide whether item is a command, searched for in submenus too, or a position in m
// itself.
std::string text_of(HMENU m, UINT item, UINT flags) {
    char buf[64];
    GetMenuString(m, item, buf, sizeof buf, flags);
    return buf;
}

class Menus : public SessionTest {
  protected:
    // Compiles the script, writes it out in RES form and registers those bytes, so the tests load
    // menus through the same calls a program uses. A failed ASSERT here keeps the test body from
    // running. The bytes sit in a member, not a local, and so outlast SetUp.
    void SetUp() override {
        rc::Result r = rc_test::compile_script(kPopupMenu);
        ASSERT_TRUE(r.ok) << r.error;
        res_ = rc::write_res(r.resources);
        ASSERT_TRUE(w16::register_module_resources(session(), kModule, res_.data(), res_.size()));
    }
    // Menus still in the session's table. Tests end by expecting 0, which shows that destroying
    // the outer menu took its submenus along.
    std::size_t live_menus() { return session().resources().menus.size(); }
    rc::Bytes res_;
};

TEST_F(Menus, LoadMenuBuildsTheTemplate) {
    HMENU main = LoadMenu(kModule, "PopUpMenu");
    ASSERT_TRUE(main);
    EXPECT_EQ(GetMenuItemCount(main), 1);
    HMENU sub = GetSubMenu(main, 0);
    ASSERT_TRUE(sub);
    EXPECT_EQ(GetMenuItemID(main, 0), 0xFFFFu);  // a popup item has no command
    // For a popup item the high byte holds the submenu's item count and the low byte the flags: 9
    // items give 0x900, plus MF_POPUP.
    EXPECT_EQ(GetMenuState(main, 0, MF_BYPOSITION), (9u << 8) | MF_POPUP);
    ASSERT_EQ(GetMenuItemCount(sub), 9);
    const UINT ids[] = {4096, 4097, 4098, 4099, 4101, 4100, 0, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(GetMenuItemID(sub, i), ids[i]) << i;
    EXPECT_EQ(text_of(sub, 4101, MF_BYCOMMAND), "Display only on icon");
    EXPECT_EQ(text_of(main, 4100, MF_BYCOMMAND), "Exit");  // found inside the submenu
    EXPECT_EQ(GetMenuState(sub, 6, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(sub, 8, MF_BYPOSITION), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(sub, 4096, MF_BYCOMMAND), static_cast<UINT>(MF_ENABLED));
    EXPECT_TRUE(DestroyMenu(main));
    EXPECT_EQ(live_menus(), 0u);
}

TEST_F(Menus, CheckMarksByCommandAndByPosition) {
    HMENU main = LoadMenu(kModule, "PopUpMenu");
    HMENU sub = GetSubMenu(main, 0);
    // The result is the state before the call, so the first check reports unchecked and the second
    // checked. By command, the search goes from main down into sub; by position, only the given
    // menu is indexed.
    EXPECT_EQ(CheckMenuItem(main, 4101, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(sub, 4101, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(main, 4101, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(main, 4101, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(sub, 4, MF_BYPOSITION), static_cast<UINT>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(sub, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(sub, 4096, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(main, 5000, MF_BYCOMMAND | MF_CHECKED), -1);
    // Nine items have positions 0 to 8, so 9 is the first one that fails.
    EXPECT_EQ(CheckMenuItem(sub, 9, MF_BYPOSITION | MF_CHECKED), -1);
    EXPECT_EQ(EnableMenuItem(main, 4097, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(main, 4097, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(main, 1, MF_BYCOMMAND), -1);
    DestroyMenu(main);
}

// The launcher goes in front of "Exit", inside the submenu that holds it.
TEST_F(Menus, InsertBeforeACommandInsideASubmenu) {
    HMENU main = LoadMenu(kModule, "PopUpMenu");
    HMENU launcher = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(launcher, 0, 1, "Editor"));
    ASSERT_TRUE(AppendMenu(launcher, MF_STRING, 2, "Shell"));
    // With MF_POPUP the argument that otherwise holds the command carries the submenu's handle
    // instead.
    ASSERT_TRUE(
        InsertMenu(main, 4100, MF_BYCOMMAND | MF_POPUP, (UINT)(WORD)launcher, "Program launcher"));
    HMENU sub = GetSubMenu(main, 0);
    EXPECT_EQ(GetMenuItemCount(main), 1);
    ASSERT_EQ(GetMenuItemCount(sub), 10);
    // "Exit" was at position 5; the launcher takes that place and pushes it to 6, while 4101 stays
    // at 4.
    EXPECT_EQ(GetSubMenu(sub, 5), launcher);
    EXPECT_EQ(text_of(sub, 5, MF_BYPOSITION), "Program launcher");
    EXPECT_EQ(GetMenuItemID(sub, 4), 4101u);
    EXPECT_EQ(GetMenuItemID(sub, 6), 4100u);
    // Commands of the launcher are found through both menus.
    EXPECT_EQ(CheckMenuItem(main, 2, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(launcher, 1, MF_BYPOSITION), static_cast<UINT>(MF_CHECKED));
    // An unknown command is an error, unlike a position past the end, which appends. A popup
    // handle that names no menu is refused as well.
    EXPECT_FALSE(InsertMenu(main, 4242, MF_BYCOMMAND, 7, "nowhere"));
    EXPECT_FALSE(InsertMenu(main, 4100, MF_BYCOMMAND | MF_POPUP, 0x7777, "stale submenu"));
    // By position: past the end appends.
    EXPECT_TRUE(InsertMenu(launcher, 0, MF_BYPOSITION, 3, "first"));
    // The launcher holds "first", "Editor" and "Shell" by now, so the separator lands at position
    // 3.
    EXPECT_TRUE(InsertMenu(launcher, 0xFFFF, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    EXPECT_EQ(GetMenuItemID(launcher, 0), 3u);
    EXPECT_EQ(GetMenuState(launcher, 3, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    // Destroying the main menu destroys the launcher inside it.
    EXPECT_TRUE(DestroyMenu(main));
    EXPECT_EQ(GetMenuItemCount(launcher), -1);
    EXPECT_FALSE(DestroyMenu(launcher));
    EXPECT_EQ(live_menus(), 0u);
}

TEST_F(Menus, AMenuInTwoMenusDestroyedTwiceDoesNoHarm) {
    HMENU a = CreatePopupMenu(), b = CreatePopupMenu(), shared = CreatePopupMenu();
    AppendMenu(shared, 0, 1, "x");
    ASSERT_TRUE(AppendMenu(a, MF_POPUP, (UINT)(WORD)shared, "s"));
    ASSERT_TRUE(AppendMenu(b, MF_POPUP, (UINT)(WORD)shared, "s"));
    EXPECT_TRUE(DestroyMenu(a));
    // Destroying a destroyed shared too, though b still has an item for it. Lookups through b must
    // treat that item as having no submenu, and destroying b must cope with it.
    EXPECT_EQ(GetSubMenu(b, 0), HMENU(NULL));  // its submenu is gone
    EXPECT_EQ(CheckMenuItem(b, 1, MF_BYCOMMAND | MF_CHECKED), -1);
    EXPECT_TRUE(DestroyMenu(b));
    EXPECT_FALSE(DestroyMenu(shared));
    // A menu inside itself.
    HMENU self = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(self, MF_POPUP, (UINT)(WORD)self, "me"));
    // Command 99 exists nowhere, so the search has to visit everything and still end, though the
    // menu leads back to itself. DestroyMenu must end too.
    EXPECT_EQ(CheckMenuItem(self, 99, MF_BYCOMMAND), -1);
    EXPECT_TRUE(DestroyMenu(self));
    EXPECT_EQ(live_menus(), 0u);
}

TEST_F(Menus, ModifyDeleteAndRemove) {
    HMENU m = CreatePopupMenu(), sub = CreatePopupMenu(), other = CreatePopupMenu();
    AppendMenu(m, 0, 10, "ten");
    AppendMenu(m, MF_POPUP, (UINT)(WORD)sub, "sub");
    AppendMenu(m, MF_POPUP, (UINT)(WORD)other, "other");
    EXPECT_TRUE(ModifyMenu(m, 10, MF_BYCOMMAND | MF_CHECKED, 11, "eleven"));
    EXPECT_EQ(text_of(m, 11, MF_BYCOMMAND), "eleven");
    EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(ModifyMenu(m, 1, MF_BYPOSITION, 12, "twelve"));  // the submenu it opened goes
    EXPECT_EQ(GetMenuItemCount(sub), -1);
    // Position 2 is "other", after "eleven" and "twelve". RemoveMenu takes out the item but leaves
    // its submenu alive, so the count below is 0 and not -1, and the handle can be appended again.
    EXPECT_TRUE(RemoveMenu(m, 2, MF_BYPOSITION));  // kept
    EXPECT_EQ(GetMenuItemCount(other), 0);
    EXPECT_TRUE(AppendMenu(m, MF_POPUP, (UINT)(WORD)other, "other"));
    EXPECT_TRUE(DeleteMenu(m, 2, MF_BYPOSITION));  // destroyed
    EXPECT_EQ(GetMenuItemCount(other), -1);
    EXPECT_TRUE(DeleteMenu(m, 12, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(m, 12, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(m), 1);
    EXPECT_FALSE(AppendMenu(m, MF_BITMAP, 1, nullptr));  // no pictures in menus here
    EXPECT_FALSE(AppendMenu(m, MF_OWNERDRAW, 1, nullptr));
    DestroyMenu(m);
    EXPECT_EQ(live_menus(), 0u);
}

TEST_F(Menus, BadHandlesGetTheFailureResult) {
    // No menu has this handle. Each call reports failure in its own way: FALSE, -1, 0xFFFF, a null
    // handle or a length of 0.
    const HMENU bad(0x7777);
    char buf[4] = "x";
    EXPECT_FALSE(DestroyMenu(bad));
    EXPECT_FALSE(AppendMenu(bad, 0, 1, "a"));
    EXPECT_FALSE(InsertMenu(bad, 0, MF_BYPOSITION, 1, "a"));
    EXPECT_FALSE(ModifyMenu(bad, 0, MF_BYPOSITION, 1, "a"));
    EXPECT_FALSE(DeleteMenu(bad, 0, MF_BYPOSITION));
    EXPECT_FALSE(RemoveMenu(bad, 0, MF_BYPOSITION));
    EXPECT_EQ(CheckMenuItem(bad, 0, MF_BYPOSITION), -1);
    EXPECT_EQ(EnableMenuItem(bad, 0, MF_BYPOSITION), -1);
    EXPECT_EQ(GetSubMenu(bad, 0), HMENU(NULL));
    EXPECT_EQ(GetMenuItemCount(bad), -1);
    EXPECT_EQ(GetMenuItemID(bad, 0), 0xFFFFu);
    EXPECT_EQ(GetMenuState(bad, 0, MF_BYPOSITION), 0xFFFFu);
    EXPECT_EQ(GetMenuString(bad, 0, buf, sizeof buf, MF_BYPOSITION), 0);
    EXPECT_FALSE(LoadMenuIndirect(nullptr));
}

TEST_F(Menus, MalformedTemplatesLoadNothingAndLeakNothing) {
    const w16::ResourceEntry* e = w16::find_resource(session(), kModule, 4, "POPUPMENU");
    ASSERT_NE(e, nullptr);
    // Cuts the valid template short at every length from 0 to one byte under its full size. Each
    // cut must fail and also give back any menus built before the data ran out.
    for (std::size_t n = 0; n < e->size; ++n) {
        EXPECT_FALSE(w16::load_menu_template(session(), e->data, n)) << n;
        EXPECT_EQ(live_menus(), 0u);
    }
    // Only the leading version word, 1 instead of 0, is wrong; the single item after it is well
    // formed.
    const std::uint8_t bad_version[] = {1, 0, 0, 0, 0x80, 0, 1, 0, 'a', 0};
    EXPECT_FALSE(w16::load_menu_template(session(), bad_version, sizeof bad_version));
    // Popups nested past any sensible depth.
    std::vector<std::uint8_t> deep = {0, 0, 0, 0};
    // Each record is a flags word, MF_POPUP with MF_END, and the text "p"; popups carry no
    // command. The plain item appended after the loop ends the innermost menu, so the template is
    // complete and only its 40 levels can get it refused.
    for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {0x90, 0, 'p', 0});
    deep.insert(deep.end(), {0x80, 0, 1, 0, 'a', 0});
    EXPECT_FALSE(w16::load_menu_template(session(), deep.data(), deep.size()));
    EXPECT_EQ(live_menus(), 0u);
}

}  // namespace
