#include "platform/pc/uart.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/interrupts.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "protocol/environment.h"

namespace pc {

namespace {

// Register offsets from a UART's base.
constexpr uint16_t uart_rbr = 0; // receive buffer (read), transmit holding (write)
constexpr uint16_t uart_ier = 1; // interrupt enable
constexpr uint16_t uart_iir = 2; // interrupt identification (read only)
constexpr uint16_t uart_lcr = 3; // line control
constexpr uint16_t uart_mcr = 4; // modem control
constexpr uint16_t uart_lsr = 5; // line status
constexpr uint16_t uart_msr = 6; // modem status
constexpr uint16_t uart_scr = 7; // scratch
constexpr uint16_t uart_port_count = 8;

constexpr uint8_t ier_rdi = 0x01;  // received data available
constexpr uint8_t ier_thri = 0x02; // transmit holding register empty
constexpr uint8_t ier_rlsi = 0x04; // receiver line status
constexpr uint8_t ier_msi = 0x08;  // modem status
constexpr uint8_t ier_mask = 0x0F; // the 8250 has no more enable bits

constexpr uint8_t iir_no_int = 0x01; // no interrupt pending
constexpr uint8_t iir_msi = 0x00;    // modem status changed
constexpr uint8_t iir_thri = 0x02;   // transmit holding register empty
constexpr uint8_t iir_rdi = 0x04;    // received data available
constexpr uint8_t iir_rlsi = 0x06;   // receiver line status

constexpr uint8_t lcr_dlab = 0x80; // divisor latch access

constexpr uint8_t mcr_dtr = 0x01;  // data terminal ready
constexpr uint8_t mcr_rts = 0x02;  // request to send
constexpr uint8_t mcr_out2 = 0x08; // gates the interrupt line to the PIC on PC boards
constexpr uint8_t mcr_mask = 0x1F; // bits 5-7 read as zero

constexpr uint8_t lsr_dr = 0x01;   // data ready
constexpr uint8_t lsr_oe = 0x02;   // overrun error
constexpr uint8_t lsr_thre = 0x20; // transmit holding register empty
constexpr uint8_t lsr_temt = 0x40; // transmitter empty
constexpr uint8_t lsr_errors = 0x1E;

constexpr uint8_t msr_ddcd = 0x08; // delta data carrier detect
constexpr uint8_t msr_cts = 0x10;  // clear to send
constexpr uint8_t msr_dsr = 0x20;  // data set ready
constexpr uint8_t msr_dcd = 0x80;  // data carrier detect
constexpr uint8_t msr_deltas = 0x0F;

constexpr uint32_t uart_clock_rate_bps = 115200; // 1.8432 MHz crystal over 16
constexpr uint16_t power_on_divisor = 0x0C;      // 9600 bit/s

constexpr std::array<uint16_t, com_port_count> com_bases = {0x3F8,  0x2F8,  0x3220, 0x3228,
                                                            0x4220, 0x4228, 0x5220, 0x5228};

struct Uart {
    int com = 0;       // 1..8
    uint16_t base = 0; // first of its 8 ports
    int irq = 0;       // PIC line
    uint8_t rbr = 0;   // byte last received
    uint8_t ier = 0;   // interrupt enable
    uint8_t lcr = 0;   // line control
    uint8_t mcr = 0;   // modem control
    uint8_t lsr = 0;   // line status
    uint8_t msr = 0;   // modem status as last read (deltas accumulate)
    uint8_t scr = 0;   // scratch
    uint16_t divisor = 0;
    bool thr_ipending = false;  // a transmit-empty interrupt waits to be identified
    bool line = false;          // this UART's interrupt output, after OUT2
    HostLink* link = nullptr;   // line side; null: nothing attached
    bool owns_link = false;     // opened by attach_com_link, closed on detach
    uint32_t line_rate_bps = 0; // set_line_rate: the host line's rate in full
};

std::array<Uart, com_port_count> uarts;

// The interrupt that IIR reports now, by the 8250's priorities.
uint8_t pending_interrupt(const Uart& u) {
    if ((u.ier & ier_rlsi) != 0 && (u.lsr & lsr_errors) != 0) {
        return iir_rlsi;
    }
    if ((u.ier & ier_rdi) != 0 && (u.lsr & lsr_dr) != 0) {
        return iir_rdi;
    }
    if ((u.ier & ier_thri) != 0 && u.thr_ipending) {
        return iir_thri;
    }
    if ((u.ier & ier_msi) != 0 && (u.msr & msr_deltas) != 0) {
        return iir_msi;
    }
    return iir_no_int;
}

// Recomputes this UART's output line and the PIC line it shares. COM2..8
// are wired together on IRQ3, so the line is the OR of all of them.
void update_irq(Uart& u) {
    u.line = (u.mcr & mcr_out2) != 0 && pending_interrupt(u) != iir_no_int;
    bool raised = false;
    for (const Uart& other : uarts) {
        if (other.irq == u.irq && other.line) {
            raised = true;
        }
    }
    pic_set_irq_line(u.irq, raised);
}

void refresh_carrier(Uart& u) {
    bool up = u.link != nullptr && u.link->carrier != nullptr && u.link->carrier(u.link->priv);
    bool was_up = (u.msr & msr_dcd) != 0;
    if (up != was_up) {
        u.msr = static_cast<uint8_t>((u.msr & ~msr_dcd) | (up ? msr_dcd : 0) | msr_ddcd);
    }
    // A modem with a link behind it is powered and ready to take data.
    uint8_t ready = u.link != nullptr ? static_cast<uint8_t>(msr_cts | msr_dsr) : 0;
    u.msr = static_cast<uint8_t>((u.msr & ~(msr_cts | msr_dsr)) | ready);
}

void transmit(Uart& u, uint8_t value) {
    if (u.link != nullptr && u.link->write != nullptr) {
        u.link->write(u.link->priv, &value, 1);
    }
    // The byte leaves at once: the holding register is free again and a
    // new transmit-empty interrupt is due.
    u.lsr = static_cast<uint8_t>(u.lsr | lsr_thre | lsr_temt);
    u.thr_ipending = true;
}

void configure_link(Uart& u) {
    if (u.link == nullptr || u.link->configure == nullptr) {
        return;
    }
    // A divisor of 0 stops the baud generator on the real chip; there is
    // no rate to hand on then.
    uint32_t rate_bps = u.divisor != 0 ? uart_clock_rate_bps / u.divisor : 0;
    if (u.line_rate_bps != 0 && u.divisor == divisor_for_rate(u.line_rate_bps)) {
        rate_bps = u.line_rate_bps;
    }
    u.link->configure(u.link->priv, rate_bps, u.lcr);
}

uint8_t uart_read(uint16_t port, void* priv) {
    Uart& u = *static_cast<Uart*>(priv);
    uint8_t value = 0xFF;
    switch (port - u.base) {
    case uart_rbr:
        if ((u.lcr & lcr_dlab) != 0) {
            value = static_cast<uint8_t>(u.divisor & 0xFF);
        } else {
            value = u.rbr;
            u.lsr = static_cast<uint8_t>(u.lsr & ~(lsr_dr | lsr_oe));
        }
        break;
    case uart_ier:
        value = (u.lcr & lcr_dlab) != 0 ? static_cast<uint8_t>(u.divisor >> 8) : u.ier;
        break;
    case uart_iir:
        value = pending_interrupt(u);
        // Reading IIR while it names the transmit-empty interrupt is what
        // acknowledges that interrupt.
        if (value == iir_thri) {
            u.thr_ipending = false;
        }
        break;
    case uart_lcr:
        value = u.lcr;
        break;
    case uart_mcr:
        value = u.mcr;
        break;
    case uart_lsr:
        value = u.lsr;
        u.lsr = static_cast<uint8_t>(u.lsr & ~lsr_errors);
        break;
    case uart_msr:
        refresh_carrier(u);
        value = u.msr;
        u.msr = static_cast<uint8_t>(u.msr & ~msr_deltas);
        break;
    case uart_scr:
        value = u.scr;
        break;
    default:
        break;
    }
    update_irq(u);
    return value;
}

void uart_write(uint16_t port, uint8_t value, void* priv) {
    Uart& u = *static_cast<Uart*>(priv);
    switch (port - u.base) {
    case uart_rbr:
        if ((u.lcr & lcr_dlab) != 0) {
            u.divisor = static_cast<uint16_t>((u.divisor & 0xFF00) | value);
        } else {
            transmit(u, value);
        }
        break;
    case uart_ier:
        if ((u.lcr & lcr_dlab) != 0) {
            u.divisor = static_cast<uint16_t>((u.divisor & 0x00FF) | (value << 8));
        } else {
            uint8_t enabled = static_cast<uint8_t>(value & ier_mask);
            // Enabling the transmit-empty interrupt while the holding
            // register is empty raises it at once.
            if ((enabled & ier_thri) != 0 && (u.ier & ier_thri) == 0 && (u.lsr & lsr_thre) != 0) {
                u.thr_ipending = true;
            }
            u.ier = enabled;
        }
        break;
    case uart_iir:
        break; // read only on the 8250 (no FIFO control register)
    case uart_lcr: {
        bool closes_latch = (u.lcr & lcr_dlab) != 0 && (value & lcr_dlab) == 0;
        u.lcr = value;
        if (closes_latch) {
            configure_link(u);
        }
        break;
    }
    case uart_mcr:
        u.mcr = static_cast<uint8_t>(value & mcr_mask);
        if (u.link != nullptr && u.link->modem_control != nullptr) {
            u.link->modem_control(u.link->priv, static_cast<uint8_t>(u.mcr & (mcr_dtr | mcr_rts)));
        }
        break;
    case uart_lsr:
    case uart_msr:
        break; // factory test registers: writes are ignored
    case uart_scr:
        u.scr = value;
        break;
    default:
        break;
    }
    update_irq(u);
}

// Takes in at most one byte per delivery point, and only when the
// receive buffer is free, so nothing is overrun while the program keeps up.
void uart_poll(void* priv) {
    Uart& u = *static_cast<Uart*>(priv);
    if (u.link == nullptr || u.link->read == nullptr || (u.lsr & lsr_dr) != 0) {
        return;
    }
    uint8_t byte = 0;
    if (u.link->read(u.link->priv, &byte, 1) == 1) {
        u.rbr = byte;
        u.lsr = static_cast<uint8_t>(u.lsr | lsr_dr);
        update_irq(u);
    }
}

void power_on(Uart& u) {
    HostLink* link = u.link;
    u = Uart{};
    u.link = link;
    u.lsr = lsr_thre | lsr_temt;
    u.divisor = power_on_divisor;
}

void release_link(Uart& u) {
    if (u.link != nullptr && u.link->flush != nullptr) {
        u.link->flush(u.link->priv);
    }
    if (u.owns_link && u.link != nullptr && u.link->close != nullptr) {
        u.link->close(u.link->priv);
    }
    u.link = nullptr;
    u.owns_link = false;
    u.msr = 0;
}

Uart* uart_at(int com) {
    if (com < 1 || com > com_port_count) {
        return nullptr;
    }
    return &uarts[static_cast<size_t>(com - 1)];
}

} // namespace

uint16_t uart_base(int com) {
    return com >= 1 && com <= com_port_count ? com_bases[static_cast<size_t>(com - 1)] : 0;
}

int uart_irq(int com) {
    return com == 1 ? 4 : 3;
}

void uart_boot() {
    for (int com = 1; com <= com_port_count; ++com) {
        Uart& u = uarts[static_cast<size_t>(com - 1)];
        release_link(u);
        power_on(u);
        u.com = com;
        u.base = uart_base(com);
        u.irq = uart_irq(com);
        register_ports(u.base, uart_port_count, uart_read, uart_write, &u);
        register_poll_hook(uart_poll, &u);
    }
}

int attach_com_link(int com) {
    Uart* u = uart_at(com);
    if (u == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (u->link != nullptr) {
        return 0;
    }
    const protocol::VariableName name = protocol::com_variable(com);
    const char* setting = std::getenv(name.text);
    if (setting == nullptr || setting[0] == '\0') {
        return 0;
    }
    HostLink* link = open_host_link(setting);
    if (link == nullptr) {
        return -1;
    }
    static bool close_at_exit = false;
    if (!close_at_exit) {
        // However the run ends by exit(), what a line holds back still
        // reaches the caller and a tty gets its settings back.
        std::atexit(close_links);
        close_at_exit = true;
    }
    u->link = link;
    u->owns_link = true;
    // The modem lines are left alone until the program writes MCR: a
    // modem that holds a call must not see DTR drop as the link opens.
    configure_link(*u);
    return 0;
}

void attach_link(int com, HostLink* link) {
    Uart* u = uart_at(com);
    if (u == nullptr) {
        return;
    }
    release_link(*u);
    u->link = link;
}

void detach_link(int com) {
    Uart* u = uart_at(com);
    if (u != nullptr) {
        release_link(*u);
        update_irq(*u);
    }
}

void set_line_rate(int com, uint32_t rate_bps) {
    Uart* u = uart_at(com);
    if (u != nullptr) {
        u->line_rate_bps = rate_bps;
    }
}

uint16_t divisor_for_rate(uint32_t rate_bps) {
    if (rate_bps == 0) {
        return 0;
    }
    uint32_t kept = rate_bps > 0xFFFF ? 0xFFFF : rate_bps;
    uint32_t divisor = uart_clock_rate_bps / kept;
    return static_cast<uint16_t>(divisor == 0 ? 1 : divisor);
}

void flush_links() {
    for (Uart& u : uarts) {
        if (u.link != nullptr && u.link->flush != nullptr) {
            u.link->flush(u.link->priv);
        }
    }
}

void close_links() {
    for (Uart& u : uarts) {
        release_link(u);
    }
}

HostLink* attached_link(int com) {
    Uart* u = uart_at(com);
    return u != nullptr ? u->link : nullptr;
}

} // namespace pc
