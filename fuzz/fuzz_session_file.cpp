// The session file comes from the board: any bytes at all, of any length,
// with or without line ends. The reader must fill every field bounded and
// terminated, whether it reads the file or is handed the bytes.

#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dir_index.h"
#include "session/session_file.h"
#include "session/session_file_internal.h"

namespace {

void check_fields(const SessionInfo& info) {
    using kro_fuzz::check;
    using kro_fuzz::terminated;
    check(terminated(info.alias), "alias unterminated");
    check(terminated(info.real_name), "real name unterminated");
    check(terminated(info.call_sign), "call sign unterminated");
    check(terminated(info.last_logon), "last logon unterminated");
    check(terminated(info.line_setting), "line setting unterminated");
    check(terminated(info.modem_speed), "modem speed unterminated");
    check(terminated(info.data_dir), "data directory unterminated");
    check(terminated(info.log_dir), "log directory unterminated");
    check(terminated(info.log_path), "log path unterminated");
    check(terminated(info.sysop_name), "sysop name unterminated");
    check(terminated(info.bbs_name), "board name unterminated");
    check(std::strncmp(info.log_path, info.log_dir, std::strlen(info.log_dir)) == 0,
          "log path does not begin with the log directory");
}

template <typename T>
bool same_bytes(const T& a, const T& b) {
    // By their bytes: a NaN read twice is still the same NaN.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field, as the padding between them holds nothing defined.
bool same_fields(const SessionInfo& a, const SessionInfo& b) {
    return a.user_number == b.user_number && a.node_number == b.node_number &&
           a.ansi_enabled == b.ansi_enabled && a.screen_width == b.screen_width &&
           a.screen_lines == b.screen_lines && a.security_level == b.security_level &&
           a.co_sysop == b.co_sysop && a.sysop == b.sysop && a.age == b.age &&
           a.files_uploaded == b.files_uploaded && a.files_downloaded == b.files_downloaded &&
           a.remote_active == b.remote_active && a.com_port == b.com_port &&
           a.port_rate == b.port_rate && same_bytes(a.alias, b.alias) &&
           same_bytes(a.real_name, b.real_name) && same_bytes(a.call_sign, b.call_sign) &&
           same_bytes(a.last_logon, b.last_logon) && a.sex == b.sex &&
           same_bytes(a.line_setting, b.line_setting) && same_bytes(a.modem_speed, b.modem_speed) &&
           same_bytes(a.data_dir, b.data_dir) && same_bytes(a.log_dir, b.log_dir) &&
           same_bytes(a.log_path, b.log_path) && same_bytes(a.sysop_name, b.sysop_name) &&
           same_bytes(a.bbs_name, b.bbs_name) && same_bytes(a.gold, b.gold) &&
           same_bytes(a.seconds_left, b.seconds_left) && a.logon_time == b.logon_time &&
           a.time_on_today == b.time_on_today && a.kb_uploaded == b.kb_uploaded &&
           a.kb_downloaded == b.kb_downloaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kro_fuzz::start_once();

    // The bytes in a buffer of their exact size, so that a read past the
    // end is caught.
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(bytes.get(), data, size);
    }
    SessionInfo direct{};
    fill_session_info(bytes.get(), size, direct);
    complete_log_dir(direct); // the file read completes it too
    check_fields(direct);

    reset_session_info();
    kro_fuzz::write_file(kro_fuzz::host("CHAIN.TXT"), data, size);
    kro_fuzz::check(read_session_file("C:\\CHAIN.TXT") == 0, "session file not read");
    check_fields(session_info);

    // The file holds the same bytes: the reader must see the same caller.
    kro_fuzz::check(same_fields(session_info, direct), "file and buffer read differently");

    reset_session_info();
    dos::reset_dir_index();
    return 0;
}
