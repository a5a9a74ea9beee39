#pragma once
#include <cstdint>
int16_t scan_upload(const char* directory, const char* name, uint8_t nested);
