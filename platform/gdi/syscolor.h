// System colours: the Windows 3.1 default scheme, changed by WIN.INI [colors] when it says so.
#pragma once

#include <optional>
#include <string_view>

#include "w16/types.h"

namespace w16 {

struct GdiState;

COLORREF sys_color(GdiState& g, int index);

// "R G B" as WIN.INI writes colours; nothing when the text is not three numbers of 0 to 255.
std::optional<COLORREF> parse_rgb(std::string_view text);

}  // namespace w16
