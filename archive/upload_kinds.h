#pragma once
// The kind of a file from its name, and the status line that the archive
// steps share. What each step runs for a kind is in archive/kind_steps.h,
// the command lines in archive/tool_commands.h.

#include <cstddef>
#include <cstdint>

enum class UploadKind : uint16_t {
    none = 0, // no upload classified yet
    other = 1,
    arj = 2,
    zip = 4,
    lzh = 8,
    zoo = 16,
    exe = 32,
    com = 64,
    gif = 128,
    arc = 256,
};

// Upper-cases `name` in place and returns its kind by substring search.
UploadKind classify_upload(char* name);

// Shows the open step line: "%2s%-37s : " or, nested, "%4s%-35s : ", with
// the label formed from `label_format` and the file name.
void status_line(const char* label_format, const char* name, uint8_t nested);
