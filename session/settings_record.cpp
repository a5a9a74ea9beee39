// The settings record at the end of KRO-SCAN.EXE and the work directory
// named from it.

#include "session/settings_record.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/shared_open.h"
#include "output/report_log.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "platform/dos/run_lock.h"
#include "protocol/exit_codes.h"

const char scramble_key[16] = "Kr0-Sc4n/Wk.Dir";
char work_dir[work_dir_capacity] = {};

namespace {

static_assert(offsetof(SettingsRecord, work_dir_base) == 57);

constexpr int record_size = sizeof(SettingsRecord);
constexpr char default_base[] = "WORK";

constexpr char msg_open_ensure[] = "Error with KRO-SCAN.EXE - Contact author - #1194";
constexpr char msg_seek_ensure[] = "Error with KRO-SCAN.EXE - Contact author - #1191";
constexpr char msg_open_read[] = "Error with KRO-SCAN.EXE - Contact author - #1196";
constexpr char msg_seek_read[] = "Error with KRO-SCAN.EXE - Contact author - #1193";
constexpr char msg_name_too_long[] = "Error with KRO-SCAN.EXE - work directory name too long";
constexpr char msg_not_installed[] =
    "Error with KRO-SCAN.EXE - no settings record; run the install step to write it";

[[noreturn]] void fail(const char* message) {
    log_printf("%s", message);
    dos::exit_process(protocol::exit_settings);
}

// Opens the executable exclusively, so that nodes starting together take
// turns. The host refuses to open a running program for writing; when the
// file is our own running image it is opened for reading under the same
// exclusive lock (read access with write permission), and `read_only`
// tells the caller that nothing can be written.
int open_settings_file(const char* path, bool& read_only) {
    read_only = dos::is_running_program(path);
    int access = (read_only ? dos::open_read : dos::open_read_write) | dos::open_binary;
    return open_shared(path, access, dos::perm_read | dos::perm_write);
}

// Moves to length minus 256. A file shorter than the record cannot hold
// one: the move fails.
int32_t seek_record(int handle) {
    if (handle == invalid_handle) {
        return -1;
    }
    int32_t length = dos::filelength(handle);
    if (length < record_size) {
        return -1;
    }
    return seek_guarded(handle, length - record_size, dos::seek_set);
}

// Reads the first four bytes at the current position one at a time into a
// zero-filled buffer: a short read leaves zeros, which are no marker.
bool read_marker(int handle) {
    uint8_t found[4] = {};
    for (uint8_t& byte : found) {
        read_guarded(handle, &byte, 1);
    }
    return std::memcmp(found, protocol::settings_record_marker, sizeof found) == 0;
}

// A fresh record: the marker, the scrambled default base name, zeros.
void fill_default_record(SettingsRecord& record) {
    record = SettingsRecord{};
    std::memcpy(record.marker, protocol::settings_record_marker, sizeof record.marker);
    char base[sizeof record.work_dir_base + 1] = {};
    std::memcpy(base, default_base, sizeof default_base);
    scramble_field(base, scramble_key);
    std::memcpy(record.work_dir_base, base, std::strlen(base));
}

// work_dir = base, followed by the instance number when it is 2 or more.
// False when the result would not fit in WorkDir's 80 characters.
bool form_work_dir(const char* base, int16_t instance_number) {
    char name[work_dir_capacity + 8] = {};
    int length = instance_number >= 2
                     ? std::snprintf(name, sizeof name, "%s%d", base, instance_number)
                     : std::snprintf(name, sizeof name, "%s", base);
    if (length < 0 || length >= work_dir_capacity) {
        return false;
    }
    std::memcpy(work_dir, name, static_cast<size_t>(length) + 1);
    return true;
}

} // namespace

char* scramble_field(char* text, const char* key) {
    if (text == nullptr || key == nullptr || key[0] == '\0') {
        return text;
    }
    const char* k = key;
    for (char* p = text; *p != '\0'; ++p) {
        // A byte equal to its key character stays: it would become zero
        // and end the text.
        if (*p != *k) {
            *p = static_cast<char>(*p ^ *k);
        }
        if (*++k == '\0') {
            k = key;
        }
    }
    return text;
}

bool ensure_settings_record() {
    bool read_only = false;
    int handle = open_settings_file(settings_file_name, read_only);
    if (handle == invalid_handle) {
        fail(msg_open_ensure);
    }
    if (seek_record(handle) == -1) {
        close_guarded(handle);
        fail(msg_seek_ensure);
    }
    if (read_marker(handle)) {
        close_guarded(handle);
        return false;
    }
    if (read_only) {
        close_guarded(handle);
        fail(msg_not_installed);
    }
    uint8_t fresh[record_size] = {};
    std::memcpy(fresh, protocol::settings_record_marker, sizeof protocol::settings_record_marker);
    seek_guarded(handle, 0, dos::seek_end);
    write_guarded(handle, fresh, sizeof fresh);
    close_guarded(handle);

    write_settings_record();
    return true;
}

void write_settings_record() {
    bool read_only = false;
    int handle = open_settings_file(settings_file_name, read_only);
    if (handle == invalid_handle) {
        fail(msg_open_ensure);
    }
    int32_t record_start = seek_record(handle);
    if (record_start == -1) {
        close_guarded(handle);
        fail(msg_seek_ensure);
    }
    if (read_only) {
        close_guarded(handle);
        fail(msg_not_installed);
    }
    SettingsRecord record{};
    read_guarded(handle, record.marker, sizeof record.marker);
    uint8_t marker[4] = {};
    std::memcpy(marker, record.marker, sizeof marker);
    fill_default_record(record);
    std::memcpy(record.marker, marker, sizeof marker);
    seek_guarded(handle, record_start, dos::seek_set);
    write_guarded(handle, &record, sizeof record);
    close_guarded(handle);
}

void prepare_work_dir(int16_t instance_number) {
    const char* base = default_base;
    char stored[sizeof(SettingsRecord::work_dir_base) + 1] = {};
    if (!ensure_settings_record()) {
        bool read_only = false;
        int handle = open_settings_file(settings_file_name, read_only);
        if (handle == invalid_handle) {
            fail(msg_open_read);
        }
        if (seek_record(handle) == -1) {
            close_guarded(handle);
            fail(msg_seek_read);
        }
        SettingsRecord record{};
        read_guarded(handle, &record, sizeof record);
        close_guarded(handle);

        // The field has no terminator when the name fills all 80 bytes.
        size_t length = 0;
        while (length < sizeof record.work_dir_base && record.work_dir_base[length] != '\0') {
            ++length;
        }
        std::memcpy(stored, record.work_dir_base, length);
        scramble_field(stored, scramble_key);
        if (stored[0] != '\0') {
            base = stored;
        }
    }
    if (!form_work_dir(base, instance_number)) {
        fail(msg_name_too_long);
    }
    // The run that created the record needs the directory as much as any
    // later one. A directory that is already there is fine.
    dos::mkdir(work_dir);
    // The directory is this run's alone: a run the BBS killed may still
    // have a tool ending; this one waits for the last of them. Where the
    // directory takes no lock, the tools still end with their run.
    dos::hold_run_lock(work_dir);
}

int install_settings_record(const char* path) {
    if (path == nullptr || dos::is_running_program(path)) {
        return -1;
    }
    int handle = open_shared(path, dos::open_read_write | dos::open_binary,
                             dos::perm_read | dos::perm_write);
    if (handle == invalid_handle) {
        return -1;
    }
    int result = 0;
    if (seek_record(handle) == -1 || !read_marker(handle)) {
        SettingsRecord record{};
        fill_default_record(record);
        if (seek_guarded(handle, 0, dos::seek_end) == -1 ||
            write_guarded(handle, &record, sizeof record) != record_size) {
            result = -1;
        }
    }
    close_guarded(handle);
    return result;
}

void reset_settings_record() {
    std::memset(work_dir, 0, sizeof work_dir);
}
