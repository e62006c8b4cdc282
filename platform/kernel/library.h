// Libraries bound at run time (LoadLibrary): host shared objects found through the drive mapping.
// Each loaded file has one handle and a use count, as in Windows; the shared object itself stays
// open until the session ends, because procedures the library handed out (window procedures of
// the classes it registered, say) may still be called after the last FreeLibrary.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "w16/types.h"

namespace w16 {

struct LibraryTable {
    struct Library {
        std::filesystem::path path;
        void* dl = nullptr;
        int uses = 0;
    };

    LibraryTable() = default;
    ~LibraryTable();
    LibraryTable(const LibraryTable&) = delete;
    LibraryTable& operator=(const LibraryTable&) = delete;

    std::mutex mutex;
    std::map<WORD, Library> by_handle;              // loaded libraries with uses > 0
    std::map<std::filesystem::path, void*> opened;  // every shared object opened, by host path
    WORD next = kFirstHandle;

    // Library handles come from a range of their own, above those of the session's tasks.
    static constexpr WORD kFirstHandle = 0xC000;
};

}  // namespace w16
