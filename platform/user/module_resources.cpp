// The resources compiled into each module, indexed when the module is loaded, and the session's
// own pictures.
#include "user/module_resources.h"

#include <cctype>
#include <cstring>

#include "kernel/text.h"
#include "gdi/state.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/resource_lookup.h"
#include "user/resource_state.h"

extern "C" {
// The session's own cursors and icons, compiled into the platform from their picture sources.
extern const unsigned char w16_system_resource_data[];
extern const unsigned long w16_system_resource_size;
}

namespace w16 {

namespace {

// A number and a name never match, so id 5 differs from the name "5". Names are compared byte by
// byte, so both sides must already be folded to upper case.
bool same(const ResourceKey& a, const ResourceKey& b) {
    return a.is_id == b.is_id && (a.is_id ? a.id == b.id : a.name == b.name);
}

// A type or name field: 0xFF and a WORD, or a zero-terminated string.
bool read_key(const std::uint8_t* p, std::size_t size, std::size_t& at, ResourceKey& key,
              CodePage code_page) {
    if (at >= size) return false;
    if (p[at] == 0xFF) {
        // An id takes three bytes, marker included. The bytes FF 05 00 give id 5, low byte first.
        if (size - at < 3) return false;
        key.is_id = true;
        key.id = static_cast<WORD>(p[at + 1] | (p[at + 2] << 8));
        at += 3;
        return true;
    }
    // The search is limited to the bytes that are left, so a string without its zero is refused
    // and not read past the end.
    const void* end = std::memchr(p + at, 0, size - at);
    if (!end || end == p + at) return false;  // no terminator, or an empty name
    std::size_t len = static_cast<const std::uint8_t*>(end) - (p + at);
    key.is_id = false;
    // Folded once here, so that lookups can compare plain bytes.
    key.name = fold_upper(std::string_view(reinterpret_cast<const char*>(p + at), len), code_page);
    at += len + 1;
    return true;
}

}  // namespace

// Works on a local copy and moves it to `out` only at the end, so a failure leaves `out` as it
// was. The entries point into `data`, which must outlive them. Size 0 is valid and gives an empty
// set.
bool parse_res(const void* data, std::size_t size, ModuleResources& out, CodePage code_page) {
    if (!data && size) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    ModuleResources m;
    m.code_page = code_page;
    std::size_t at = 0;
    while (at < size) {
        ResourceEntry e;
        if (!read_key(p, size, at, e.type, code_page) || !read_key(p, size, at, e.name, code_page))
            return false;
        // The fixed part after the two keys: two bytes of flags, then four bytes of length, low
        // byte first.
        if (size - at < 6) return false;
        e.flags = static_cast<WORD>(p[at] | (p[at + 1] << 8));
        std::uint32_t len = p[at + 2] | (p[at + 3] << 8) | (p[at + 4] << 16) |
                            (static_cast<std::uint32_t>(p[at + 5]) << 24);
        at += 6;
        // Compared with what is left instead of adding to `at`, so a huge length cannot overflow.
        // With size 100 and `at` 90, a length of 11 is refused.
        if (len > size - at) return false;
        e.data = p + at;
        e.size = len;
        at += len;
        m.entries.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < m.entries.size(); ++i) {
        const ResourceEntry& e = m.entries[i];
        // Only entries with a numeric type and a text name are indexed; the others are found by
        // the linear search in find_resource. The index holds positions, which stay right when the
        // vector is moved.
        if (e.type.is_id && !e.name.is_id) {
            std::string key(2, '\0');
            // Two type bytes, low first, then the folded name: type 5 with the name "ABOUT" makes
            // a key of seven bytes. find_resource has to build the same layout.
            key[0] = static_cast<char>(e.type.id & 0xFF);
            key[1] = static_cast<char>(e.type.id >> 8);
            m.named.emplace(key + e.name.name, i);  // the first of equal names stays
        }
    }
    out = std::move(m);
    return true;
}

ResourceState::ResourceState(Session& s) : session(s) {
    // Damaged data is not fatal: `system` stays empty and the session goes on.
    if (!parse_res(w16_system_resource_data, w16_system_resource_size, system, CodePage::of(s)))
        s.log("the session's own pictures are damaged; system icons and cursors are missing");
    // An instance handle may be given again after its task has ended, to another program; and
    // a session that starts programs all day keeps nothing of the ended ones.
    s.tasks().end_hooks.push_back([](Session& session, Task& task) {
        for (auto& r : session.resources().recent_loads) {
            if (r.instance == task.instance) r = {};
        }
        session.resources().instance_module.erase(static_cast<WORD>(task.instance));
    });
}

// A null module is refused because a null instance stands for the session's own pictures in
// module_resources. Registering the same module again replaces its earlier resources.
bool register_module_resources(Session& session, HINSTANCE module, const void* data, size_t size) {
    ModuleResources m;
    if (!module || !parse_res(data, size, m, CodePage::of(session))) {
        session.log("module " + std::to_string(static_cast<WORD>(module)) +
                    ": its resources are malformed and were not loaded");
        return false;
    }
    session.resources().modules[static_cast<WORD>(module)] = std::move(m);
    return true;
}

void alias_module_instance(Session& session, HINSTANCE instance, HINSTANCE module) {
    session.resources().instance_module[static_cast<WORD>(instance)] = static_cast<WORD>(module);
}

ResourceKey resource_key(WORD id) {
    return {true, id, {}};
}

// Takes the three ways to write a resource name: a number in the pointer itself, "#123" for id
// 123, or text, which is folded. "#", "#12a" and "#70000" are not valid numbers and stay names.
ResourceKey resource_key(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return resource_key(static_cast<WORD>(std::uintptr_t(name)));
    if (name[0] == '#') {
        unsigned long v = 0;
        bool digits = name[1] != 0;
        for (const char* c = name + 1; *c; ++c) {
            // Once `v` has passed 65535 the flag drops for good, so later wrapping of `v` cannot
            // matter. "#65536" goes over only with its last digit and is caught by the test after
            // the loop.
            if (!std::isdigit(static_cast<unsigned char>(*c)) || v > 0xFFFF) digits = false;
            v = v * 10 + static_cast<unsigned long>(*c - '0');
        }
        if (digits && v <= 0xFFFF) return resource_key(static_cast<WORD>(v));
    }
    return {false, 0, fold_upper(name, CodePage{false})};
}

// Tries an alias first, then the handle as a module, then the module of the task with that
// instance. Returns null when none of them has registered resources; a null instance gives the
// session's own.
const ModuleResources* module_resources(Session& session, HINSTANCE instance) {
    ResourceState& rs = session.resources();
    if (!instance) return &rs.system;
    WORD key = static_cast<WORD>(instance);
    auto alias = rs.instance_module.find(key);
    if (alias != rs.instance_module.end()) key = alias->second;
    auto it = rs.modules.find(key);
    if (it != rs.modules.end()) return &it->second;
    // A task's instance handle: the resources of its module.
    WORD module = static_cast<WORD>(module_of(session, instance));
    it = module ? rs.modules.find(module) : rs.modules.end();
    return it == rs.modules.end() ? nullptr : &it->second;
}

// Goes through the entries in file order and works for every mix of ids and names. The first match
// wins, as it does in the name index.
const ResourceEntry* find_resource(const ModuleResources& module, const ResourceKey& type,
                                   const ResourceKey& name) {
    for (const ResourceEntry& e : module.entries) {
        if (same(e.type, type) && same(e.name, name)) return &e;
    }
    return nullptr;
}

const ResourceEntry* find_resource(const ModuleResources& module, WORD type, LPCSTR name) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name) || name[0] == '#') {
        ResourceKey id = resource_key(name);
        // A name such as "#abc" does not turn into an id and goes on to the name index below.
        if (id.is_id) return find_resource(module, resource_key(type), id);
    }
    // A name: its key (the type, then the folded name) made on the stack when it is short,
    // looked up in the module's index.
    const size_t n = std::strlen(name);
    // Room for the two type bytes and 256 characters of name; a name of 257 or more uses the
    // string instead.
    char small[258];
    std::string large;
    char* key = small;
    if (n > 256) {
        large.resize(n + 2);
        key = large.data();
    }
    key[0] = static_cast<char>(type & 0xFF);
    key[1] = static_cast<char>(type >> 8);
    size_t at = 2;
    // Must fold with the code page the module was parsed with, or the key would miss the stored
    // one. The key's length of n + 2 relies on one output byte for each input byte.
    fold_upper_each(std::string_view(name, n), module.code_page, [&](char c) { key[at++] = c; });
    auto it = module.named.find(std::string_view(key, n + 2));
    return it == module.named.end() ? nullptr : &module.entries[it->second];
}

const ResourceEntry* find_resource(Session& session, HINSTANCE instance, WORD type, LPCSTR name) {
    if (!name) return nullptr;
    const ModuleResources* m = module_resources(session, instance);
    return m ? find_resource(*m, type, name) : nullptr;
}

// The span points into the module's own data and copies nothing. An empty span means that no such
// template was found.
std::span<const std::uint8_t> find_dialog_template(Session& session, HINSTANCE instance,
                                                   LPCSTR name) {
    const ResourceEntry* e = find_resource(session, instance, 5 /* RT_DIALOG */, name);
    if (!e) return {};
    return {e->data, e->size};
}

}  // namespace w16
