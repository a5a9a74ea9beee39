#pragma once
#include <cstdint>
int16_t remove_ads(const char* directory, const char* name, uint8_t nested);
