#pragma once
// Small helpers shared by the tests of the DOS path, file and search calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/paths.h"
#include "tests/support/temp_dir.h"

namespace dos_test {

// The alias the layer must give `host_name` when nothing collides: the
// first two name characters, the FNV-1a hash of the name folded to 16
// bits, "~1" and the first three extension characters.
inline std::string expected_alias(const std::string& host_name, int rank = 1) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : host_name) {
        hash = (hash ^ c) * 16777619u;
    }
    unsigned folded = ((hash >> 16) ^ hash) & 0xFFFFu;
    auto fix = [](char c) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  (c != 0 && std::string("!#$%&'()-@^_`{}~").find(c) != std::string::npos);
        return ok ? c : '_';
    };
    std::string rest = host_name.substr(host_name.find_first_not_of('.'));
    size_t dot = rest.rfind('.');
    std::string base = rest.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : rest.substr(dot + 1);
    std::string alias;
    for (size_t i = 0; i < base.size() && i < 2; ++i) {
        alias += fix(base[i]);
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", folded);
    alias += hex;
    alias += '~';
    alias += static_cast<char>('0' + rank);
    if (!ext.empty()) {
        alias += '.';
        for (size_t i = 0; i < ext.size() && i < 3; ++i) {
            alias += fix(ext[i]);
        }
    }
    return alias;
}

// The host path of a DOS path, or "" with dos::error set.
inline std::string host_of(const std::string& dos_path,
                           dos::Resolve mode = dos::Resolve::existing) {
    char out[dos::host_path_max];
    dos::error = 0;
    if (dos::host_path(dos_path.c_str(), out, sizeof out, mode) != 0) {
        return "";
    }
    return out;
}

inline std::string dos_form_of(const std::string& outside) {
    char out[dos::host_path_max];
    if (dos::dos_form(outside.c_str(), out, sizeof out) != 0) {
        return "";
    }
    return out;
}

inline std::string dos_name(const std::string& dir, const std::string& host_name) {
    char out[13];
    if (dos::dos_name_of(dir.c_str(), host_name.c_str(), out, sizeof out) != 0) {
        return "";
    }
    return out;
}

// The host temporary directory written in DOS syntax from the root, with
// backslashes ("\tmp\kro-test-Ab12Cd"): the host names are taken as they
// stand where they are plain.
inline std::string dos_syntax(const std::string& host_path) {
    std::string out = host_path;
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
}

// Maps a drive letter for the life of the object.
class DriveMapping {
  public:
    DriveMapping(char letter, const std::string& dir) : name_("KROSCAN_DRIVE_") {
        name_ += letter;
        setenv(name_.c_str(), dir.c_str(), 1);
    }
    ~DriveMapping() { unsetenv(name_.c_str()); }
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

  private:
    std::string name_;
};

class DosFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dos::reset_dir_index();
        dos::error = 0;
    }
    void TearDown() override { dos::reset_dir_index(); }

    std::string at(const std::string& name) const { return dir_ / name; }

    kro_test::TempDir dir_{"kro-dos"};
};

} // namespace dos_test
