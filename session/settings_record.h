#pragma once
// The 256-byte settings record at the end of KRO-SCAN.EXE, and the work
// directory named from it.

#include <cstdint>

#include "protocol/scanner_home.h"
#include "protocol/settings_record.h"

struct SettingsRecord {
    uint8_t marker[4];       // protocol::settings_record_marker
    uint8_t reserved_a[53];  // zero in a record this program creates
    char work_dir_base[80];  // scrambled base name, zero-padded
    uint8_t reserved_b[119]; // zero in a record this program creates
};
static_assert(sizeof(SettingsRecord) == protocol::settings_record_size);

constexpr const char* settings_file_name = protocol::program_file_name;
extern const char scramble_key[16]; // 15 characters, no zero byte
constexpr int work_dir_capacity = 81;
extern char work_dir[work_dir_capacity]; // WorkDir

char* scramble_field(char* text, const char* key);
bool ensure_settings_record(); // true when it had to create the record
void write_settings_record();
void prepare_work_dir(int16_t instance_number);
void reset_settings_record(); // work_dir empty, as at program start

// For the install step: appends a fresh record with the default base name to
// the executable at host-or-DOS `path` unless it already ends with one. The
// file must not be the running program (the host cannot write that).
// 0 when the record is there afterwards, -1 on failure.
int install_settings_record(const char* path);
