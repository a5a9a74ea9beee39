#pragma once
// What unzip's test says member by member. unzip answers 5 when it could
// not read a password for an encrypted member, and 5 then outweighs any
// other finding, a bad CRC included. Only a report in which every member
// tested OK but the encrypted ones, skipped for want of a password, makes
// such an archive intact: what those members hold is then the scan's
// question, and an extraction leaves them uncertified.

#include <string>

namespace tools {

// Whether `output` ("unzip -t" standard output) has one line for each of
// `entries` members, each an OK or a skip for want of a password, with
// at least one skip, and nothing else but unzip's own frame and warnings.
bool only_passwords_missing(const std::string& output, long entries);

} // namespace tools
