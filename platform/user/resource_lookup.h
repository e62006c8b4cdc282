// Finding the resources of a module, for the families that load them (icons, menus, dialogs,
// strings).
#pragma once

#include <cstdint>
#include <span>

#include "user/resource_state.h"
#include "w16/types.h"

namespace w16 {

// A name as the API takes it: MAKEINTRESOURCE(n), "#n", or a string matched without regard to
// case.
ResourceKey resource_key(LPCSTR name);
ResourceKey resource_key(WORD id);

// The resources of an instance (or of its module); the session's own for NULL; null if none.
const ModuleResources* module_resources(Session& session, HINSTANCE instance);
const ResourceEntry* find_resource(const ModuleResources& module, const ResourceKey& type,
                                   const ResourceKey& name);
const ResourceEntry* find_resource(const ModuleResources& module, WORD type, LPCSTR name);
const ResourceEntry* find_resource(Session& session, HINSTANCE instance, WORD type, LPCSTR name);

// The raw DIALOG template of an instance's module by name; empty when there is none.
std::span<const std::uint8_t> find_dialog_template(Session& session, HINSTANCE instance,
                                                   LPCSTR name);

// Makes the resources of `module` those of `instance` too (a further instance of a program).
void alias_module_instance(Session& session, HINSTANCE instance, HINSTANCE module);

// Parses a whole .RES image, names folded by `code_page`; false (and `out` untouched) when it is
// malformed.
bool parse_res(const void* data, std::size_t size, ModuleResources& out,
               CodePage code_page = CodePage{false});

}  // namespace w16
