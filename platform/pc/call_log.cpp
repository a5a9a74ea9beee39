#include "platform/pc/call_log.h"

#include "platform/pc/machine_internal.h"

namespace pc {

namespace {

struct CallLog {
    bool on = false;                 // recording switched on by a test
    std::vector<CallRecord> records; // in the order the program made them
};

CallLog call_log_state;

} // namespace

void call_log_enable(bool on) {
    call_log_state.on = on;
}

void call_log_clear() {
    call_log_state.records.clear();
}

const std::vector<CallRecord>& call_log() {
    return call_log_state.records;
}

bool call_log_on() {
    return call_log_state.on;
}

void call_log_record(const CallRecord& record) {
    if (call_log_state.on) {
        call_log_state.records.push_back(record);
    }
}

void call_log_reset() {
    call_log_state.on = false;
    call_log_state.records.clear();
}

} // namespace pc
