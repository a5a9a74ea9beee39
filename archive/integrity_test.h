#pragma once
#include <cstdint>
int16_t test_integrity(const char* directory, const char* name, uint8_t nested);
