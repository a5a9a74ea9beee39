// open_shared against a file another process holds: the attempts, waits
// and time-slice releases of its budget; and the guarded operations.

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/multitasker.h"
#include "host/shared_open.h"
#include "host/shared_open_internal.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/pc/call_log.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

namespace {

// A child process that holds an exclusive flock on a file until told to
// let go.
class Holder {
  public:
    // Returns once the child has reported on its lock, so a test can't race it. Three pipes carry
    // the child's report, the command to let go and the acknowledgement.
    explicit Holder(const std::string& path) {
        int ready[2];
        int command[2];
        int ack[2];
        // On failure the members stay at -1, which makes release() and the destructor do nothing.
        if (pipe(ready) != 0 || pipe(command) != 0 || pipe(ack) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            int fd = ::open(path.c_str(), O_RDONLY);
            // Says 'y' only when the file was both opened and locked.
            char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            ssize_t io = ::write(ready[1], &byte, 1);
            io = ::read(command[0], &byte, 1); // a byte: let go; end of file: done
            ::close(fd);
            // Sent after the close has dropped the lock, so whoever reads it can count on the file
            // being free.
            io = ::write(ack[1], "a", 1);
            // _exit keeps the child from running the test program's exit handlers and flushing its
            // copied output buffers.
            _exit(io == 1 ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(command[0]);
        ::close(ack[1]);
        char byte = 0;
        // A constructor can't use the ASSERT macros, which return a value, so the failure is only
        // recorded.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y') << "the child could not lock " << path;
        ::close(ready[0]);
        command_fd_ = command[1];
        ack_fd_ = ack[0];
    }
    ~Holder() {
        // Must come before waitpid: a child still waiting for its command would never exit.
        release();
        int status = 0;
        if (pid_ > 0) {
            waitpid(pid_, &status, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Makes the child drop the lock and waits until it has.
    void release() {
        // -1 marks a lock already given up, so the destructor may call this again after the
        // interrupt handler has.
        if (command_fd_ < 0) {
            return;
        }
        EXPECT_EQ(::write(command_fd_, "r", 1), 1);
        char byte = 0;
        EXPECT_EQ(::read(ack_fd_, &byte, 1), 1);
        ::close(command_fd_);
        ::close(ack_fd_);
        command_fd_ = -1;
        ack_fd_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int command_fd_ = -1;
    int ack_fd_ = -1;
};

// What the replaced int 2Fh handler does on the first time-slice release.
struct ReleaseAction {
    // Not owned: it points at a Holder inside the running test.
    Holder* holder = nullptr;
    std::string delete_path;
};
// Global because an interrupt handler takes no arguments.
ReleaseAction release_action;

// Clears each action once done, so later int 2Fh calls find nothing left to do.
void releasing_handler() {
    if (release_action.holder != nullptr) {
        release_action.holder->release();
        release_action.holder = nullptr;
    }
    if (!release_action.delete_path.empty()) {
        ::unlink(release_action.delete_path.c_str());
        release_action.delete_path.clear();
    }
}

int windows_releases() {
    int count = 0;
    for (const pc::CallRecord& call : pc::call_log()) {
        // AX=1680h alone counts, so other int 2Fh calls don't blur the check against the loop's
        // own release count.
        if (call.kind == pc::CallKind::interrupt && call.number == 0x2F && call.ax == 0x1680) {
            ++count;
        }
    }
    return count;
}

class SharedOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::boot();
        reset_multitasker();
        // Set after the reset, which zeroes it. No detection runs; the Windows bit is forced so
        // that each release shows in the call log as an int 2Fh.
        host_multitasker = multitasker_windows;
        reset_shared_open_counts();
        dos::reset_dir_index();
        release_action = ReleaseAction{};
        kro_test::write_file(path_, "settings");
        pc::call_log_enable(true);
        pc::call_log_clear();
    }
    void TearDown() override {
        // By now the Holder that this may point to has been destroyed with the test body.
        release_action = ReleaseAction{};
        reset_multitasker();
        pc::boot();
    }

    void expect_counts(int attempts, int waits, int releases) const {
        EXPECT_EQ(shared_open_counts.attempts, attempts);
        EXPECT_EQ(shared_open_counts.waits, waits);
        EXPECT_EQ(shared_open_counts.releases, releases);
    }

    kro_test::TempDir dir_{"kro-shared"};
    // Has to be declared after dir_, since members are initialised in that order.
    std::string path_ = dir_ / "KRO-SCAN.EXE";
    const int read_write = dos::open_read_write | dos::open_binary;
    const int both = dos::perm_read | dos::perm_write;
};

TEST_F(SharedOpen, MissingFileCostsOneAttemptAndNoWait) {
    EXPECT_EQ(open_shared((dir_ / "NONE.EXE").c_str(), read_write, both), invalid_handle);
    // Only a refused access is worth retrying; a missing file ends the loop at once.
    expect_counts(1, 0, 0);
    EXPECT_EQ(windows_releases(), 0);
}

TEST_F(SharedOpen, FileHeldBeyondTheBudget) {
    Holder holder(path_);
    EXPECT_EQ(open_shared(path_.c_str(), read_write, both), invalid_handle);
    // Each retry follows either one wait or one release: 1 first attempt + 51 + 49 = 101.
    expect_counts(101, 51, 49);
    EXPECT_EQ(windows_releases(), 49);
    EXPECT_EQ(dos::error, dos::err_access);
}

TEST_F(SharedOpen, FileReleasedDuringTheWaits) {
    Holder holder(path_);
    release_action.holder = &holder;
    // Installed after the fixture's boot. The first release runs the handler, which frees the file
    // before the next attempt.
    pc::setvect(0x2F, releasing_handler);
    int handle = open_shared(path_.c_str(), read_write, both);
    ASSERT_GE(handle, 0);
    // First attempt, a wait, a failed retry, a wait, a failed retry, the
    // release that lets the holder go, and the retry that succeeds.
    expect_counts(4, 2, 1);
    char head[8] = {};
    EXPECT_EQ(read_guarded(handle, head, 8), 8);
    EXPECT_EQ(std::string(head, 8), "settings");
    EXPECT_EQ(close_guarded(handle), invalid_handle);
}

TEST_F(SharedOpen, OtherErrorOnARetryEndsTheLoop) {
    Holder holder(path_);
    // Removes the name while the child still has its lock. The next attempt then meets "not found"
    // instead of "access denied" and gives up after 4 attempts, not 101.
    release_action.delete_path = path_;
    pc::setvect(0x2F, releasing_handler);
    EXPECT_EQ(open_shared(path_.c_str(), read_write, both), invalid_handle);
    expect_counts(4, 2, 1);
    EXPECT_EQ(dos::error, dos::err_not_found);
}

TEST_F(SharedOpen, TwoReadOnlyOpensSideBySide) {
    int first = open_shared(path_.c_str(), dos::open_read, dos::perm_read);
    int second = open_shared(path_.c_str(), dos::open_read, dos::perm_read);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Two opens but one attempt: the counts start again with each call of open_shared.
    expect_counts(1, 0, 0);
    // A writer is kept out while either reader is open.
    host_multitasker = 0;
    EXPECT_EQ(open_shared(path_.c_str(), read_write, both), invalid_handle);
    // Releases are counted even with no multitasker set, when a release issues no interrupt.
    expect_counts(101, 51, 49);
    close_guarded(first);
    // One remaining reader is enough to refuse an exclusive open. This goes to dos::open directly,
    // without the retries.
    EXPECT_EQ(dos::open(path_.c_str(), read_write | dos::share_deny_all), -1);
    close_guarded(second);
    int writer = open_shared(path_.c_str(), read_write, both);
    EXPECT_GE(writer, 0);
    close_guarded(writer);
}

TEST_F(SharedOpen, WritePermissionMakesAReadOnlyOpenExclusive) {
    // The permission argument decides the sharing. With write permission in it, even a read-only
    // open shuts out another reader, while the test above used perm_read alone and could open
    // twice.
    int handle = open_shared(path_.c_str(), dos::open_read, both);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::open(path_.c_str(), dos::open_read | dos::share_deny_write), -1);
    EXPECT_EQ(dos::error, dos::err_access);
    close_guarded(handle);
    int reader = dos::open(path_.c_str(), dos::open_read | dos::share_deny_write);
    EXPECT_GE(reader, 0);
    dos::close(reader);
}

TEST_F(SharedOpen, GuardedOperationsLeaveTheInvalidHandleAlone) {
    // Known contents show that the refused read doesn't touch the caller's buffer.
    char buffer[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(close_guarded(invalid_handle), invalid_handle);
    EXPECT_EQ(read_guarded(invalid_handle, buffer, 4), -1);
    EXPECT_EQ(write_guarded(invalid_handle, buffer, 4), -1);
    EXPECT_EQ(seek_guarded(invalid_handle, 0, dos::seek_end), -1);
    EXPECT_EQ(std::string(buffer, 4), "keep");

    int handle = open_shared(path_.c_str(), read_write, both);
    ASSERT_GE(handle, 0);
    // Four back from the end of the eight bytes of "settings" is position 4.
    EXPECT_EQ(seek_guarded(handle, -4, dos::seek_end), 4);
    // Bytes that text mode would treat specially: line ends could be translated and 1Ah taken as
    // end of file. Binary mode must keep all four.
    EXPECT_EQ(write_guarded(handle, "\r\n\x1a\n", 4), 4);
    EXPECT_EQ(seek_guarded(handle, 0, dos::seek_set), 0);
    char all[8] = {};
    EXPECT_EQ(read_guarded(handle, all, 8), 8);
    EXPECT_EQ(std::string(all, 8), std::string("sett\r\n\x1a\n", 8));
    EXPECT_EQ(close_guarded(handle), invalid_handle);
    // close_guarded returns invalid_handle whether or not it had anything to close, so the system
    // is asked about the descriptor itself.
    EXPECT_EQ(fcntl(handle, F_GETFD), -1); // really closed
}

} // namespace
