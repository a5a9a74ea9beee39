#pragma once
// Text-mode reading, as the run time's fopen(..., "rt") and fgets gave it:
// a CR LF pair reads as one LF, a Ctrl-Z ends the file.

namespace dos {

struct TextFile;

TextFile* fopen_text(const char* path); // null with dos::error on failure
// Reads at most size - 1 bytes up to and including the next LF; returns
// buffer, or null at the end of the file with nothing read.
char* fgets(char* buffer, int size, TextFile* file);
int fclose(TextFile* file);

} // namespace dos
