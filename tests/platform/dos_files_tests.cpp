// The DOS file calls: sharing through flock, raw transfers, error numbers,
// attributes, access, unlink and mkdir, symlinks never followed.

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/text_file.h"
#include "tests/platform/dos_test_support.h"

namespace {

using dos_test::dos_syntax;
using dos_test::DosFixture;
using kro_test::read_file;
using kro_test::write_file;

// Each test drives the DOS calls against real host files in the fixture's directory. A file is set
// up under its host name through at(), then reached in DOS syntax through dos_at() or open_at(),
// so name lookup is exercised along with the call itself. Failing calls return -1 or null and
// leave their reason in dos::error, which the calls share, so a test reads it right after the call
// it belongs to. Handles double as host descriptors, and a lock lives as long as its handle, which
// is why tests close handles before the next open.
class DosFiles : public DosFixture {
  protected:
    // The name is appended unchanged, so callers may pass a deeper path such as NODIR\NONE.TXT or
    // one that ends in a separator.
    std::string dos_at(const std::string& name) const {
        return dos_syntax(dir_.path()) + "\\" + name;
    }
    // The permission matters for calls that pass open_create; the others open an existing file and
    // leave it 0.
    int open_at(const std::string& name, int access, int permission = 0) const {
        return dos::open(dos_at(name).c_str(), access, permission);
    }
};

// The first mode goes with a read-only open that must succeed, the second with a read-write open
// of the same file; conflict tells whether that second open is refused.
struct SharingCase {
    int first;
    int second;
    bool conflict;
};

// Two opens of one process: flock locks belong to the open description.
TEST_F(DosFiles, SharingModesConflictAsOnDos) {
    write_file(at("SHARED.DAT"), "data");
    // The rows follow flock's two kinds of lock: deny_all and deny_read act as exclusive,
    // deny_write as shared, deny_none and compat as no lock. Two deny_write opens therefore
    // coexist, although the second one also asks to write, and an open that takes no lock passes
    // even a deny_all holder.
    const SharingCase cases[] = {
        {dos::share_deny_all, dos::share_deny_all, true},
        {dos::share_deny_all, dos::share_deny_write, true},
        {dos::share_deny_write, dos::share_deny_all, true},
        {dos::share_deny_read, dos::share_deny_write, true},
        {dos::share_deny_write, dos::share_deny_write, false},
        {dos::share_deny_all, dos::share_deny_none, false},
        {dos::share_compat, dos::share_deny_all, false},
    };
    for (const SharingCase& c : cases) {
        int first = open_at("SHARED.DAT", dos::open_read | c.first);
        ASSERT_GE(first, 0);
        // Cleared so that err_access left by an earlier row cannot satisfy the check below.
        dos::error = 0;
        // The lower-case spelling must reach the same host file; otherwise no conflict could
        // arise.
        int second = open_at("shared.dat", dos::open_read_write | c.second);
        if (c.conflict) {
            EXPECT_EQ(second, -1) << c.first << " then " << c.second;
            EXPECT_EQ(dos::error, dos::err_access);
        } else {
            EXPECT_GE(second, 0) << c.first << " then " << c.second;
            dos::close(second);
        }
        // Closing drops the lock; a handle left open here would make later rows conflict for the
        // wrong reason.
        dos::close(first);
    }
}

// A child takes the lock with plain host calls and keeps it while the parent tries to open the
// file, then lets go on a signal from the parent.
TEST_F(DosFiles, LockHeldByAnotherProcessDeniesAccess) {
    write_file(at("HELD.DAT"), "data");
    // Two pipes order the processes: ready tells the parent how the child's locking went, release
    // tells the child it may exit.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(at("HELD.DAT").c_str(), O_RDONLY);
        // The outcome travels as a byte because an assertion in the child would not reach the
        // parent's test result.
        char byte = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        ssize_t put = ::write(ready[1], &byte, 1);
        // Blocks with the descriptor still open, which is what keeps the lock held during the
        // parent's checks.
        ssize_t got = ::read(release[0], &byte, 1);
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // runner.
        _exit(put == 1 && got >= 0 ? 0 : 1);
    }
    char byte = 0;
    // Waiting for the byte guarantees that the lock exists before the first open is tried.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_EQ(open_at("HELD.DAT", dos::open_read | dos::share_deny_write), -1);
    EXPECT_EQ(dos::error, dos::err_access);
    // A truncating open that loses the race leaves the file as it was.
    EXPECT_EQ(open_at("HELD.DAT", dos::open_write | dos::open_truncate | dos::share_deny_all), -1);
    // Passing O_TRUNC to the host open would empty the file before the lock could be tested, so
    // the cut has to come after the lock is won.
    EXPECT_EQ(read_file(at("HELD.DAT")), "data");
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    // The lock goes when the child's descriptors are closed at its exit; without this wait the
    // next open could still meet it.
    waitpid(pid, &status, 0);
    int handle = open_at("HELD.DAT", dos::open_read | dos::share_deny_write);
    EXPECT_GE(handle, 0);
    dos::close(handle);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

TEST_F(DosFiles, RawTransfersAndPositions) {
    int handle = open_at("raw.bin", dos::open_read_write | dos::open_create | dos::open_binary,
                         dos::perm_read | dos::perm_write);
    ASSERT_GE(handle, 0);
    // Close-on-exec keeps a started program from inheriting the descriptor, and with it the lock
    // on the open description.
    EXPECT_EQ(fcntl(handle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // Ten bytes: four letters, CR, LF, Ctrl-Z and three letters. The literal is split because the
    // e of "end" would otherwise be read as another hex digit of \x1a.
    const char bytes[] = "line\r\n\x1a"
                         "end";
    EXPECT_EQ(dos::write(handle, bytes, sizeof bytes - 1), static_cast<int>(sizeof bytes - 1));
    EXPECT_EQ(dos::filelength(handle), static_cast<int32_t>(sizeof bytes - 1));
    // Three back from the end of 10 bytes gives 7, and one back from there gives 6, the offset of
    // the Ctrl-Z.
    EXPECT_EQ(dos::lseek(handle, -3, dos::seek_end), 7);
    EXPECT_EQ(dos::lseek(handle, -1, dos::seek_cur), 6);
    char back[16] = {};
    // From offset 6 only 4 of the 16 bytes asked for remain, so the count is short. Ctrl-Z is
    // handed over as data and does not end a raw read.
    EXPECT_EQ(dos::read(handle, back, sizeof back), 4);
    EXPECT_EQ(std::string(back, 4), "\x1a"
                                    "end");
    // The end of the file is a count of 0, not an error.
    EXPECT_EQ(dos::read(handle, back, sizeof back), 0);
    // A position before the start of the file is refused.
    EXPECT_EQ(dos::lseek(handle, -100, dos::seek_set), -1);
    EXPECT_EQ(dos::error, dos::err_invalid);
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(read_file(at("raw.bin")), std::string(bytes, sizeof bytes - 1));
    // The number must still be unused for this to fail: the host gives out the lowest free
    // descriptor, so a file opened and kept open since the first close could make it valid again.
    EXPECT_EQ(dos::close(handle), -1);
    EXPECT_EQ(dos::error, dos::err_bad_handle);
    EXPECT_EQ(dos::read(handle, back, 1), -1);
    EXPECT_EQ(dos::error, dos::err_bad_handle);
}

// An append handle writes at the end however it is positioned, and chsize
// cuts the file under it.
TEST_F(DosFiles, AppendHandleAndChsize) {
    write_file(at("LOG.TXT"), "old\x1a");
    int handle = open_at("LOG.TXT", dos::open_read_write | dos::open_append | dos::open_binary);
    ASSERT_GE(handle, 0);
    // The file holds 4 bytes, so a length of 3 removes just the Ctrl-Z, and the text appended
    // below follows "old" directly.
    EXPECT_EQ(dos::chsize(handle, 3), 0);
    // The seek itself succeeds, yet the next write lands at offset 3; written at 0 it would have
    // left "new" alone.
    EXPECT_EQ(dos::lseek(handle, 0, dos::seek_set), 0);
    EXPECT_EQ(dos::write(handle, "new", 3), 3);
    EXPECT_EQ(read_file(at("LOG.TXT")), "oldnew");
    EXPECT_EQ(dos::chsize(handle, -1), -1);
    EXPECT_EQ(dos::error, dos::err_invalid);
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(dos::chsize(handle, 0), -1);
    EXPECT_EQ(dos::error, dos::err_bad_handle);
}

TEST_F(DosFiles, OpenFlagsAndErrorNumbers) {
    write_file(at("OLD.TXT"), "old text");
    // With open_exclusive an existing file is an error, and its content stays for the truncating
    // open below.
    EXPECT_EQ(open_at("OLD.TXT", dos::open_write | dos::open_create | dos::open_exclusive,
                      dos::perm_write),
              -1);
    EXPECT_EQ(dos::error, dos::err_exists);
    int handle = open_at("old.txt", dos::open_write | dos::open_truncate);
    ASSERT_GE(handle, 0);
    dos::close(handle);
    // Read back under the upper-case name, which shows that the lower-case open cut this file and
    // did not create a second one.
    EXPECT_EQ(read_file(at("OLD.TXT")), "");

    handle = open_at("OLD.TXT", dos::open_write | dos::open_append);
    dos::write(handle, "a", 1);
    dos::lseek(handle, 0, dos::seek_set);
    // Without append mode this write would replace the "a" at offset 0 and leave just "b".
    dos::write(handle, "b", 1);
    dos::close(handle);
    EXPECT_EQ(read_file(at("OLD.TXT")), "ab");

    EXPECT_EQ(open_at("NONE.TXT", dos::open_read), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);
    // A missing directory on the way has its own number, distinct from a missing file in a
    // directory that exists.
    EXPECT_EQ(open_at("NODIR\\NONE.TXT", dos::open_read), -1);
    EXPECT_EQ(dos::error, dos::err_path_not_found);
    kro_test::make_directory(at("SUB"));
    // The host would let a directory be opened for reading, so this refusal has to come from the
    // DOS layer.
    EXPECT_EQ(open_at("SUB", dos::open_read), -1);
    EXPECT_EQ(dos::error, dos::err_access);

    // Created without write permission: read-only from the start.
    handle = open_at("NEW.TXT", dos::open_write | dos::open_create, dos::perm_read);
    // The new handle is granted for writing even though the file it creates is read-only.
    ASSERT_GE(handle, 0);
    dos::close(handle);
    unsigned attributes = 0;
    ASSERT_EQ(dos::get_attributes(dos_at("NEW.TXT").c_str(), attributes), 0);
    EXPECT_EQ(attributes, dos::attr_read_only | dos::attr_archive);
}

// One row pairs a host errno with the DOS number it must become.
struct ErrnoCase {
    int host;
    int dos_number;
};

TEST(DosErrors, HostErrnoMapsToDosNumbers) {
    // The numbers are written out, not taken from the dos constants, so a changed constant cannot
    // hide a changed mapping. Several errnos share one number: a name too long reads as not found
    // (2), EIO and ELOOP as access denied (5), and 0 stays 0.
    const ErrnoCase cases[] = {
        {ENOENT, 2},   {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},       {EACCES, 5}, {EPERM, 5},
        {EROFS, 5},    {ETXTBSY, 5}, {ELOOP, 5},   {EBADF, 6},        {ENOMEM, 8}, {EAGAIN, 8},
        {ENOEXEC, 11}, {EINVAL, 19}, {EEXIST, 35}, {ENAMETOOLONG, 2}, {EIO, 5},    {0, 0},
    };
    for (const ErrnoCase& c : cases) {
        EXPECT_EQ(dos::from_host_errno(c.host), c.dos_number) << c.host;
    }
}

TEST_F(DosFiles, SymlinkIsNeverFollowed) {
    // The target lies in a directory of its own, so following the link would lead out of the
    // tested one.
    kro_test::TempDir outside("kro-out");
    write_file(outside / "target.txt", "outside");
    ASSERT_EQ(symlink((outside / "target.txt").c_str(), at("LINK.TXT").c_str()), 0);
    EXPECT_EQ(open_at("LINK.TXT", dos::open_read), -1);
    EXPECT_EQ(dos::error, dos::err_access);
    // The flags would empty the target if the link were followed; the last line of the test checks
    // its content.
    EXPECT_EQ(open_at("LINK.TXT", dos::open_write | dos::open_create | dos::open_truncate,
                      dos::perm_write),
              -1);
    // Mode 0 asks whether the name exists, and the link itself does; mode 4 asks to read, which
    // would need the target.
    EXPECT_EQ(dos::access(dos_at("LINK.TXT").c_str(), 0), 0);
    EXPECT_EQ(dos::access(dos_at("LINK.TXT").c_str(), 4), -1);
    // Setting read-only would mean changing the target's mode, so it fails, while asking for
    // archive alone needs no change and succeeds.
    EXPECT_EQ(dos::set_attributes(dos_at("LINK.TXT").c_str(), dos::attr_read_only), -1);
    EXPECT_EQ(dos::set_attributes(dos_at("LINK.TXT").c_str(), dos::attr_archive), 0);
    struct stat st {};
    // The host's stat follows the link's target path directly, to show that its owner-write bit
    // survived.
    ASSERT_EQ(stat((outside / "target.txt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(dos::unlink(dos_at("LINK.TXT").c_str()), 0);
    EXPECT_FALSE(kro_test::file_exists(at("LINK.TXT")));
    EXPECT_EQ(read_file(outside / "target.txt"), "outside");
}

TEST_F(DosFiles, AttributesAccessUnlinkAndMkdir) {
    write_file(at("FILE.TXT"), "x");
    // Serves twice: as an untouched file whose mode shows what the umask left, and later as the
    // hidden entry.
    write_file(at(".dot"), "x");
    const std::string file = dos_at("FILE.TXT");
    unsigned attributes = 0;
    ASSERT_EQ(dos::get_attributes(file.c_str(), attributes), 0);
    EXPECT_EQ(attributes, dos::attr_archive);
    ASSERT_EQ(dos::set_attributes(file.c_str(), dos::attr_read_only | dos::attr_archive), 0);
    struct stat before {};
    ASSERT_EQ(stat(at(".dot").c_str(), &before), 0);
    struct stat st {};
    ASSERT_EQ(stat(at("FILE.TXT").c_str(), &st), 0);
    // With a usual mode of 0644 the expected result is 0444; group and other bits must not move.
    EXPECT_EQ(st.st_mode & 0777, before.st_mode & 0777 & ~S_IWUSR); // the owner-write bit only
    ASSERT_EQ(dos::get_attributes(file.c_str(), attributes), 0);
    EXPECT_EQ(attributes, dos::attr_read_only | dos::attr_archive);
    EXPECT_EQ(dos::access(file.c_str(), 0), 0);
    EXPECT_EQ(dos::access(file.c_str(), 4), 0);
    EXPECT_EQ(dos::access(file.c_str(), 2), -1);
    // Mode 3 is not a valid request, so it fails as an invalid argument, not as denied access.
    EXPECT_EQ(dos::access(file.c_str(), 3), -1);
    EXPECT_EQ(dos::error, dos::err_invalid);
    EXPECT_EQ(dos::unlink(file.c_str()), -1); // read-only: DOS refuses
    EXPECT_EQ(dos::error, dos::err_access);
    // Clearing the attributes gives the write bit back, which the access check for mode 6 and the
    // unlink after it depend on.
    ASSERT_EQ(dos::set_attributes(file.c_str(), 0), 0);
    EXPECT_EQ(dos::access(file.c_str(), 6), 0);
    EXPECT_EQ(dos::unlink(file.c_str()), 0);
    EXPECT_EQ(dos::access(file.c_str(), 0), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);
    EXPECT_EQ(dos::unlink(file.c_str()), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);

    // Eight characters, a dot, three characters and the terminating null make 13.
    char hidden[13];
    ASSERT_EQ(dos::dos_name_of(dir_.path().c_str(), ".dot", hidden, sizeof hidden), 0);
    ASSERT_EQ(dos::get_attributes(dos_at(hidden).c_str(), attributes), 0);
    // The hidden attribute comes from the leading dot of the host name, which the alias itself no
    // longer shows.
    EXPECT_EQ(attributes, dos::attr_hidden | dos::attr_archive);

    EXPECT_EQ(dos::mkdir(dos_at("WORK").c_str()), 0);
    ASSERT_EQ(dos::get_attributes(dos_at("work").c_str(), attributes), 0);
    EXPECT_EQ(attributes, dos::attr_directory);
    EXPECT_EQ(dos::mkdir(dos_at("work").c_str()), -1);
    EXPECT_EQ(dos::mkdir(dos_at("NO\\WORK").c_str()), -1);
    EXPECT_EQ(dos::error, dos::err_path_not_found);
    // A directory is not removed by unlink, and the refusal reads as denied access.
    EXPECT_EQ(dos::unlink(dos_at("WORK").c_str()), -1);
    EXPECT_EQ(dos::error, dos::err_access);
}

// DOS's existence test looks for the name behind the last separator: a
// path that ends in one names nothing, even where the directory is there.
// A directory named without it is found, as a directory.
struct ExistenceCase {
    // Also becomes part of the test's name, so it may hold just letters, digits and underscores.
    const char* label;
    const char* name; // below the test's directory, DOS syntax
    int result;       // of access(name, 0) and get_attributes
    int error;        // dos::error when it failed
    // Compared only in rows whose result is 0.
    unsigned attributes;
};

// Lets gtest print the label in its messages in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ExistenceCase& c) {
    return out << c.label;
}

class DosExistence : public DosFiles, public ::testing::WithParamInterface<ExistenceCase> {};

TEST_P(DosExistence, AccessAndAttributesAgree) {
    const ExistenceCase& c = GetParam();
    kro_test::make_directory(at("UP"));
    write_file(at("UP/GAME.ZIP"), "x");
    const std::string path = dos_at(c.name);
    // Reset before both calls, so each must set the expected error itself and cannot inherit it.
    dos::error = dos::err_none;
    EXPECT_EQ(dos::access(path.c_str(), 0), c.result);
    if (c.result != 0) {
        EXPECT_EQ(dos::error, c.error);
    }
    unsigned attributes = 0;
    dos::error = dos::err_none;
    EXPECT_EQ(dos::get_attributes(path.c_str(), attributes), c.result);
    if (c.result != 0) {
        EXPECT_EQ(dos::error, c.error);
    } else {
        EXPECT_EQ(attributes, c.attributes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosExistence,
    ::testing::Values(
        ExistenceCase{"file", "UP\\GAME.ZIP", 0, 0, dos::attr_archive},
        ExistenceCase{"directory", "UP", 0, 0, dos::attr_directory},
        ExistenceCase{"directory_dot", "UP\\.", 0, 0, dos::attr_directory},
        ExistenceCase{"directory_backslash", "UP\\", -1, dos::err_path_not_found, 0},
        ExistenceCase{"directory_slash", "UP/", -1, dos::err_path_not_found, 0},
        ExistenceCase{"directory_two_separators", "UP\\\\", -1, dos::err_path_not_found, 0},
        ExistenceCase{"file_backslash", "UP\\GAME.ZIP\\", -1, dos::err_path_not_found, 0},
        ExistenceCase{"missing_directory_backslash", "NONE\\", -1, dos::err_path_not_found, 0},
        ExistenceCase{"missing_file", "UP\\NONE.ZIP", -1, dos::err_not_found, 0}),
    [](const ::testing::TestParamInfo<ExistenceCase>& info) { return info.param.label; });

// The root of a drive ends in its separator too.
TEST_F(DosFiles, DriveRootWithItsSeparatorIsNotFound) {
    ::setenv("KROSCAN_DRIVE_Q", dir_.path().c_str(), 1);
    // The drive maps to an existing directory, yet nothing follows the last separator, so the
    // lookup fails; the bare drive below is found.
    EXPECT_EQ(dos::access("Q:\\", 0), -1);
    EXPECT_EQ(dos::error, dos::err_path_not_found);
    EXPECT_EQ(dos::access("Q:", 0), 0);
    ::unsetenv("KROSCAN_DRIVE_Q");
}

TEST_F(DosFiles, ExclusiveLockForAnAppend) {
    write_file(at("SYSOP.LOG"), "");
    // deny_none takes no lock at open, so the log can stay open among several writers and be
    // locked just around a write.
    int log = open_at("SYSOP.LOG", dos::open_write | dos::open_append | dos::share_deny_none);
    ASSERT_GE(log, 0);
    ASSERT_EQ(dos::lock_exclusive(log), 0);
    // A deny_write open needs a shared lock and fails while the log's exclusive one is held; the
    // deny_none open after it passes.
    EXPECT_EQ(open_at("SYSOP.LOG", dos::open_read | dos::share_deny_write), -1);
    int other = open_at("SYSOP.LOG", dos::open_write | dos::share_deny_none);
    ASSERT_GE(other, 0);
    EXPECT_EQ(dos::try_lock_exclusive(other), -1); // held: no wait
    EXPECT_EQ(dos::error, dos::err_access);
    ASSERT_EQ(dos::unlock(log), 0);
    EXPECT_EQ(dos::try_lock_exclusive(other), 0);
    // The second handle must let go as well, or the deny_write open below would still be refused.
    ASSERT_EQ(dos::unlock(other), 0);
    dos::close(other);
    int reader = open_at("SYSOP.LOG", dos::open_read | dos::share_deny_write);
    EXPECT_GE(reader, 0);
    dos::close(reader);
    dos::close(log);
}

TEST_F(DosFiles, RunningProgramIsRecognised) {
    // On Linux this path leads to the executable of the calling process, here the test program.
    EXPECT_TRUE(dos::is_running_program("\\proc\\self\\exe"));
    write_file(at("OTHER.EXE"), "MZ");
    EXPECT_FALSE(dos::is_running_program(dos_at("OTHER.EXE").c_str()));
    EXPECT_FALSE(dos::is_running_program(dos_at("NONE.EXE").c_str()));
}

// The expected entries are successive fgets results, so a line longer than the buffer takes up
// several of them.
struct TextCase {
    const char* bytes;
    std::vector<std::string> lines;
};

TEST_F(DosFiles, TextReadingFoldsCrLfAndStopsAtCtrlZ) {
    // CR is dropped only in front of LF, so the lone one in "lo\rcr" stays. Ctrl-Z ends the text
    // and hides what follows, and a last line without LF is returned without one.
    const TextCase cases[] = {
        {"one\r\ntwo\r\n", {"one\n", "two\n"}},
        {"unix\nlast", {"unix\n", "last"}},
        {"lo\rcr\r\n", {"lo\rcr\n"}},
        {"text\r\n\x1agarbage\r\n", {"text\n"}},
        {"", {}},
        {"0123456789abcdef\r\n", {"0123456", "789abcd", "ef\n"}},
    };
    for (const TextCase& c : cases) {
        write_file(at("TEXT.TXT"), c.bytes);
        dos::TextFile* file = dos::fopen_text(dos_at("text.txt").c_str());
        ASSERT_NE(file, nullptr);
        std::vector<std::string> lines;
        // Eight bytes hold 7 characters and the null, so the 16 characters of the last row come
        // back as 7, 7 and then "ef" with its newline.
        char line[8];
        while (dos::fgets(line, sizeof line, file) != nullptr) {
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.bytes;
        EXPECT_EQ(dos::fclose(file), 0);
    }
    EXPECT_EQ(dos::fopen_text(dos_at("NONE.TXT").c_str()), nullptr);
    EXPECT_EQ(dos::error, dos::err_not_found);
}

} // namespace
