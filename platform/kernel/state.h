// The part of the session that this API family keeps.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/code_page.h"
#include "kernel/dir_watch.h"
#include "kernel/drive_hold.h"
#include "kernel/library.h"

namespace w16 {

class Session;
class ProfileCache;  // kernel/profile.h

struct KernelState {
    explicit KernelState(Session& session);
    ~KernelState();  // writes every pending profile change
    KernelState(const KernelState&) = delete;
    KernelState& operator=(const KernelState&) = delete;

    Session& session;

    // The code page of every text the programs hand over (kernel/codepage.cpp).
    std::unique_ptr<AnsiCodePage> code_page;

    // The C: drive (kernel/drive.cpp).
    std::mutex drive_mutex;
    bool drive_ready = false;
    bool drive_error_logged = false;

    // One cache per profile file, by its full DOS path in upper case (kernel/profile.cpp).
    bool flush_profiles();
    std::recursive_mutex profile_mutex;
    std::map<std::string, std::unique_ptr<ProfileCache>> profiles;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The caches by the names as the programs spell them.
    std::unordered_map<std::string, ProfileCache*, NameHash, std::equal_to<>> profile_names;
    std::string last_profile_name;  // the name of the last call's cache, as it was spelled
    ProfileCache* last_profile = nullptr;
    DirectoryWatch profile_watch;

    // Libraries bound with LoadLibrary (kernel/library.cpp).
    LibraryTable libraries;

    // The drive held for the programs that run once per drive (kernel/drive_hold.h).
    DriveHolds drive_holds;
};

}  // namespace w16
