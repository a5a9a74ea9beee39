#pragma once
// Ad removal: the members that the ad list (KRO-SCAN.ADS beside the sysop
// log) names are deleted from an archive upload, and the ones removed are
// reported from the archiver's listing where it writes one; nothing to do
// for kinds without a deletion or when either file is missing. Returns
// the stage result (host/result_codes.h); `nested` indents the status line.

#include <cstdint>

int16_t remove_ads(const char* directory, const char* name, uint8_t nested);
