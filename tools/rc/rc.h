// The resource compiler: reads a resource script (and the headers and pictures it names) and
// produces the resources in the 16-bit .RES layout.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rc {

using Bytes = std::vector<std::uint8_t>;

// A resource type or name: a number (stored as 0xFF + WORD) or an upper-case string.
struct NameOrId {
    bool is_id = false;
    std::uint16_t id = 0;
    std::string name;

    static NameOrId of(std::uint16_t v) { return {true, v, {}}; }
    static NameOrId of(std::string s) { return {false, 0, std::move(s)}; }
    friend bool operator==(const NameOrId&, const NameOrId&) = default;
};

struct Resource {
    NameOrId type;
    NameOrId name;
    std::uint16_t flags = 0;
    Bytes data;
};

// Resource type numbers and memory flags of the 16-bit format.
enum : std::uint16_t {
    kRtCursor = 1,
    kRtBitmap = 2,
    kRtIcon = 3,
    kRtMenu = 4,
    kRtDialog = 5,
    kRtString = 6,
    kRtGroupCursor = 12,
    kRtGroupIcon = 14,
};
enum : std::uint16_t {
    kMoveable = 0x0010,
    kPure = 0x0020,
    kPreload = 0x0040,
    kDiscardable = 0x1000,
};

// Where the compiler reads files: the real file system, or a table of texts in tests.
class FileSource {
  public:
    virtual ~FileSource() = default;
    virtual std::optional<std::string> read(const std::string& path) = 0;
};

class DiskFiles : public FileSource {
  public:
    std::optional<std::string> read(const std::string& path) override;
};

class MemoryFiles : public FileSource {
  public:
    std::map<std::string, std::string> files;
    std::optional<std::string> read(const std::string& path) override;
};

struct Options {
    std::vector<std::string> include_dirs;  // searched in order after the including file's own
    std::vector<std::string> system_dirs;   // searched last (the platform's windows.h)
};

struct Result {
    bool ok = false;
    std::string error;  // "file:line: message" when !ok
    std::vector<Resource> resources;
    std::vector<std::string> files_read;  // every file opened, the script first
};

Result compile(FileSource& files, const std::string& script, const Options& options);

// The resources one after another in the .RES layout.
Bytes write_res(const std::vector<Resource>& resources);
// A C++ source defining `<prefix>_data` and `<prefix>_size` with default visibility.
std::string write_cpp(const Bytes& res, const std::string& prefix, const std::string& from);
// A Makefile rule "target: dep dep ...".
std::string write_depfile(const std::string& target, const std::vector<std::string>& deps);

}  // namespace rc
