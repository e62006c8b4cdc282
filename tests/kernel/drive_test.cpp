// The C: drive: DOS paths to host paths, the Windows directory, OpenFile's existence test.
#include <cstring>

#include "kernel/drive_hold.h"
#include "kernel_fixture.h"
#include "windows.h"

namespace w16::test {
namespace {

namespace fs = std::filesystem;

// Resolution is purely textual: no session or directory is needed, and names keep the caller's
// case while the drive letter comes out in upper case.
TEST(DosPathTest, FullPathsAreNormalisedAndStayOnTheDrive) {
    struct Case {
        const char* path;
        const char* base;
        // Holds nullopt where the path must be refused: another drive, an empty path, or a colon
        // that isn't part of the drive prefix.
        std::optional<std::string> full;
    };
    // A ".." at the root is dropped instead of climbing further. From C:\WINDOWS, the first of
    // three removes WINDOWS and the other two do nothing, so ..\..\..\etc\passwd gives
    // C:\etc\passwd. A drive letter without a backslash starts from the root and not from the
    // base: C:NAME with base C:\WINDOWS is C:\NAME.
    const Case cases[] = {
        {"C:\\WINDOWS\\MEMO.INI", "C:\\", "C:\\WINDOWS\\MEMO.INI"},
        {"c:/windows/memo.ini", "C:\\", "C:\\windows\\memo.ini"},
        {"\\WINDOWS\\\\SYSTEM\\", "C:\\", "C:\\WINDOWS\\SYSTEM"},
        {"MEMO.INI", "C:\\WINDOWS", "C:\\WINDOWS\\MEMO.INI"},
        {"sub\\x.ini", "C:\\WINDOWS", "C:\\WINDOWS\\sub\\x.ini"},
        {".\\A\\.\\B", "C:\\", "C:\\A\\B"},
        {"A\\..\\B", "C:\\", "C:\\B"},
        {"..\\..\\..\\etc\\passwd", "C:\\WINDOWS", "C:\\etc\\passwd"},
        {"C:\\..\\..", "C:\\", "C:\\"},
        {"C:NAME", "C:\\WINDOWS", "C:\\NAME"},
        {"C:", "C:\\WINDOWS", "C:\\"},
        {"D:\\X", "C:\\", std::nullopt},
        {"", "C:\\", std::nullopt},
        {"\\A:B", "C:\\", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos_full_path(c.path, c.base), c.full) << c.path;
    }
}

// The hold of a drive for a program: one holder at a time, named to the others, given up on
// release and whenever its holder goes; every program is held on its own.
TEST(DriveHoldTest, OneHolderAtATimeNamedToTheOthers) {
    // The process id in the name keeps test runs going on at the same time from sharing holds.
    fs::path root = fs::temp_directory_path() / ("w16-hold-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::string holder;
    // Kept behind a pointer so that it can be destroyed halfway through the test while the second
    // object lives on.
    auto first = std::make_unique<DriveHolds>();
    DriveHolds second;
    using R = DriveHolds::Result;
    EXPECT_EQ(first->take(root, "VORNALIS.EXE", "a", &holder), R::held);
    EXPECT_EQ(first->take(root, "VORNALIS.EXE", "a", &holder), R::held) << "held already";
    EXPECT_EQ(second.take(root, "VORNALIS.EXE", "b", &holder), R::held_by_other);
    EXPECT_EQ(holder, "a");
    EXPECT_EQ(second.take(root, "OTHER.EXE", "b", &holder), R::held);
    first->release("VORNALIS.EXE");
    EXPECT_EQ(second.take(root, "VORNALIS.EXE", "b", &holder), R::held);
    // Releasing one program gave up that program alone; the second object still has OTHER.EXE from
    // its earlier take.
    EXPECT_EQ(first->take(root, "OTHER.EXE", "a", &holder), R::held_by_other);
    EXPECT_EQ(holder, "b");
    second.release("OTHER.EXE");
    EXPECT_EQ(first->take(root, "OTHER.EXE", "a", &holder), R::held);
    first.reset();  // the holder goes without a release
    DriveHolds third;
    // The first object was the last to hold OTHER.EXE, so this succeeds only if its destruction
    // gave the hold up.
    EXPECT_EQ(third.take(root, "OTHER.EXE", "c", &holder), R::held);
    // With no directory to hold in, the answer is a third result, distinct from both success and
    // another holder.
    EXPECT_EQ(third.take(root / "missing", "X.EXE", "c", &holder), R::unheld);
    fs::remove_all(root);
}

class DriveTest : public DriveFixture {};

TEST_F(DriveTest, HostPathsAreFoundWithoutRegardToCaseInsideTheRoot) {
    // This call has to come first: it makes WINDOWS and SYSTEM under the root, which the
    // \windows\system case below relies on.
    auto first = host_path(*session_, "C:\\");
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::is_directory(root_ / "WINDOWS" / "SYSTEM")) << "made on first use";
    fs::create_directories(root_ / "Data" / "Sub");
    write_bytes(root_ / "Data" / "Sub" / "File.Txt", "x");
    struct Case {
        const char* dos;
        fs::path host;
    };
    // Components that exist take the host's spelling, and the rest keep the caller's. So
    // \Data\SUB\New.txt becomes Data/Sub/New.txt, though New.txt doesn't exist, and NEWDIR needs
    // no directory either. Climbing above the root stays at the root, as the etc case shows.
    const Case cases[] = {
        {"C:\\DATA\\SUB\\FILE.TXT", root_ / "Data" / "Sub" / "File.Txt"},
        {"c:/data/sub/file.txt", root_ / "Data" / "Sub" / "File.Txt"},
        {"\\Data\\SUB\\New.txt", root_ / "Data" / "Sub" / "New.txt"},
        {"\\NEWDIR\\New.txt", root_ / "NEWDIR" / "New.txt"},
        {"\\windows\\system", root_ / "WINDOWS" / "SYSTEM"},
        {"\\..\\..\\DATA\\..\\..\\etc", root_ / "etc"},
        {"C:\\", root_},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_path(*session_, c.dos), c.host) << c.dos;
    }
    EXPECT_FALSE(host_path(*session_, "A:\\X"));
}

TEST_F(DriveTest, AnExistingWindowsDirectoryIsUsedWhateverItsCase) {
    // The directory is swapped between two sessions, so the new one starts with only the
    // mixed-case Windows on disk.
    end_session();
    fs::remove_all(root_ / "WINDOWS");
    fs::create_directories(root_ / "Windows" / "System");
    start_session();
    EXPECT_EQ(host_path(*session_, "C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL"),
              root_ / "Windows" / "System" / "CTL3DV2.DLL");
    // Making WINDOWS beside the existing Windows would leave two directories that DOS names can't
    // tell apart.
    EXPECT_FALSE(fs::exists(root_ / "WINDOWS"));
}

TEST(DriveRootTest, DefaultsUnderTheDataHome) {
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied because setenv and unsetenv may invalidate what getenv returned. After
    // this the old pointers serve only to tell whether a variable was set.
    std::string saved = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    SessionOptions o;
    o.log_to_stderr = false;
    Session s(o);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(drive_root(s), fs::path("/data/home/w16/drive_c"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/someone", 1);
    // The same session now gives another root, so drive_root must read the environment on each
    // call and not remember its first answer.
    EXPECT_EQ(drive_root(s), fs::path("/home/someone/.local/share/w16/drive_c"));
    if (old_xdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(DriveTest, GetWindowsDirectoryFollowsWindowsResultRules) {
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    std::memset(buf, 'x', sizeof buf);
    // 11 is the smallest size that works: 10 characters and the terminating zero. On success the
    // result leaves the zero out; when the buffer is too short it counts it, so a size of 10
    // yields 11.
    EXPECT_EQ(GetWindowsDirectory(buf, 11), 10);
    // Too short: nothing is copied and the result is the size needed.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetWindowsDirectory(buf, 10), 11);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(GetWindowsDirectory(nullptr, 0), 11);
    EXPECT_EQ(GetSystemDirectory(buf, sizeof buf), 17);
    EXPECT_STREQ(buf, "C:\\WINDOWS\\SYSTEM");
}

TEST_F(DriveTest, OpenFileTellsWhetherAFileExists) {
    write_bytes(root_ / "WINDOWS" / "SYSTEM" / "ctl3dv2.dll", "lib");
    struct Case {
        const char* name;
        bool exists;
        const char* path;
        UINT error;
    };
    // The error tells how far the lookup got: 2 when the directory exists but the file doesn't, 3
    // when the directory or drive is missing, 5 when the name is a directory. The reported path is
    // in upper case whatever the host's spelling, and for a bare name that was found it is the
    // place where the search found it.
    const Case cases[] = {
        {"C:\\WINDOWS\\system\\ctl3dv2.dll", true, "C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL", 0},
        {"C:\\WINDOWS\\SYSTEM\\CTL3D.DLL", false, "C:\\WINDOWS\\SYSTEM\\CTL3D.DLL", 2},
        {"C:\\system\\ctl3dv2.dll", false, "C:\\SYSTEM\\CTL3DV2.DLL", 3},
        {"ctl3dv2.dll", true, "C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL", 0},  // searched for
        {"ctl3d.dll", false, "C:\\CTL3D.DLL", 2},
        {"C:\\WINDOWS", false, "C:\\WINDOWS", 5},
        {"D:\\X", false, "", 3},
    };
    for (const Case& c : cases) {
        OFSTRUCT of;
        // Filling the structure with junk shows that the call sets the error, path and size
        // itself, on failure as well as on success.
        std::memset(&of, 0x55, sizeof of);
        HFILE h = OpenFile(c.name, &of, OF_EXIST);
        EXPECT_EQ(h != HFILE_ERROR, c.exists) << c.name;
        if (c.exists) {
            // A file that exists must give a positive handle; merely differing from HFILE_ERROR
            // isn't enough.
            EXPECT_GT(h, 0) << c.name;
        }
        EXPECT_EQ(of.nErrCode, c.error) << c.name;
        EXPECT_STREQ(of.szPathName, c.path) << c.name;
        EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    }
    EXPECT_EQ(OpenFile("x", nullptr, OF_EXIST), HFILE_ERROR);
}

}  // namespace
}  // namespace w16::test
