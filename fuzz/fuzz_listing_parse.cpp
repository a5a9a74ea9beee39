// The archivers' listing of removed ads is another program's output: it
// may hold no header, only a header, never end, or hold lines of any
// length. The first input byte picks the kind of upload whose listing it
// is; the rest is the listing. The parse logs into a sysop log in the
// temporary directory, which is emptied after every input.

#include <cstdint>
#include <cstring>

#include "archive/listing_parse.h"
#include "archive/upload_kinds.h"
#include "fuzz/fuzz_support.h"
#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/dir_index.h"
#include "session/session_file.h"

namespace {

UploadKind kind_of(uint8_t byte) {
    switch (byte % 4) {
    case 0:
        return UploadKind::arj;
    case 1:
        return UploadKind::zip;
    case 2:
        return UploadKind::lzh;
    default:
        return UploadKind::other;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kro_fuzz::start_once();
    if (size == 0) {
        return 0;
    }
    reset_session_info();
    reset_report_log();
    reset_screen_output();
    std::strcpy(session_info.log_dir, "C:\\");
    std::strcpy(session_info.log_path, "C:\\SYSOP.LOG");

    const std::string listing = kro_fuzz::host("KR-TEMP.LST");
    kro_fuzz::write_file(listing, data + 1, size - 1);
    const int count = report_removed_ads("C:\\KR-TEMP.LST", kind_of(data[0]));
    kro_fuzz::check(count >= 0, "an existing listing was not read");
    kro_fuzz::check(!kro_fuzz::host_exists(listing), "the listing was left behind");

    reset_report_log();
    reset_session_info();
    kro_fuzz::empty_directory(kro_fuzz::host("CWD"));
    kro_fuzz::write_file(kro_fuzz::host("SYSOP.LOG"), data, 0);
    dos::reset_dir_index();
    return 0;
}
