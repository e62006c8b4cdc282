// The profile functions in a session: reading rules, writes and their flush, sharing the file
// with other writers, broken files and failing disks, crashes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "kernel/profile.h"
#include "kernel/profile_file.h"
#include "kernel_fixture.h"
#include "core/tasks.h"
#include "windows.h"

// Runs the profile calls against real files: the tests put bytes on disk, call the Windows-style
// functions and compare the returned buffers and the files' exact bytes. A written value is seen
// by reads at once but stays in the session until a flush, so the tests of writing flush before
// they look at the disk. A flush is a call with three null arguments and a file name, a call of
// flush_pending_profiles, or the end of the session. The last two tests run separate writer
// processes through spawn_writer, which passes them this process's environment, and then parse
// what those left on disk.
extern char** environ;

namespace w16::test {
namespace {

using namespace std::string_literals;

class ProfileTest : public DriveFixture {
  protected:
    // Puts a file into C:\WINDOWS under a fresh name and returns that name.
    std::string file_with(std::string_view bytes) {
        // Numbers follow the order of calls, so a test may name an earlier file outright: the
        // first call makes T0.INI, the second T1.INI. A new call put before the others shifts
        // those names.
        std::string name = std::string("T") + std::to_string(next_++) + ".INI";
        write_bytes(ini(name), bytes);
        return name;
    }
    std::vector<std::string> log() const { return session_->log_lines(); }
    // GoogleTest builds a new fixture object for each test, so numbering starts again at 0 in each
    // of them.
    int next_ = 0;
};

// One row of the table below. A null key asks for the list of keys, and a null section with it for
// the list of sections.
struct StringCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    const char* section;
    const char* key;
    const char* def;
    // The size the call is told, not the size of the real buffer, which is 256 bytes. It must stay
    // below 256, as the test looks at the byte at this index.
    INT size;
    std::string expect;  // the buffer's bytes up to the result (plus the list's zeros)
    // For a value, its length without the closing zero. For a list, each name's own zero counts
    // but the last closing zero does not: A, zero, b, b, zero gives 5.
    INT result;
};

TEST_F(ProfileTest, GetPrivateProfileStringFollowsTheReadingRules) {
    // The literal is broken after the last \xA0 because a hex escape takes in as many hex digits
    // as follow, and a, b and c are hex digits. Title has blanks on both sides so that the table
    // can show them trimmed.
    const std::string memo =
        "[MemoText]\r\nTitle= Orvandel's Notepad \r\nMemo0=\r\nLong=" + std::string(150, 'm') +
        "\r\nDspMode=XY2Z\r\nMemo9=\xA0\xA0\xA0"
        "abc  \r\n";
    // A value gets size - 1 bytes and a zero: size 5 leaves "Orva" and the result 4. A cut list
    // keeps two closing zeros: with size 4, two bytes remain, which hold "A" and its zero, so bb
    // is left out and the result is 2. In the full list a=3 adds no name, as it differs from A in
    // case alone.
    const StringCase cases[] = {
        {"value", memo, "MemoText", "Title", "d", 100, "Orvandel's Notepad", 18},
        {"value cut to size - 1", memo, "MemoText", "Title", "d", 5, "Orva", 4},
        {"size 1 gives the empty text", memo, "MemoText", "Title", "d", 1, "", 0},
        {"150-byte value into 100 bytes", memo, "MemoText", "Long", "", 100, std::string(99, 'm'),
         99},
        {"40-byte command line into 40 bytes", memo, "MemoText", "Long", "", 40,
         std::string(39, 'm'), 39},
        {"mode text into 4 bytes", memo, "MemoText", "DspMode", "ON", 4, "XY2", 3},
        {"0xA0 stays, trailing blanks go", memo, "MemoText", "Memo9", "", 100,
         "\xA0\xA0\xA0"
         "abc",
         6},
        {"present and empty is not the default", memo, "MemoText", "Memo0", "dflt", 100, "", 0},
        {"absent key gives the default", memo, "MemoText", "Memo1", "dflt", 100, "dflt", 4},
        {"absent section gives the default", memo, "Environ", "Title", "dflt", 100, "dflt", 4},
        {"absent file gives the default", std::nullopt, "MemoText", "Title", "dflt", 100, "dflt",
         4},
        {"default cut the same way", memo, "X", "Y", "default", 4, "def", 3},
        {"NULL default is empty", memo, "X", "Y", nullptr, 10, "", 0},
        {"names without regard to case", memo, "MEMOTEXT", "title", "", 100, "Orvandel's Notepad",
         18},
        {"key list", "[S]\r\nA=1\r\nbb=2\r\na=3\r\n", "S", nullptr, "d", 100, "A\0bb\0\0"s, 5},
        {"key list cut, still two zeros", "[S]\r\nA=1\r\nbb=2\r\n", "S", nullptr, "d", 4,
         "A\0\0\0"s, 2},
        {"key list of an absent section", "[S]\r\nA=1\r\n", "T", nullptr, "d", 10, "\0\0"s, 0},
        {"section list", "[S]\r\n[T]\r\n", nullptr, nullptr, "d", 100, "S\0T\0\0"s, 4},
    };
    for (const StringCase& c : cases) {
        std::string file = c.file ? file_with(*c.file) : "ABSENT.INI";
        // The filler is neither a zero nor a byte of any expected text, so a byte the call did not
        // write shows up in the comparisons below.
        std::string buf(256, '\x7f');
        INT r = GetPrivateProfileString(c.section, c.key, c.def, buf.data(), c.size, file.c_str());
        EXPECT_EQ(r, c.result) << c.name;
        // A value ends with its zero; a list's closing zeros are in the expected bytes.
        std::string expect = c.expect;
        // Lists are the rows with a null key; a zero added to them here would ask for one more
        // than they spell out.
        if (c.key) expect += '\0';
        EXPECT_EQ(buf.substr(0, expect.size()), expect) << c.name;
        // The first byte beyond the stated size must still be filler.
        EXPECT_EQ(buf[static_cast<size_t>(c.size)], '\x7f') << c.name << ": wrote past the size";
    }
    // A buffer of no size is left alone.
    char one = 'x';
    // T0.INI is the file of the first row, where Title exists, so the 0 comes from the size and
    // not from a missing key.
    EXPECT_EQ(GetPrivateProfileString("MemoText", "Title", "d", &one, 0, "T0.INI"), 0);
    EXPECT_EQ(one, 'x');
}

// The default stands in for an absent key or file and for nothing else: a key that is present but
// empty, or starts with no number, gives 0 even when the default is 7.
TEST_F(ProfileTest, GetPrivateProfileIntReadsTheLeadingDecimalNumber) {
    struct IntCase {
        const char* value;  // nullptr: the key is absent
        INT def;
        INT expect;  // the 16-bit result, as a program that keeps it signed sees it
    };
    // Large numbers wrap to 16 bits instead of stopping at a limit: 70000 - 65536 = 4464, and
    // 65535 reads as -1 when signed. 10^20 is a multiple of 2^16, so 10^20 + 1 leaves 1. A sign
    // counts only as a minus directly before a digit; "+5" and "- 5" give 0.
    const IntCase cases[] = {
        {nullptr, 4, 4},    {"", 4, 0},
        {"300", 4, 300},    {"259", 0, 259},
        {"-1", 0, -1},      {"-2", 0, -2},
        {"-5", 0, -5},      {" 42 ", 0, 42},
        {"12abc", 0, 12},   {"abc", 7, 0},
        {"+5", 7, 0},       {"-", 7, 0},
        {"- 5", 7, 0},      {"0x10", 7, 0},
        {"007", 7, 7},      {"65535", 0, -1},
        {"70000", 0, 4464}, {"100000000000000000001", 0, 1},  // 10^20 + 1: low 16 bits
    };
    std::string content = "[S]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A row with a null value writes no line, so K0 is truly absent from the file, unlike K1,
        // which is there with an empty value.
        if (cases[i].value)
            content += std::string("K") + std::to_string(i) + "=" + cases[i].value + "\r\n";
    }
    std::string file = file_with(content);
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string key = std::string("K") + std::to_string(i);
        // The call returns an unsigned number; the cast back to INT is what makes -1 and the other
        // negative rows comparable.
        EXPECT_EQ(
            static_cast<INT>(GetPrivateProfileInt("S", key.c_str(), cases[i].def, file.c_str())),
            cases[i].expect)
            << (cases[i].value ? cases[i].value : "(absent)");
    }
    EXPECT_EQ(GetPrivateProfileInt("S", "K0", 4, "ABSENT.INI"), 4);
}

TEST_F(ProfileTest, WritesAreSeenAtOnceAndReachTheDiskOnFlush) {
    const std::string before =
        "; hand-written\r\n[MemoText]\r\nDspMode=ON\r\n\r\n[AddCmd]\r\n"
        "CmdLine0=notepad\r\n";
    write_bytes(ini("MEMO.INI"), before);
    ASSERT_TRUE(WritePrivateProfileString("MemoText", "Memo0", "first", "MEMO.INI"));
    char buf[100];
    // TELMIRA's spelling of the name reaches the same file and the same cache.
    GetPrivateProfileString("memotext", "memo0", "", buf, sizeof buf, "memo.ini");
    EXPECT_STREQ(buf, "first");
    // The read above already gives the new value while the disk still holds the old bytes, so that
    // value came from the session's cache.
    EXPECT_EQ(read_bytes(ini("MEMO.INI")), before) << "written before the task waited";

    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "MEMO.INI"));
    // The new key goes after the last key of its section, ahead of the blank line that parts it
    // from the next one; the comment at the top stays.
    EXPECT_EQ(read_bytes(ini("MEMO.INI")),
              "; hand-written\r\n[MemoText]\r\nDspMode=ON\r\nMemo0=first\r\n\r\n[AddCmd]\r\n"
              "CmdLine0=notepad\r\n");
    // The temporary file beside the target must be gone once the flush has returned.
    EXPECT_FALSE(std::filesystem::exists(ini(".MEMO.INI.w16tmp")));

    // A null value removes the key, a null key the section; a new section goes to the end.
    WritePrivateProfileString("MemoText", "DspMode", nullptr, "MEMO.INI");
    // This change, the one before it and the one after it are still pending together, so one flush
    // has to apply a removed key, a removed section and a new section in the order they were made.
    WritePrivateProfileString("AddCmd", nullptr, nullptr, "MEMO.INI");
    WritePrivateProfileString("MemoRect", "MemoLeft0", "-12", "MEMO.INI");
    EXPECT_TRUE(flush_pending_profiles(*session_));
    EXPECT_EQ(read_bytes(ini("MEMO.INI")),
              "; hand-written\r\n[MemoText]\r\nMemo0=first\r\n\r\n[MemoRect]\r\nMemoLeft0=-12\r\n");
    // The call's unsigned result is cast so that a stored "-12" compares as negative.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileInt("MemoRect", "MemoLeft0", 0, "MEMO.INI")), -12);
}

TEST_F(ProfileTest, TheFirstWriteCreatesTheFileAndTheEndOfTheSessionWritesIt) {
    // No flush follows the writes to MEMO.INI and WIN.INI, so end_session below is what has to
    // bring them to disk.
    WritePrivateProfileString("MemoText", "TextRed", "255", "MEMO.INI");
    WriteProfileString("Desktop", "Wallpaper", "leaves.bmp");
    EXPECT_FALSE(std::filesystem::exists(ini("MEMO.INI")));
    // Removing keys from a file that does not exist makes no file.
    WritePrivateProfileString("Gone", "Key", nullptr, "NONE.INI");
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "NONE.INI"));
    EXPECT_FALSE(std::filesystem::exists(ini("NONE.INI")));
    end_session();
    EXPECT_EQ(read_bytes(ini("MEMO.INI")), "[MemoText]\r\nTextRed=255\r\n");
    EXPECT_EQ(read_bytes(ini("WIN.INI")), "[Desktop]\r\nWallpaper=leaves.bmp\r\n");
    start_session();
    char buf[32];
    GetProfileString("desktop", "wallpaper", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "leaves.bmp");
    // The section exists now but has no such key, so the default 1 comes back.
    EXPECT_EQ(GetProfileInt("Desktop", "TileWallpaper", 1), 1);
}

TEST_F(ProfileTest, WritesThatWouldNotReadBackAreRefusedOrCut) {
    // These names would be read back as something else: the bracket would close the section head
    // early, an equals sign would end the key, and a key starting with a bracket would look like a
    // head.
    EXPECT_FALSE(WritePrivateProfileString("A]B", "K", "v", "X.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K=J", "v", "X.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "[K", "v", "X.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", nullptr));
    // A null section is accepted only together with a null key, as in the flush call.
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "v", "X.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", "D:\\X.INI"));
    // A value is one line: what follows a line break is not written as lines of its own.
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "one\r\n[Evil]\r\nX=1", "X.INI"));
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "X.INI"));
    // The exact bytes also show that the calls refused above left nothing behind in the same file.
    EXPECT_EQ(read_bytes(ini("X.INI")), "[S]\r\nK=one\r\n");
}

TEST_F(ProfileTest, AnotherWritersChangesAreSeenAndKept) {
    // Plain LF line ends: the lines added by the flushes below must end the same way.
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=a\n");
    char buf[32];
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "a");
    // Left pending on purpose, so that the save below comes between this change and its flush.
    WritePrivateProfileString("MemoText", "Memo1", "mine", "MEMO.INI");
    // Another program (a text editor, TELMIRA in another session) saves the file meanwhile.
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=changed\nTextRed=10\n");
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "changed");
    GetPrivateProfileString("MemoText", "Memo1", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "mine") << "the pending change stays on top of the new content";
    EXPECT_TRUE(flush_pending_profiles(*session_));
    // The flush put the pending key into the content the other writer saved, not into the content
    // read at first; otherwise Memo0 would be "a" again and TextRed missing.
    EXPECT_EQ(read_bytes(ini("MEMO.INI")), "[MemoText]\nMemo0=changed\nTextRed=10\nMemo1=mine\n");

    // An edit in place that keeps the size (and, as fast as it comes, the file's times).
    WritePrivateProfileString("MemoText", "Memo2", "two", "MEMO.INI");
    // "CHANGED" is as long as "changed", so comparing file sizes would not reveal this edit.
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=CHANGED\nTextRed=10\nMemo1=mine\n");
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "CHANGED");
    EXPECT_TRUE(flush_pending_profiles(*session_));
    EXPECT_EQ(read_bytes(ini("MEMO.INI")),
              "[MemoText]\nMemo0=CHANGED\nTextRed=10\nMemo1=mine\nMemo2=two\n");
}

TEST_F(ProfileTest, ATaskSeesAnotherWritersChangeOnceItHasYielded) {
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=a\n");
    char buf[32];
    Entry entry;  // holding the session lock, as a task does between its yields
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "a");
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=changed\n");
    // Inside one time slice the file is looked at once: no other program has run yet.
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "a");
    // Once the lock has been given up and taken again, the next read sees the change.
    entry.lock().unlock();
    entry.lock().lock();
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "changed");
    // "changed" starts with no digit, so the result is 0; the default 7 would mean that the key
    // was not found.
    EXPECT_EQ(GetPrivateProfileInt("MemoText", "Memo0", 7, "MEMO.INI"), 0u);
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=12\n");
    // Without giving up the lock the next read could still answer from the earlier look at the
    // file.
    entry.lock().unlock();
    entry.lock().lock();
    EXPECT_EQ(GetPrivateProfileInt("MemoText", "Memo0", 7, "MEMO.INI"), 12u);
}

TEST_F(ProfileTest, TheFlushCallLetsTheNextReadSeeTheDisk) {
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=a\n");
    char buf[32];
    Entry entry;  // one time slice throughout: only the flush call makes the cache look again
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "a");
    WritePrivateProfileString("MemoText", "Memo1", "mine", "MEMO.INI");
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "MEMO.INI"));
    EXPECT_EQ(read_bytes(ini("MEMO.INI")), "[MemoText]\nMemo0=a\nMemo1=mine\n");
    GetPrivateProfileString("MemoText", "Memo1", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "mine") << "read again from the disk";
    write_bytes(ini("MEMO.INI"), "[MemoText]\nMemo0=edited\n");
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    // The edit on disk is newer, but the lock was held throughout and the read after the flush has
    // already looked in this slice.
    EXPECT_STREQ(buf, "a") << "still the slice that read it";
    // Nothing is pending here, yet the call still makes the next read look at the disk. The
    // lower-case name must reach the same cache entry as MEMO.INI.
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "memo.ini"));
    GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "edited");
    // Memo1 was flushed before the editor's save dropped it. A flushed change is finished and is
    // not laid over new content again, so the default comes back.
    GetPrivateProfileString("MemoText", "Memo1", "gone", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "gone");
}

TEST_F(ProfileTest, AWriteIntoAMissingDirectoryFailsAtTheCallAndMakesNothing) {
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", "C:\\NODIR\\X.INI"));
    // Removals are refused as well, though they would have nothing to remove. In a directory that
    // exists, removing from a missing file is no error, as NONE.INI shows above.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", nullptr, "C:\\NODIR\\X.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", nullptr, nullptr, "C:\\NODIR\\X.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", "C:\\WINDOWS\\NODIR\\X.INI"));
    char buf[8];
    GetPrivateProfileString("S", "K", "def", buf, sizeof buf, "C:\\NODIR\\X.INI");
    EXPECT_STREQ(buf, "def") << "a refused write is not seen either";
    // The refused calls queued nothing, so this flush has nothing that could fail.
    EXPECT_TRUE(flush_pending_profiles(*session_));
    end_session();
    EXPECT_FALSE(std::filesystem::exists(root_ / "NODIR"));
    EXPECT_FALSE(std::filesystem::exists(windows_dir() / "NODIR"));
    start_session();
    // Once the directory is there (in any case), the same call succeeds.
    std::filesystem::create_directory(root_ / "nodir");
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "v", "C:\\NODIR\\X.INI"));
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "C:\\NODIR\\X.INI"));
    EXPECT_EQ(read_bytes(root_ / "nodir" / "X.INI"), "[S]\r\nK=v\r\n");
}

TEST_F(ProfileTest, AFileOnDiskIsFoundWithoutRegardToCase) {
    write_bytes(ini("Memo.Ini"), "[MemoText]\r\nTitle=T\r\n");
    char buf[8];
    GetPrivateProfileString("MemoText", "Title", "", buf, sizeof buf, "MEMO.INI");
    EXPECT_STREQ(buf, "T");
    // A full path in lower case and the bare name used for the read must lead to the same file on
    // disk.
    WritePrivateProfileString("MemoText", "Title", "U", "C:\\windows\\memo.ini");
    EXPECT_TRUE(flush_pending_profiles(*session_));
    EXPECT_EQ(read_bytes(ini("Memo.Ini")), "[MemoText]\r\nTitle=U\r\n");
    // The save keeps the spelling found on disk; a second file under the caller's spelling would
    // split the profile in two.
    EXPECT_FALSE(std::filesystem::exists(ini("MEMO.INI")));
}

TEST_F(ProfileTest, BrokenFilesReadAsFarAsTheyCanAndSurviveAWrite) {
    // A fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::string garbage(8192, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    const std::string huge = "[S]\r\nK=" + std::string(10 << 20, 'x') + "\r\nJ=1\r\n";
    // The order matters: the checks below pick entries by index, and T1.INI and T2.INI after the
    // loop are the second and third entry.
    const std::string files[] = {
        garbage,
        huge,
        "[S]\r\nA=x\0y\r\nJ=1\r\n"s,
        "[S]\r\nJ=1",  // no line ending at the end
        "\xEF\xBB\xBF[S]\r\nJ=1\r\n\x1A",
    };
    for (const std::string& bytes : files) {
        std::string name = file_with(bytes);
        char buf[100];
        GetPrivateProfileString("S", "J", "", buf, sizeof buf, name.c_str());
        // The loop variable is a reference into the array, so comparing addresses tells which
        // entry this is. The garbage and the last file are not held to a value for J.
        if (&bytes != &files[0] && &bytes != &files[4]) {
            EXPECT_STREQ(buf, "1") << name;
        }
        GetPrivateProfileString("S", "K", "", buf, sizeof buf, name.c_str());
        WritePrivateProfileString("New", "Key", "v", name.c_str());
        ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, name.c_str()));
        std::string after = read_bytes(ini(name));
        // The old bytes must be an exact prefix of the new file: the added section goes behind
        // them, and nothing in front is reformatted, not even garbage.
        EXPECT_EQ(after.substr(0, bytes.size()), bytes) << name << ": lost what it did not know";
        EXPECT_NE(after.find("[New]"), std::string::npos) << name;
    }
    char buf[100];
    GetPrivateProfileString("S", "K", "", buf, sizeof buf, "T1.INI");
    // The value is 10 MiB long; 99 bytes of it and the closing zero fill the buffer of 100.
    EXPECT_EQ(std::string(buf), std::string(99, 'x'));
    GetPrivateProfileString("S", "A", "", buf, sizeof buf, "T2.INI");
    EXPECT_STREQ(buf, "x") << "a NUL byte ends the value as a program sees it";
}

TEST_F(ProfileTest, AnUnreadableFileReadsAsAbsentAndIsNotReplaced) {
    write_bytes(ini("LOCKED.INI"), "[S]\r\nK=secret\r\n");
    std::filesystem::permissions(ini("LOCKED.INI"), std::filesystem::perms::none);
    // The directory is open to all, so the rights would allow a new file to be renamed over the
    // old one. What is tested is that the flush does not do so.
    std::filesystem::permissions(windows_dir(), std::filesystem::perms::all);
    // Root passes over permission bits, so without dropping its rights the file would be readable
    // and the test would prove nothing.
    WithoutRoot unprivileged;
    if (!unprivileged.ok()) GTEST_SKIP() << "runs as root and cannot drop root's rights";
    char buf[16];
    GetPrivateProfileString("S", "K", "dflt", buf, sizeof buf, "LOCKED.INI");
    EXPECT_STREQ(buf, "dflt");
    // The call succeeds because it only records the change; the failure shows at the flush, which
    // cannot read the content it would have to merge with.
    EXPECT_TRUE(WritePrivateProfileString("S", "J", "v", "LOCKED.INI"));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "LOCKED.INI"));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "LOCKED.INI"));
    EXPECT_EQ(log().size(), 1u) << "one line for the failure, however often it repeats";
    GetPrivateProfileString("S", "J", "", buf, sizeof buf, "LOCKED.INI");
    EXPECT_STREQ(buf, "v");
    // A replaced file would have been created with some mode of its own; no permission bits at all
    // means the old one is still in place.
    EXPECT_EQ(std::filesystem::status(ini("LOCKED.INI")).permissions(),
              std::filesystem::perms::none);
}

TEST_F(ProfileTest, AFlushIntoAReadOnlyDirectoryFailsAndKeepsTheChange) {
    const std::string before = "[MemoText]\r\nMemo0=old\r\n";
    write_bytes(ini("MEMO.INI"), before);
    std::filesystem::permissions(windows_dir(), std::filesystem::perms(0555));
    {
        // Lives in a block of its own so that it ends before the directory's mode is changed back
        // and the last flush runs.
        WithoutRoot unprivileged;
        if (!unprivileged.ok()) GTEST_SKIP() << "runs as root and cannot drop root's rights";
        EXPECT_TRUE(WritePrivateProfileString("MemoText", "Memo0", "new", "MEMO.INI"));
        EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "MEMO.INI"));
        // The change is tried again after the first failure, fails again and adds no second line
        // to the log.
        EXPECT_FALSE(flush_pending_profiles(*session_));
        EXPECT_EQ(read_bytes(ini("MEMO.INI")), before);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_NE(log()[0].find("C:\\WINDOWS\\MEMO.INI"), std::string::npos) << log()[0];
        char buf[16];
        GetPrivateProfileString("MemoText", "Memo0", "", buf, sizeof buf, "MEMO.INI");
        EXPECT_STREQ(buf, "new") << "the cache keeps the change";
    }
    // Once the directory can be written again, the kept change reaches the disk.
    std::filesystem::permissions(windows_dir(), std::filesystem::perms(0755));
    EXPECT_TRUE(flush_pending_profiles(*session_));
    EXPECT_EQ(read_bytes(ini("MEMO.INI")), "[MemoText]\r\nMemo0=new\r\n");
}

// 40 rounds over 50 keys give 2000 writes, with 8 removals a round (0, 7, up to 49) and one
// section removal besides, and no flush before the end.
TEST_F(ProfileTest, ManyChangesWithoutAFlushStayCorrectAndBounded) {
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 50; ++i) {
            // The same names spelled otherwise in every other round.
            std::string key = (round % 2 ? " memo" : "Memo") + std::to_string(i);
            std::string value = std::to_string(round);
            WritePrivateProfileString(round % 2 ? "MEMOTEXT " : "MemoText", key.c_str(),
                                      value.c_str(), "MEMO.INI");
            // The removal comes after the write of the same key, so the last word on these eight
            // keys is that they are gone.
            if (i % 7 == 0) WritePrivateProfileString("MemoText", key.c_str(), nullptr, "MEMO.INI");
        }
        // The rounds after 20 write the keys again, so this removal must act at its place in the
        // order; applied last, it would leave the section empty.
        if (round == 20) WritePrivateProfileString("memotext", nullptr, nullptr, "MEMO.INI");
    }
    // Another writer's save: the flush applies the changes kept (after they were cut down) to it.
    write_bytes(ini("MEMO.INI"), "[Other]\r\nK=1\r\n");
    EXPECT_TRUE(flush_pending_profiles(*session_));
    ProfileFile f = ProfileFile::parse(read_bytes(ini("MEMO.INI")));
    EXPECT_EQ(f.get("Other", "K"), "1");
    for (int i = 0; i < 50; ++i) {
        auto v = f.get("MemoText", std::string("Memo") + std::to_string(i));
        if (i % 7 == 0) {
            EXPECT_FALSE(v) << i;
        } else {
            // Round 39 wrote last, spelling the names " memo" and "MEMOTEXT " with extra blanks;
            // they must land on the keys looked up here.
            EXPECT_EQ(v.value_or(""), "39") << i;
        }
    }
}

// Starts the writer helper; its standard output comes back through *out when asked.
pid_t spawn_writer(const std::vector<std::string>& args, int* out = nullptr) {
    // The array holds bare pointers into prog and copy, so both strings must stay alive and
    // unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    std::string prog = PROFILE_WRITER;
    argv.push_back(prog.data());
    // posix_spawn takes pointers to non-const characters, and args is const.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int fds[2] = {-1, -1};
    if (out) {
        if (::pipe(fds) != 0) return -1;
        // In the child the pipe's write end becomes descriptor 1, its standard output; the read
        // end is of no use there and is closed.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
    }
    pid_t pid = -1;
    // posix_spawn reports failure through its result rather than through errno; a failure becomes
    // -1 for the caller to check.
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (out) {
        ::close(fds[1]);
        *out = fds[0];
    }
    // The caller has to wait for the process and, if it asked for the output, close the descriptor
    // it was given.
    return pid;
}

TEST_F(ProfileTest, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    const std::string before = "; keep me\r\n[Other]\r\nKey=value\r\n";
    write_bytes(ini("CRASH.INI"), before);
    // Seeded differently in each run, so that over many runs the kills fall at many different
    // moments.
    std::mt19937 rng(std::random_device{}());
    UINT last = 0;
    for (int round = 0; round < 25; ++round) {
        int out = -1;
        pid_t pid = spawn_writer({root_.string(), "loop", "CRASH.INI"}, &out);
        ASSERT_GT(pid, 0);
        // Let it finish a few rounds, then kill it somewhere inside a later one.
        int rounds = 1 + static_cast<int>(rng() % 4);
        char dot;
        // Each read blocks until the writer has sent one more byte. A result of 0 would mean that
        // it closed its output and ended early.
        for (int i = 0; i < rounds; ++i) ASSERT_EQ(::read(out, &dot, 1), 1);
        // Volatile keeps the compiler from dropping the loop, which burns a random short time so
        // that the kill is not tied to the moment of the last byte.
        volatile unsigned spin = 0;
        for (unsigned n = rng() % 2'000'000; n > 0; --n) spin = spin + 1;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        // If the writer had ended by itself, the round would not have tested a kill at all.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

        ProfileFile f = ProfileFile::parse(read_bytes(ini("CRASH.INI")));
        EXPECT_EQ(f.get("Other", "Key").value_or(""), "value");
        std::string a(f.get("Crash", "A").value_or("")), b(f.get("Crash", "B").value_or(""));
        std::string c(f.get("Crash", "C").value_or(""));
        ASSERT_FALSE(a.empty());
        // The three keys of a round must be from the same save. C also changes the file's length:
        // for 52 it is two dots and "52", as 52 % 50 = 2.
        EXPECT_EQ(a, b);
        UINT n = static_cast<UINT>(std::stoul(a));
        EXPECT_EQ(c, std::string(n % 50, '.') + a);
        // The count goes on from one writer to the next. With 7 found last time and 3 rounds
        // reported since, at least 10 must be there; more is fine, as the writer may have finished
        // further rounds before the kill.
        EXPECT_GE(n, last + rounds) << "a finished round was lost";
        last = n;
        EXPECT_EQ(read_bytes(ini("CRASH.INI")).substr(0, before.size()), before);
    }
}

TEST_F(ProfileTest, TwoProcessesWritingDifferentKeysLoseNothing) {
    write_bytes(ini("SHARED.INI"), "[Shared]\r\nStart=1\r\n");
    const int kKeys = 60;
    pid_t a = spawn_writer({root_.string(), "keys", "SHARED.INI", "A", std::to_string(kKeys)});
    // Both writers run at the same time, and this one spells the name in lower case, so whatever
    // keeps them apart must work on the file and not on the name as given.
    pid_t b = spawn_writer({root_.string(), "keys", "shared.ini", "B", std::to_string(kKeys)});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int sa = 0, sb = 0;
    ::waitpid(a, &sa, 0);
    ::waitpid(b, &sb, 0);
    // Both must have ended normally before the file is read, or keys still to be written would be
    // counted as lost.
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    ProfileFile f = ProfileFile::parse(read_bytes(ini("SHARED.INI")));
    EXPECT_EQ(f.get("Shared", "Start").value_or(""), "1");
    for (int i = 0; i < kKeys; ++i) {
        for (const char* p : {"A", "B"}) {
            std::string key = std::string(p) + std::to_string(i);
            EXPECT_EQ(f.get("Shared", key).value_or("missing"), std::to_string(i)) << key;
        }
    }
    // Start and 60 keys from each writer make 121; a larger count would mean duplicates or stray
    // keys, which the lookups above would not notice.
    EXPECT_EQ(f.keys("Shared").size(), 1u + 2 * kKeys);
}

}  // namespace
}  // namespace w16::test
