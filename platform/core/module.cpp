// Modules: program files (shared objects named like their DOS files) loaded into the session.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

namespace {
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The file of a module named without a directory: "VORNALIS", "vornalis.exe", matched without
// regard to case in each program directory in turn.
std::filesystem::path find_program(const TaskTable& table, const std::string& name) {
    std::string want = upper(name);
    // A name without a dot gets the default extension: "vornalis" becomes "VORNALIS" and then
    // "VORNALIS.EXE", while "vornalis.exe" only changes case.
    if (want.find('.') == std::string::npos) want += ".EXE";
    for (auto& dir : table.program_dirs) {
        std::error_code ec;
        // The error_code forms keep an unreadable directory from throwing: its loop ends and the
        // search goes on with the next directory.
        for (auto it = std::filesystem::directory_iterator(dir, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (upper(it->path().filename().string()) == want && it->is_regular_file(ec)) {
                return it->path();
            }
        }
    }
    return {};
}
}  // namespace

// Returns the module already in the table or loads a new one, which the table owns. The error
// value counts only when the result is null: 2 when no file is found, 11 when the file does not
// load or has no WinMain. It is set to 2 at the start and still holds that after a success.
Module* load_module(Session& session, const std::string& name_or_path, WORD* error) {
    TaskTable& table = session.tasks();
    *error = 2;
    if (name_or_path.empty()) return nullptr;
    std::filesystem::path path;
    std::error_code ec;
    // A slash marks a host path, which is taken as written: no extension is added and no program
    // directory is searched.
    if (name_or_path.find('/') != std::string::npos) {
        path = name_or_path;
        if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    } else {
        path = find_program(table, name_or_path);
        if (path.empty()) return nullptr;
    }
    // Different spellings of one file, or links to it, are reduced to one path, so the comparison
    // below finds the loaded module instead of making a second one.
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    if (!ec) path = canonical;
    for (auto& m : table.modules) {
        if (m->path == path) return m.get();
    }
    // RTLD_LOCAL: every program exports WinMain, and each must find its own.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        session.log("cannot load " + path.string() + ": " + (why ? why : "?"));
        *error = 11;
        return nullptr;
    }
    auto entry = reinterpret_cast<WinMainProc>(dlsym(library, "WinMain"));
    if (!entry) {
        session.log(path.string() + " is not a program: it has no WinMain");
        dlclose(library);
        *error = 11;
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    module->name = upper(path.filename().string());
    module->path = path;
    module->library = library;
    module->entry = entry;
    // Only the presence of the symbol counts; its value is never read.
    module->once_per_drive = dlsym(library, "w16_once_per_drive") != nullptr;
    WORD n = table.next_instance++;
    module->handle = HINSTANCE(n);
    // Taken before the move below empties the unique_ptr. The Module itself stays at its address
    // when the vector grows.
    Module* m = module.get();
    table.modules.push_back(std::move(module));
    const void* data = dlsym(library, "w16_resource_data");
    const void* size = dlsym(library, "w16_resource_size");
    auto resources = session.families().module_resources;
    if (data && size && resources) {
        // Malformed resources do not undo the load: the module is already in the table and is
        // returned all the same.
        if (!resources(session, m->handle, data, *static_cast<const unsigned long*>(size))) {
            session.log("the resources of " + m->name + " are malformed; it runs without them");
        }
    }
    return m;
}

// Accepts a module's handle or a task's instance handle and gives the module's handle in both
// cases, null for anything else.
HINSTANCE module_of(Session& session, HINSTANCE handle) {
    if (!handle) return HINSTANCE();
    for (auto& m : session.tasks().modules) {
        if (m->handle == handle) return handle;
    }
    if (Task* t = task_of_instance(session, handle)) return t->module->handle;
    return HINSTANCE();
}

void* module_symbol(Session& session, HINSTANCE handle, const char* symbol) {
    HINSTANCE m = module_of(session, handle);
    for (auto& mod : session.tasks().modules) {
        if (mod->handle == m) return dlsym(mod->library, symbol);
    }
    return nullptr;
}

// Unmaps the program code, so every entry point and every pointer from module_symbol is dead
// afterwards. The tasks' threads must have finished before this runs.
void unload_modules(Session& session) {
    for (auto& m : session.tasks().modules) {
        if (m->library) dlclose(m->library);
        m->library = nullptr;
    }
    session.tasks().modules.clear();
}

}  // namespace w16
