// The menus behind HMENU, for the families that show them (popup menus, window menus).
#pragma once

#include <cstddef>

#include "user/resource_state.h"

namespace w16 {

// The live menu of a handle, or null.
Menu* find_menu(Session& session, HMENU menu);

// Builds a menu from a MENU template (header, then the items); NULL when it is malformed.
// `size` bounds the reading; LoadMenuIndirect, which knows no size, passes the largest.
HMENU load_menu_template(Session& session, const std::uint8_t* data, std::size_t size);

}  // namespace w16
