#pragma once
// Nothing archive-like passes SCAN unopened. The nested search opens a
// file as an archive by its DOS name alone, and ClamAV opens neither LZH
// nor ARC nor ZOO, nor sees the ZIP local records a central directory does
// not list: a file holding an archive that the nested search will not open
// as that archive (a ZOO named GAME.DAT, an LZH self-extractor SETUP.EXE,
// a picture with an ARC behind it, a ZIP named .ARJ) holds bytes nobody
// looked at, and cannot be certified clean; so does a file holding a
// container of another format a caller's readers open (a gzip, a 7z, a
// tar...; foreign_containers.h), which none of our extractors opens. A
// file named for a kind the nested search opens (ARJ, ZIP, LZH, ZOO) that
// holds an archive of that kind where its archiver starts reading one
// passes on: its extraction accounts for every other byte of it.

#include <string>

#include "tools/extract/archive_sniff.h"

namespace tools {

struct Unopened {
    bool found = false; // an archive the nested search will not open as one, or a container
    ArchiveFind find;   // the first of them
};

// Looks at the regular file at `host_path`, whose DOS name is `dos_name`
// ("" when DOS sees it under none, as the nested search then never meets
// it). Returns 0 with `unopened` filled, or -1 when the file could not be
// read (then nothing about it can be vouched for).
int find_unopened_archive(const std::string& host_path, const std::string& dos_name,
                          Unopened& unopened);

// The DOS name the directory search shows for the host file at
// `host_path` (its directory's index, aliases included), or "" when it has
// none.
std::string dos_name_for(const std::string& host_path);

} // namespace tools
