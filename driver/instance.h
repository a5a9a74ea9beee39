#pragma once
// Which BBS instance the run belongs to, and the session file it reads.

#include <cstddef>
#include <cstdint>

// The value of WWIV_INSTANCE as the run time's atoi reads it (leading
// blanks and a sign allowed, 0 without digits), kept in 16 bits; 0 when
// the variable is unset (null).
int16_t instance_from_text(const char* text);

// "CHAIN.%03d" for instance 2 and above, else "CHAIN.TXT".
void name_session_file(int16_t instance, char* out, size_t capacity);
