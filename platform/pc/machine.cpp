/*
 * Resets the parts of the machine in dependency order and keeps the configuration.
 */
#include "platform/pc/machine.h"

#include "platform/pc/interrupts.h"
#include "platform/pc/machine_internal.h"
#include "platform/pc/uart.h"

namespace pc {

namespace {

PcConfig booted_config;

} // namespace

void boot(const PcConfig& config) {
    booted_config = config;
    call_log_reset();
    ports_reset();
    memory_reset();
    // Clears poll hooks and refills all vectors, so the steps that set either must follow.
    interrupts_reset();
    services_install();
    pic_reset();
    video_reset(config.start_video_mode);
    if (config.int2f_vector_null) {
        set_boot_vector(0x2F, nullptr);
    }
    uart_boot();
}

const PcConfig& config() {
    return booted_config;
}

} // namespace pc
