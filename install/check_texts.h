#pragma once
// kro-install --check: the board's text directory, where KRO-SCAN finds
// the comment it stamps into archives (KRO-SCAN.CMT) and the ad list
// (KRO-SCAN.ADS), and writes its sysop log: a directory, with both files
// in it (their names in any case).

#include <string>

#include "install/check_report.h"

// `subject` names the lines ("gfiles"), `named` says how the board names
// the directory to KRO-SCAN ("line 17 of the chain file WWIV writes").
void check_text_directory(const std::string& dir, const std::string& subject,
                          const std::string& named, CheckReport& report);

// Whether `dir` holds a plain file of that name, case aside.
bool has_file_named(const std::string& dir, const char* name);
