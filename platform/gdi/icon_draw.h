// Drawing an icon picture into a DC: the AND mask, then the XOR colours.
#pragma once

#include "gdi/icon_image.h"
#include "w16/types.h"

namespace w16 {

class Session;

// Draws `image` with its top-left corner at logical (x, y) of `hdc`. False for a bad DC.
bool draw_icon_image(Session& session, HDC hdc, int x, int y, const IconImage& image);

}  // namespace w16
