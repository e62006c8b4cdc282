// Placeholder until the resource family lands.
#include "user/module_resources.h"

namespace w16 {

bool register_module_resources(Session&, HINSTANCE, const void*, size_t) {
    return true;
}

}  // namespace w16
