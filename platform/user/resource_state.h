// The part of the session that this API family keeps: the resources of every loaded module, the
// icon and cursor handles, and the menus.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/text.h"
#include "user/icon.h"
#include "w16/types.h"

namespace w16 {

class Session;

// 16-bit handles of one kind: never 0, never given twice while the object lives, so a stale
// handle finds nothing.
template <class T>
class HandleMap {
  public:
    WORD add(T value) {
        if (objects_.size() >= 0xFFFE) return 0;
        do {
            next_ = static_cast<WORD>(next_ + 1);
        } while (next_ == 0 || objects_.count(next_));
        objects_.emplace(next_, std::move(value));
        return next_;
    }
    T* find(WORD h) {
        auto it = objects_.find(h);
        return it == objects_.end() ? nullptr : &it->second;
    }
    bool erase(WORD h) { return objects_.erase(h) > 0; }
    std::size_t size() const { return objects_.size(); }

  private:
    std::map<WORD, T> objects_;  // nodes stay put: pointers to objects live as long as they do
    WORD next_ = 0;
};

// A type or name of a resource: a number, or a string compared without regard to case.
struct ResourceKey {
    bool is_id = false;
    WORD id = 0;
    std::string name;  // upper case
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    WORD flags = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct ModuleResources {
    std::vector<ResourceEntry> entries;
    // The rule a resource name folds by (kernel/text.h), the session's code page's.
    CodePage code_page{false};
    // The first entry of each numbered type and upper-case name, by the key named_key() makes:
    // the icons of a program are looked up by name at every paint.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> named;
};

struct MenuItem {
    UINT flags = 0;  // MF_ flags as stored: MF_POPUP, MF_CHECKED, MF_GRAYED, MF_SEPARATOR...
    UINT id = 0;     // command id; for a popup item the submenu's handle
    std::string text;
    HMENU popup = NULL;
};

struct Menu {
    bool is_popup = false;  // made by CreatePopupMenu or as a submenu of a template
    std::vector<MenuItem> items;
    std::uintptr_t owner = 0;  // the task that made it (its Task*), 0 for the system
};

struct IconObject {
    IconImage image;
    bool shared = false;  // loaded from a resource: lives until the session ends
};

struct ResourceState {
    explicit ResourceState(Session& session);
    Session& session;

    ModuleResources system;  // the session's own pictures (NULL instance)
    std::map<WORD, ModuleResources> modules;
    std::map<WORD, WORD> instance_module;  // a further instance of a module: its resources

    HandleMap<IconObject> icons;  // HICON and HCURSOR share one table, as in Windows
    std::map<std::pair<const void*, std::size_t>, HICON> shared_icons;
    // The icons and cursors last loaded by name, by the name's address: a program that loads
    // its pictures at every paint finds them again without a search. A hit needs the same
    // instance, address and text; the entries of an instance go when its task ends.
    struct RecentLoad {
        HINSTANCE instance;
        const char* address = nullptr;
        std::string name;
        bool cursor = false;
        HICON icon;
    };
    std::array<RecentLoad, 32> recent_loads;
    HandleMap<Menu> menus;

    std::map<WORD, HMENU> system_menus;        // GetSystemMenu's copies, by window
    bool system_menu_hook = false;             // destroying a window destroys its copy
    struct PopupTracking* tracking = nullptr;  // the popup menu being tracked, if any
};

}  // namespace w16
