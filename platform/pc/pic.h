#pragma once
// The 8259 interrupt controller: mask register at 21h, EOI at 20h.
// IRQ n reaches vector 08h + n when its line is raised, it is unmasked,
// not in service (nor one of higher priority), and interrupts are enabled.

#include <cstdint>

namespace pc {

// A device's interrupt line, level-sensitive: raised until lowered.
void pic_set_irq_line(int irq, bool raised);

uint8_t pic_mask();       // IMR as the program last wrote it
uint8_t pic_in_service(); // ISR
uint8_t pic_requests();   // lines currently raised

} // namespace pc
