// Dialog templates in the Windows 3.1 binary layout (DLGTEMPLATE, then DLGITEMTEMPLATE per control,
// packed, no alignment), read into values the dialog manager creates windows from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "w16/types.h"

namespace w16 {

struct DialogItemTemplate {
    INT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    WORD id = 0;
    DWORD style = 0;
    std::string class_name;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" or a
                             // registered class's name
    std::string text;        // empty when the text is an ordinal
    std::optional<WORD> text_ordinal;  // an icon's resource number (SS_ICON)
    std::vector<BYTE> extra;           // creation data, passed to WM_CREATE
};

struct DialogTemplate {
    DWORD style = 0;
    INT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string menu;                  // empty: none
    std::optional<WORD> menu_ordinal;
    std::string class_name;  // empty: the dialog class
    std::string caption;
    WORD point_size = 0;  // with DS_SETFONT
    std::string face;
    std::vector<DialogItemTemplate> items;
};

// Reads a template; nullopt when the bytes end early or are malformed (a control count the data
// does not hold, a string without its terminating zero).
std::optional<DialogTemplate> parse_dialog_template(const void* data, size_t size);

// The name of a predefined control class from its template byte (0x80 BUTTON ... 0x85 COMBOBOX);
// null for any other byte.
const char* predefined_class_name(BYTE code);

}  // namespace w16
