#pragma once
// The kind of a file from its name, and the status line that the archive
// steps share. What each step runs for a kind is in archive/kind_steps.h,
// the command lines in archive/tool_commands.h.

#include <cstddef>
#include <cstdint>

#include "protocol/upload_kind.h"

// The kinds and the rule that tells them from a name are shared with the
// tool adapters (protocol/upload_kind.h).
using protocol::UploadKind;

// Upper-cases `name` in place and returns its kind by substring search.
UploadKind classify_upload(char* name);

// Shows the open step line: "%2s%-37s : " or, nested, "%4s%-35s : ", with
// the label formed from `label_format` and the file name.
void status_line(const char* label_format, const char* name, uint8_t nested);
