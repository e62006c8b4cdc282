// Tells cheaply whether anything changed in a directory since a moment: each watched directory
// has a generation that grows with every change the host reports in it (inotify). A profile cache
// looks at the disk again only when its directory's generation moved, so that reading a key does
// not cost a file status call each time. Where the host gives no watch, callers check every time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace w16 {

class DirectoryWatch {
  public:
    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // A watch of a directory (the same one for the same directory), or -1 when there is none.
    int watch(const std::filesystem::path& dir);
    // The directory's generation now; nullopt when the watch is gone or was never there.
    std::optional<std::uint64_t> generation(int wd);

  private:
    void drain();

    int fd_ = -1;
    bool tried_ = false;
    std::unordered_map<int, std::uint64_t> generations_;
    std::uint64_t overflows_ = 0;  // lost events count as a change everywhere
};

}  // namespace w16
