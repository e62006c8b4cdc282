// The menu model: menus as lists of items, submenus by handle, built by the program or from a
// MENU template.
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "user/menu_model.h"
#include "user/resource_lookup.h"
#include "w16/constants.h"
#include "w16/menu.h"

namespace w16 {

namespace {

// The item flags a menu keeps; the rest of what InsertMenu takes says where and how to insert.
constexpr UINT kKeptFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK |
                            MF_MENUBREAK | MF_SEPARATOR | MF_HELP;
// Ends the walk down submenus in find_item and destroy. A program can insert a menu into itself,
// since make_item checks only that the submenu's handle exists.
constexpr int kMaxDepth = 32;

// Where an item was found: a null menu means nowhere. The index holds only until that menu's list
// changes.
struct Found {
    Menu* menu = nullptr;
    std::size_t index = 0;
};

// An item by position, or by command anywhere in the menu and its submenus (depth first, as
// Windows searches); a popup item also answers to its submenu's handle.
Found find_item(Session& s, Menu* menu, UINT item, UINT flags, int depth = 0) {
    if (!menu || depth > kMaxDepth) return {};
    // A position counts in this one menu; submenus are not entered.
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size()) return {};
        return {menu, item};
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        if (it.flags & MF_POPUP) {
            // The submenu is searched before the popup item itself and before the items after it.
            // With a popup holding command 5, followed by a plain item 5, the one in the submenu
            // is found.
            Found f = find_item(s, find_menu(s, it.popup), item, flags, depth + 1);
            if (f.menu) return f;
            if (static_cast<WORD>(it.popup) == item) return {menu, i};
        } else if (it.id == item && !(it.flags & MF_SEPARATOR)) {
            // Separators never match a command, so only a position reaches them.
            return {menu, i};
        }
    }
    return {};
}

// The item that InsertMenu, AppendMenu and ModifyMenu describe; false when it cannot be made.
bool make_item(Session& s, UINT flags, UINT id, LPCSTR text, MenuItem& out) {
    if (flags & (MF_BITMAP | MF_OWNERDRAW)) return false;  // only text items are drawn here
    MenuItem item;
    item.flags = flags & kKeptFlags;
    if (flags & MF_SEPARATOR) {
        // A separator opens nothing and carries no check mark; the id and text passed in are
        // ignored.
        item.flags &= ~(MF_POPUP | MF_CHECKED);
        out = item;
        return true;
    }
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument is the submenu's handle, which must name an existing menu.
        item.popup = HMENU(id);
        if (!find_menu(s, item.popup)) return false;
        item.id = id;
    } else {
        item.id = id;
    }
    if (text) item.text = text;
    out = std::move(item);
    return true;
}

// Sets s even when the menu is not found, and to null outside a session, so callers use s only
// after a non-null result.
Menu* menu_of(Entry& entry, HMENU h, Session*& s) {
    s = entry ? &entry.session() : nullptr;
    return s ? find_menu(*s, h) : nullptr;
}

HMENU create(bool popup) {
    Entry entry;
    if (!entry) return NULL;
    ResourceState& rs = entry.session().resources();
    Menu m;
    m.is_popup = popup;
    m.owner = reinterpret_cast<std::uintptr_t>(current_task());
    return HMENU(rs.menus.add(std::move(m)));
}

void destroy(Session& s, HMENU h, int depth) {
    Menu* m = find_menu(s, h);
    if (!m || depth > kMaxDepth) return;
    // The items are moved out because erasing the menu ends the object m points to, and the
    // submenus are still to be destroyed. A submenu already gone stops at the null check above.
    std::vector<MenuItem> items = std::move(m->items);
    s.resources().menus.erase(static_cast<WORD>(h));  // first, so a menu inside itself ends here
    for (const MenuItem& it : items) {
        if (it.flags & MF_POPUP) destroy(s, it.popup, depth + 1);
    }
}

// Low byte first: the bytes 34 12 give 0x1234. Callers check beforehand that two bytes remain.
std::uint16_t rd16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads the items of one level up to the one marked MF_END.
bool read_items(Session& s, const std::uint8_t* data, std::size_t size, std::size_t& at, HMENU into,
                int depth) {
    // The top level is depth 0. Nesting past 16 fails the whole load, not just the deep branch.
    if (depth > 16) return false;
    for (;;) {
        // `at` never passes size, because every step forward is checked first; otherwise this
        // unsigned difference would wrap.
        if (size - at < 2) return false;
        std::uint16_t flags = rd16(data + at);
        at += 2;
        std::uint16_t id = 0;
        // Popup items have no id word; their text follows the flags directly. A plain item 00 00
        // 05 00 4F 4B 00 reads as flags 0, id 5 and text "OK", seven bytes in all.
        if (!(flags & MF_POPUP)) {
            if (size - at < 2) return false;
            id = rd16(data + at);
            at += 2;
        }
        // The search is bounded by the data left, so a text without its closing zero fails the
        // load, as does one with no bytes left.
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) return false;
        std::string text(reinterpret_cast<const char*>(data + at),
                         static_cast<const std::uint8_t*>(end) - (data + at));
        at += text.size() + 1;
        MenuItem item;
        // MF_END is not among the kept flags, so the end test below uses the raw flags.
        item.flags = flags & kKeptFlags;
        item.text = std::move(text);
        item.id = id;
        if (flags & MF_POPUP) {
            HMENU sub = create(true);
            if (!sub) return false;
            item.popup = sub;
            item.id = static_cast<WORD>(sub);
            // The submenu is linked to its parent before its items are read, so when reading
            // fails, destroying the top menu reaches it too. The parent is looked up by handle
            // each time, so no Menu pointer is held across create(), which adds to the same table.
            find_menu(s, into)->items.push_back(item);
            if (!read_items(s, data, size, at, sub, depth + 1)) return false;
        } else {
            // An empty item without a command is how a template writes a separator.
            if (id == 0 && item.text.empty()) item.flags |= MF_SEPARATOR;
            if (item.flags & MF_SEPARATOR) item.flags &= ~MF_CHECKED;
            find_menu(s, into)->items.push_back(item);
        }
        // Tested after the submenu has been read: MF_END on a popup item closes the level the item
        // stands in, while its submenu ends at an MF_END of its own.
        if (flags & MF_END) return true;
    }
}

}  // namespace

Menu* find_menu(Session& session, HMENU menu) {
    return session.resources().menus.find(static_cast<WORD>(menu));
}

HMENU load_menu_template(Session& s, const std::uint8_t* data, std::size_t size) {
    // Header: a version (0) and the offset of the first item after the header.
    if (!data || size < 4 || rd16(data) != 0) return NULL;
    // The offset counts from the end of the four header bytes: 0 puts the first item at byte 4,
    // and 2 puts it at byte 6.
    std::size_t at = 4 + rd16(data + 2);
    if (at >= size) return NULL;
    HMENU menu = create(false);
    if (!menu) return NULL;
    // A template that breaks off midway leaves no half-built menu: the top one goes, with the
    // submenus linked so far.
    if (!read_items(s, data, size, at, menu, 0)) {
        destroy(s, menu, 0);
        return NULL;
    }
    return menu;
}

}  // namespace w16

using w16::find_menu;
using w16::Menu;
using w16::MenuItem;
using w16::Session;

HMENU CreateMenu() {
    return w16::create(false);
}

HMENU CreatePopupMenu() {
    return w16::create(true);
}

// Takes the submenus along, but does not touch an item elsewhere that opens this menu.
BOOL DestroyMenu(HMENU menu) {
    w16::Entry entry;
    Session* s;
    if (!w16::menu_of(entry, menu, s)) return FALSE;
    w16::destroy(*s, menu, 0);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return FALSE;
    MenuItem item;
    // The item is made before its place is looked up, so a refused item leaves the menu unchanged.
    if (!w16::make_item(*s, flags, id, text, item)) return FALSE;
    if (flags & MF_BYPOSITION) {
        // A position past the end (-1 included) appends, as Windows does.
        std::size_t at = position < m->items.size() ? position : m->items.size();
        m->items.insert(m->items.begin() + static_cast<long>(at), std::move(item));
        return TRUE;
    }
    // By command, the new item goes in front of the one found, in whichever submenu that is. An
    // unknown command fails and does not append.
    w16::Found f = w16::find_item(*s, m, position, flags);
    if (!f.menu) return FALSE;
    f.menu->items.insert(f.menu->items.begin() + static_cast<long>(f.index), std::move(item));
    return TRUE;
}

// 0xFFFF lies past the end, so InsertMenu cuts it to the item count: in a menu of three items the
// new one gets index 3.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text) {
    return InsertMenu(menu, 0xFFFF, (flags & ~MF_BYCOMMAND) | MF_BYPOSITION, id, text);
}

// Replaces the whole item, so a check mark or grayed state not repeated in flags is lost.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return FALSE;
    w16::Found f = w16::find_item(*s, m, position, flags);
    if (!f.menu) return FALSE;
    MenuItem item;
    if (!w16::make_item(*s, flags, id, text, item)) return FALSE;
    MenuItem& old = f.menu->items[f.index];
    // The submenu an item no longer opens is destroyed with the old item.
    HMENU gone = (old.flags & MF_POPUP) && old.popup != item.popup ? old.popup : HMENU(NULL);
    // The item is overwritten before the old submenu is destroyed, since with menus nested in a
    // loop destroy could remove the very menu `old` lies in.
    old = std::move(item);
    if (gone) w16::destroy(*s, gone, 0);
    return TRUE;
}

namespace {

BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy_popup) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return FALSE;
    w16::Found f = w16::find_item(*s, m, position, flags);
    if (!f.menu) return FALSE;
    // A copy, because the popup handle is needed after the item is erased.
    MenuItem item = f.menu->items[f.index];
    f.menu->items.erase(f.menu->items.begin() + static_cast<long>(f.index));
    if (destroy_popup && (item.flags & MF_POPUP)) w16::destroy(*s, item.popup, 0);
    return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return remove_item(menu, position, flags, true);
}

// The submenu stays in the session's table, so its handle can be inserted again or given to
// DestroyMenu.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return remove_item(menu, position, flags, false);
}

// Here flags says both how to find the item and its new state. The result is the old MF_CHECKED
// bit, not 1, or -1 when there is no such item.
BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return -1;
    w16::Found f = w16::find_item(*s, m, item, flags);
    if (!f.menu) return -1;
    UINT& st = f.menu->items[f.index].flags;
    BOOL previous = static_cast<BOOL>(st & MF_CHECKED);
    st = static_cast<UINT>((st & ~MF_CHECKED) | (flags & MF_CHECKED));
    return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return -1;
    w16::Found f = w16::find_item(*s, m, item, flags);
    if (!f.menu) return -1;
    UINT& st = f.menu->items[f.index].flags;
    BOOL previous = static_cast<BOOL>(st & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so passing neither enables the item. Flags 0x0009 (grayed,
    // checked) set to MF_DISABLED become 0x000A, and the call returns 1.
    st = static_cast<UINT>((st & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED)));
    return previous;
}

HMENU GetSubMenu(HMENU menu, INT position) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return NULL;
    const MenuItem& it = m->items[position];
    // A submenu destroyed on its own leaves its handle in the item; that counts as no submenu.
    if (!(it.flags & MF_POPUP) || !find_menu(*s, it.popup)) return NULL;
    return it.popup;
}

// An empty menu gives 0, an unknown one -1.
INT GetMenuItemCount(HMENU menu) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    return m ? static_cast<INT>(m->items.size()) : INT(-1);
}

UINT GetMenuItemID(HMENU menu, INT position) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return 0xFFFF;
    const MenuItem& it = m->items[position];
    // Popup items give the same 0xFFFF as a bad position.
    if (it.flags & MF_POPUP) return 0xFFFF;
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return 0xFFFF;
    w16::Found f = w16::find_item(*s, m, item, flags);
    if (!f.menu) return 0xFFFF;
    const MenuItem& it = f.menu->items[f.index];
    if (it.flags & MF_POPUP) {
        // A popup item: its flags in the low byte, the number of items of its submenu above.
        Menu* sub = find_menu(*s, it.popup);
        UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
        // A plain popup with three items gives 0x0310. The count is kept to eight bits, so 256
        // items read as 0.
        return static_cast<UINT>(((count & 0xFF) << 8) | (it.flags & 0xFF));
    }
    return it.flags;
}

INT GetMenuString(HMENU menu, UINT item, LPSTR buffer, INT buffer_size, UINT flags) {
    w16::Entry entry;
    Session* s;
    Menu* m = w16::menu_of(entry, menu, s);
    if (!m) return 0;
    w16::Found f = w16::find_item(*s, m, item, flags);
    if (!f.menu || !buffer || buffer_size <= 0) return 0;
    const std::string& text = f.menu->items[f.index].text;
    // One byte is kept for the closing zero: "Open" into a buffer of 4 gives "Ope" and returns 3.
    // The size was checked to be positive above, or the subtraction would turn into a huge count.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(buffer_size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<INT>(n);
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    w16::Entry entry;
    if (!entry) return NULL;
    Session* s = &entry.session();
    const w16::ResourceEntry* e = w16::find_resource(*s, instance, 4 /* RT_MENU */, name);
    if (!e) return NULL;
    // Each call builds a new menu with its own handle. The texts are copied, so the menu does not
    // need the resource data afterwards.
    return w16::load_menu_template(*s, e->data, e->size);
}

HMENU LoadMenuIndirect(const void* menu_template) {
    w16::Entry entry;
    if (!entry || !menu_template) return NULL;
    Session* s = &entry.session();
    // The caller gives no length, so 0xFFFF is only an upper limit; a complete template ends at
    // its top level's MF_END.
    return w16::load_menu_template(*s, static_cast<const std::uint8_t*>(menu_template), 0xFFFF);
}
