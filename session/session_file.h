#pragma once
// What WWIV tells the program about the caller, the board and the port.

#include <cstdint>

struct SessionInfo {
    int16_t user_number;      // line 1
    int16_t node_number;      // line 32
    int16_t ansi_enabled;     // line 14: the caller's terminal takes ANSI
    int16_t screen_width;     // line 9
    int16_t screen_lines;     // line 10
    int16_t security_level;   // line 11
    int16_t co_sysop;         // line 12
    int16_t sysop;            // line 13
    int16_t age;              // line 5
    int16_t files_uploaded;   // line 27
    int16_t files_downloaded; // line 29
    int16_t remote_active;    // line 15: the caller is on line
    int16_t com_port;         // line 21
    uint16_t port_rate;       // line 31: bit/s the port is run at
    char alias[31];           // line 2
    char real_name[31];       // line 3
    char call_sign[9];        // line 4
    char last_logon[9];       // line 8
    char sex;                 // line 6
    char line_setting[5];     // line 30: e.g. "8N1"
    char modem_speed[81];     // line 20
    char data_dir[81];        // line 18
    char log_dir[81];         // line 17, with its trailing backslash
    char log_path[81];        // line 17 followed by line 19
    char sysop_name[81];      // line 23
    char bbs_name[81];        // line 22
    double gold;              // line 7
    double seconds_left;      // line 16
    int32_t logon_time;       // line 24
    int32_t time_on_today;    // line 25
    int32_t kb_uploaded;      // line 26
    int32_t kb_downloaded;    // line 28
};

extern SessionInfo session_info;
// Line 31 in full: a board locked at 115200 writes more than the 16-bit
// SessionInfo.port_rate holds (it keeps the low 16 bits). Set by the
// reader beside the record; 0 at start.
extern uint32_t session_port_rate_bps;

// 0 when read; the negative result of the open when it failed.
int read_session_file(const char* name);
void reset_session_info(); // all zero, as at program start
