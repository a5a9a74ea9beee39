#pragma once
#include <cstdint>
int16_t stamp_comment(const char* directory, const char* name, uint8_t nested);
