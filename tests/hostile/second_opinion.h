#pragma once
// A second opinion on an upload: what the archivers a caller may have
// (Debian's 7-Zip, bsdtar, unar, busybox unzip, lhasa, arc, arj, unzip)
// get out of it, member by member and archive inside archive, and whether
// any of that is the test virus. It shows that a crafted upload is a real
// hazard and not just a broken file: the run must then never call it clean.

#include <string>
#include <vector>

namespace hostile {

// The readers by the names the cases give them:
//   "7z"                 7z x
//   "bsdtar"             bsdtar -x on the file
//   "bsdtar-pipe"        bsdtar -x on a pipe (libarchive reads the local
//                        records one after the other, as a download does)
//   "unar"               unar
//   "busybox-unzip"      busybox unzip on the file
//   "busybox-unzip-pipe" busybox unzip on a pipe
//   "lhasa"              lhasa x
//   "arc"                arc x
//   "arj"                arj x
//   "unzip"              unzip
//   "stub"               the bytes in front of the archive, where 7z l puts
//                        its start: what DOS runs when the caller starts a
//                        self-extractor
const std::vector<std::string>& reader_names();

struct Opinion {
    // The readers, outermost first, that brought a file of exactly the
    // test virus out ("unzip > unar"); empty when none did.
    std::string found_by;
    // The readers named that are not installed here.
    std::vector<std::string> missing;
    // One line per reader run: what it was given and what it wrote.
    std::string transcript;
};

// Runs every installed reader of `readers` on `upload` (stored under
// `upload_name`), then again on every file they wrote, a few archives
// deep (past the depth ClamAV follows), until one of them brings out
// exactly the test virus.
Opinion second_opinion(const std::string& upload, const std::string& upload_name,
                       const std::vector<std::string>& readers);

} // namespace hostile
