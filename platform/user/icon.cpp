// Placeholder until the resource family lands: no icon handle is known.
#include "user/icon.h"

namespace w16 {

const IconImage* find_icon_image(Session&, HICON) {
    return nullptr;
}

}  // namespace w16
