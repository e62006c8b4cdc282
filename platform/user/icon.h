// Icon and cursor handles and their pictures.
#pragma once

#include "gdi/icon_image.h"
#include "w16/types.h"

namespace w16 {

class Session;

// The picture of a live icon or cursor handle; null for a stale or wrong handle.
const IconImage* find_icon_image(Session& session, HICON icon);

}  // namespace w16
