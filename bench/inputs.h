#pragma once
// The inputs of the measurements, made fresh in a temporary directory:
// archives of the kinds a board takes (made with Debian's zip and arj, LZH
// written here with stored members), GIF and EXE uploads, archives of many
// members with lower-case and long names, archives nested in one archive,
// and a signature database of random hash signatures.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Text-like bytes that compress the way program files and documents do.
std::string filler_bytes(size_t size, uint64_t seed);

bool write_bytes(const std::string& path, const std::string& bytes);

// Runs a Debian archiver that makes an input (program, its argv with argv[0],
// in `cwd`, a plain PATH and the C locale); true when it answered 0.
bool run_archiver(const std::string& program, const std::vector<std::string>& argv,
                  const std::string& cwd);
bool make_directories(const std::string& path);
void remove_tree(const std::string& path);
bool copy_tree_files(const std::string& from_dir, const std::string& to_dir);

struct Member {
    std::string name; // host name inside the archive
    std::string bytes;
};

// Writes `members` into `scratch` (which must be empty) and archives them
// into `archive` with Debian's zip or arj. False when the archiver failed.
bool make_zip(const std::string& scratch, const std::vector<Member>& members,
              const std::string& archive);
bool make_arj(const std::string& scratch, const std::vector<Member>& members,
              const std::string& archive);
// An LZH archive of stored members with level-0 headers.
std::string lzh_bytes(const std::vector<Member>& members);
std::string gif_bytes(size_t size, uint64_t seed);
std::string exe_bytes(size_t size, uint64_t seed);

// The members of an archive of an upload of about `size` bytes: a program,
// its data, a read-me, a document with a long lower-case name, and an ad.
std::vector<Member> upload_members(size_t size, uint64_t seed);

// `count` small members, a third with lower-case 8.3 names, a third with
// long names that only an alias can show, a third in upper case.
std::vector<Member> many_members(size_t count);

// Writes `count` lines "md5:size:name" of random hashes.
bool write_hash_signatures(const std::string& path, size_t count, uint64_t seed);

} // namespace bench
