// Strings of a module's string tables.
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "user/resource_lookup.h"
#include "w16/resource.h"

INT LoadString(HINSTANCE instance, UINT id, LPSTR buffer, INT buffer_size) {
    w16::Entry entry;
    if (!entry || !buffer || buffer_size <= 0) return 0;
    w16::Session* s = &entry.session();
    // Block n + 1 holds the strings 16n to 16n + 15, each a length byte and its bytes.
    const w16::ResourceEntry* e =
        w16::find_resource(*s, instance, 6 /* RT_STRING */, MAKEINTRESOURCE((id >> 4) + 1));
    if (!e) return 0;
    std::size_t at = 0;
    for (UINT i = 0; i < (id & 15u); ++i) {
        if (at >= e->size) return 0;
        at += 1 + e->data[at];
    }
    if (at >= e->size) return 0;
    std::size_t len = e->data[at];
    if (len == 0 || len > e->size - at - 1) return 0;
    std::size_t n = std::min(len, static_cast<std::size_t>(buffer_size - 1));
    std::memcpy(buffer, e->data + at + 1, n);
    buffer[n] = 0;
    return static_cast<INT>(n);
}
