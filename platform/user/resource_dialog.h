// DIALOG templates as Windows 3.1 stores them, read for the dialog manager.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "user/resource_state.h"
#include "w16/types.h"

namespace w16 {

struct DialogItemTemplate {
    INT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    WORD id = 0;
    DWORD style = 0;
    std::string class_name;   // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX", or
                              // the name a template gives
    bool text_is_id = false;  // an ICON control names its icon by number
    WORD text_id = 0;
    std::string text;
    std::vector<std::uint8_t> data;  // creation data, usually none
};

struct DialogTemplate {
    DWORD style = 0;
    INT x = 0, y = 0, cx = 0, cy = 0;
    bool has_menu = false;
    ResourceKey menu;
    std::string class_name;  // empty: the dialog class
    std::string caption;
    WORD point_size = 0;  // with DS_SETFONT
    std::string face_name;
    std::vector<DialogItemTemplate> items;
};

// Reads a template; false when it is malformed (cut short, a string without its end).
bool parse_dialog_template(std::span<const std::uint8_t> bytes, DialogTemplate& out);

}  // namespace w16
