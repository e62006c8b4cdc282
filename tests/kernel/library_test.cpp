// LoadLibrary, GetProcAddress and FreeLibrary on shared objects of the drive; IsBadReadPtr and
// IsBadWritePtr and IsBadStringPtr on memory of every kind.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "kernel_fixture.h"
#include "windows.h"

namespace w16::test {
namespace {

namespace fs = std::filesystem;

class LibraryTest : public DriveFixture {
  protected:
    void SetUp() override {
        DriveFixture::SetUp();
        fs::copy_file(TEST_LIBRARY, root_ / "WINDOWS" / "SYSTEM" / "TestLib.dll");
    }
};

using AddProc = int (*)(int, int);
using CountProc = int (*)();

TEST_F(LibraryTest, ALibraryIsFoundBoundAndCounted) {
    HINSTANCE h = LoadLibrary("testlib.dll");  // a bare name is searched for
    ASSERT_GT(static_cast<WORD>(h), 32);
    auto add = reinterpret_cast<AddProc>(GetProcAddress(h, "TestAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(GetProcAddress(h, "NoSuchProc"), nullptr);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);

    // The same file again: the same handle and the same library data.
    HINSTANCE again = LoadLibrary("C:\\windows\\system\\TESTLIB");
    EXPECT_EQ(again, h);
    auto count = reinterpret_cast<CountProc>(GetProcAddress(h, "TestCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(reinterpret_cast<CountProc>(GetProcAddress(again, "TestCount"))(), 2);

    FreeLibrary(h);
    EXPECT_NE(GetProcAddress(h, "TestAdd"), nullptr) << "one use is left";
    FreeLibrary(h);
    EXPECT_EQ(GetProcAddress(h, "TestAdd"), nullptr) << "a freed handle binds nothing";
    FreeLibrary(h);  // and freeing it again does nothing
    HINSTANCE fresh = LoadLibrary("testlib.dll");
    EXPECT_GT(static_cast<WORD>(fresh), 32);
    EXPECT_NE(fresh, h) << "a handle is not given out again at once";
    EXPECT_EQ(GetProcAddress(HINSTANCE(0x1234), "TestAdd"), nullptr);
    EXPECT_EQ(GetProcAddress(HINSTANCE(), "TestAdd"), nullptr);
}

TEST_F(LibraryTest, FailuresGiveWindowsErrorCodes) {
    write_bytes(root_ / "WINDOWS" / "SYSTEM" / "BROKEN.DLL", "MZ this is no library");
    struct Case {
        const char* name;
        WORD code;
    };
    const Case cases[] = {
        {"nosuch.dll", 2},  // (CTL3DV2.DLL is there: the session puts it in at start)
        {"C:\\WINDOWS\\SYSTEM\\NOSUCH.DLL", 2},
        {"C:\\NODIR\\CTL3DV2.DLL", 3},
        {"broken.dll", 11},
        {"D:\\X.DLL", 3},
        {"", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<WORD>(LoadLibrary(c.name)), c.code) << c.name;
    }
    EXPECT_EQ(static_cast<WORD>(LoadLibrary(nullptr)), 2);
    EXPECT_EQ(session_->log_lines().size(), 1u) << "the broken library is told in the log";
}

TEST(PointerTest, IsBadPtrTellsWithoutFaulting) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char* area = static_cast<char*>(
        ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ::mprotect(area + page, page, PROT_READ);
    ::mprotect(area + 2 * page, page, PROT_NONE);
    char stack[64] = {};
    static const char text[] = "constant";
    struct Case {
        const char* name;
        const void* p;
        UINT cb;
        BOOL bad_read, bad_write;
    };
    const Case cases[] = {
        {"stack", stack, sizeof stack, FALSE, FALSE},
        {"constant", text, sizeof text, FALSE, TRUE},
        {"writable page", area, 100, FALSE, FALSE},
        {"read-only page", area + page, 100, FALSE, TRUE},
        {"inaccessible page", area + 2 * page, 1, TRUE, TRUE},
        {"across into read-only", area + page - 8, 16, FALSE, TRUE},
        {"across into inaccessible", area + 2 * page - 8, 16, TRUE, TRUE},
        {"NULL", nullptr, 1, TRUE, TRUE},
        {"no bytes", nullptr, 0, FALSE, FALSE},
        {"64K", area, 0xFFFF, TRUE, TRUE},
        // Under AddressSanitizer this is the sanitizer's own shadow memory: mapped, and a
        // fault for the program's checked reads.
        {"0x7FFFFFFF", reinterpret_cast<const void*>(std::uintptr_t{0x7FFFFFFF}), 4, TRUE, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBadReadPtr(c.p, c.cb), c.bad_read) << c.name;
        EXPECT_EQ(IsBadWritePtr(const_cast<void*>(c.p), c.cb), c.bad_write) << c.name;
    }
    EXPECT_EQ(stack[0], 0);

    // A string is read up to its zero or cchMax bytes, whichever comes first: one page of 'x'
    // before an inaccessible one.
    char* text_page = static_cast<char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(text_page, MAP_FAILED);
    std::memset(text_page, 'x', page);
    ::mprotect(text_page + page, page, PROT_NONE);
    char* last = text_page + page - 8;  // "abc", then 'x' up to the hole
    std::memcpy(last, "abc", 4);
    struct StringCase {
        const char* name;
        const void* p;
        UINT cch;
        BOOL bad;
    };
    const StringCase strings[] = {
        {"ends before the hole", last, 100, FALSE},
        {"cut by cchMax", text_page, 16, FALSE},
        {"no cchMax", nullptr, 0, FALSE},
        {"NULL", nullptr, 1, TRUE},
        {"inaccessible", text_page + page, 1, TRUE},
        {"runs into the hole", text_page + page - 4, 0xFFFF, TRUE},
        {"cut by cchMax before the hole", text_page + page - 4, 4, FALSE},
        {"0x7FFFFFFF", reinterpret_cast<const void*>(std::uintptr_t{0x7FFFFFFF}), 10, TRUE},
    };
    for (const StringCase& c : strings) EXPECT_EQ(IsBadStringPtr(c.p, c.cch), c.bad) << c.name;
    ::munmap(text_page, 2 * page);
    ::munmap(area, 3 * page);
}

}  // namespace
}  // namespace w16::test
