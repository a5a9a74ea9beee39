#pragma once
// The pieces crafted uploads are made of: small files of the kinds a
// board receives (a picture, a DOS program, a self-extractor's stub),
// archives packed by Debian's own archivers, and the byte surgery that
// hides a member from one reader and shows it to the next.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/zip_writer.h"

namespace hostile {

// (name, contents) of the files an archiver packs.
using Files = std::vector<std::pair<std::string, std::string>>;

// A 1x1 GIF89a picture.
std::string tiny_gif();
// A DOS program that shows `message` and ends: an MZ header and a few
// instructions.
std::string dos_program(const std::string& message);
// A self-extractor's stub of `size` bytes: a DOS program that says what it
// is, padded with zeros. Nothing in it looks like an archive.
std::string dos_stub(size_t size);

// Archives packed by the real archiver in a directory of their own
// (arj stores when `stored`; arc always stores; 7z writes a WIM image).
std::string arj_of(const Files& files, bool stored = false);
std::string arc_of(const Files& files);
std::string wim_of(const Files& files);

// `archive` (as arj writes it) with the file type byte of member `member`
// (1 the first) set to `type`, its header CRC made right again.
std::string arj_with_file_type(const std::string& archive, size_t member, unsigned type);

// `archive` (as arj writes it) with `bytes` as an extended header of its
// main header, with its CRC (arj reads over it).
std::string arj_with_main_extension(const std::string& archive, const std::string& bytes);

// `zip` (as zip_archive writes it, no comment) with `comment` as the
// archive's comment.
std::string zip_with_comment(const std::string& zip, const std::string& comment);

// A stored ZIP of `listed` whose central directory lists exactly those,
// with the local record of `hidden` put in front of listed member `at`
// (`at` == listed.size(): after the last one, in front of the directory).
std::string zip_with_unlisted(const std::vector<kro_test::ZipMember>& listed,
                              const kro_test::ZipMember& hidden, size_t at);

// `front` and then `zip`; with `offsets_from_file_start` the ZIP's
// offsets count from the start of the file (as zip -A leaves a
// self-extractor), otherwise from the start of the ZIP.
std::string zip_behind(const std::string& front, const std::string& zip,
                       bool offsets_from_file_start);

// `data` as the file `name` compressed by gzip.
std::string gzip_compressed(const std::string& name, const std::string& data);
// A Zstandard frame of one raw block (`data` under 64 KiB), and a WARC
// record of one resource.
std::string zstd_of(const std::string& data);
std::string warc_of(const std::string& name, const std::string& data);

} // namespace hostile
