// The resources compiled into a module, handed over when the module is loaded.
#pragma once

#include <cstddef>

#include "w16/types.h"

namespace w16 {

class Session;

// The module loader calls this once for each loaded module that has resources: `data` is the
// module's "w16_resource_data" symbol and `size` the value of its "w16_resource_size"; both stay
// valid until the session ends. Returns false (and keeps nothing) when the data is malformed.
bool register_module_resources(Session& session, HINSTANCE module, const void* data, size_t size);

}  // namespace w16
