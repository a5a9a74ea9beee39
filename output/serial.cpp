// Interrupt-driven driver for the 8250-family UARTs on ports 1 to 8.

#include "output/serial.h"

#include <cstdlib>

#include "output/report_log.h"
#include "output/screen_output.h"
#include "platform/dos/process.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart.h"
#include "protocol/exit_codes.h"
#include "session/session_file.h"

SerialPort* port_table[serial_port_count] = {};
const uint16_t port_base_table[serial_port_count] = {0x3F8,  0x2F8,  0x3220, 0x3228,
                                                     0x4220, 0x4228, 0x5220, 0x5228};
pc::InterruptHandler saved_irq4_vector = nullptr;
pc::InterruptHandler saved_irq3_vector = nullptr;

namespace {

// UART register offsets from a port's base.
constexpr uint16_t reg_data = 0;          // receive buffer / transmit holding / divisor low
constexpr uint16_t reg_int_enable = 1;    // interrupt enable / divisor high
constexpr uint16_t reg_int_ident = 2;     // interrupt identification
constexpr uint16_t reg_line_control = 3;  // line control
constexpr uint16_t reg_modem_control = 4; // modem control
constexpr uint16_t reg_line_status = 5;   // line status
constexpr uint16_t reg_modem_status = 6;  // modem status

constexpr uint8_t enable_none = 0;
constexpr uint8_t enable_rx = 1;    // received data available
constexpr uint8_t enable_rx_tx = 3; // ... and transmit holding register empty
constexpr uint8_t ident_rx = 4;     // received data available
constexpr uint8_t ident_tx = 2;     // transmit holding register empty
constexpr uint8_t divisor_latch = 0x80;
constexpr uint8_t modem_setup = 0x07; // DTR, RTS, OUT1
constexpr uint8_t modem_open = 0x0B;  // DTR, RTS, OUT2
constexpr uint8_t close_mode_bits = 0x03;
constexpr uint8_t status_thre = 0x20; // transmit holding register empty

// The 8259.
constexpr uint16_t pic_command_port = 0x20;
constexpr uint16_t pic_mask_port = 0x21;
constexpr uint8_t pic_eoi = 0x20; // non-specific end of interrupt
constexpr uint8_t irq4_mask_bit = 0x10;
constexpr uint8_t irq3_mask_bit = 0x08;
constexpr int irq4_vector = 0x0C;
constexpr int irq3_vector = 0x0B;

constexpr uint8_t xon = 0x11;
constexpr uint8_t xoff = 0x13;

constexpr uint32_t uart_clock_rate_bps = 115200;
constexpr uint16_t remote_rx_size = 4096;
constexpr uint16_t remote_tx_size = 0;

// Second value of the open failure line, by cause.
constexpr int open_error_port = 1;   // port outside 1-8
constexpr int open_error_rate = 2;   // rate 0: no divisor
constexpr int open_error_line = 3;   // data or stop bits not digits
constexpr int open_error_link = 4;   // the host line behind the port cannot be opened
constexpr int open_error_memory = 5; // no memory for the record or its buffers

uint8_t line_control_byte(int parity, int data_bits, int stop_bits) {
    int value = (((stop_bits - 1) & 1) << 2) | (data_bits - 5) | ((parity & 7) << 3);
    return static_cast<uint8_t>(value & 0x3F);
}

void program_line(uint16_t base, uint16_t rate_bps, int parity, int data_bits, int stop_bits) {
    uint16_t divisor = static_cast<uint16_t>(uart_clock_rate_bps / rate_bps);
    pc::outportb(static_cast<uint16_t>(base + reg_line_control), divisor_latch);
    pc::outportb(static_cast<uint16_t>(base + reg_data), static_cast<uint8_t>(divisor & 0xFF));
    pc::outportb(static_cast<uint16_t>(base + reg_int_enable), static_cast<uint8_t>(divisor >> 8));
    pc::outportb(static_cast<uint16_t>(base + reg_line_control),
                 line_control_byte(parity, data_bits, stop_bits));
}

void release(SerialPort* port) {
    std::free(port->rx_start);
    std::free(port->tx_start);
    std::free(port);
}

int slot_of(const SerialPort* port) {
    if (port == nullptr) {
        return -1;
    }
    for (int slot = 0; slot < serial_port_count; ++slot) {
        if (port_table[slot] == port) {
            return slot;
        }
    }
    return -1;
}

// Stores a received byte; a full ring drops its oldest byte.
void store_received(SerialPort* port, uint8_t byte) {
    *port->rx_head = byte;
    if (++port->rx_head == port->rx_end) {
        port->rx_head = port->rx_start;
    }
    port->rx_count = static_cast<uint16_t>(port->rx_count + 1);
    if (port->rx_head == port->rx_tail) {
        if (++port->rx_tail == port->rx_end) {
            port->rx_tail = port->rx_start;
        }
        port->rx_count = static_cast<uint16_t>(port->rx_count - 1);
    }
}

void send_next(SerialPort* port) {
    pc::outportb(static_cast<uint16_t>(port->base + reg_data), *port->tx_tail);
    if (++port->tx_tail == port->tx_end) {
        port->tx_tail = port->tx_start;
    }
    port->tx_count = static_cast<uint16_t>(port->tx_count - 1);
}

// Queues a flow-control byte for the other side; false when the ring is
// full (or there is none), so that the caller leaves its flag as it was.
bool queue_control(SerialPort* port, uint8_t byte) {
    if (port->tx_start == nullptr) {
        return false;
    }
    uint8_t* next = port->tx_head + 1;
    if (next == port->tx_end) {
        next = port->tx_start;
    }
    if (next == port->tx_tail) {
        return false;
    }
    *port->tx_head = byte;
    port->tx_head = next;
    port->tx_count = static_cast<uint16_t>(port->tx_count + 1);
    return true;
}

// IRQ3: ports 2 to 8 share the line, so every open one is served.
void shared_handler() {
    for (int slot = 1; slot < serial_port_count; ++slot) {
        SerialPort* port = port_table[slot];
        if (port == nullptr) {
            continue;
        }
        uint8_t ident = pc::inportb(static_cast<uint16_t>(port->base + reg_int_ident));
        if (ident == ident_rx) {
            store_received(port, pc::inportb(static_cast<uint16_t>(port->base + reg_data)));
        } else if (ident == ident_tx && port->tx_count != 0) {
            send_next(port);
        }
    }
    pc::outportb(pic_command_port, pic_eoi);
}

// IRQ4: port 1 alone, with XON/XOFF flow control when it is asked for.
void port1_handler() {
    SerialPort* port = port_table[0];
    if (port != nullptr) {
        uint8_t ident = pc::inportb(static_cast<uint16_t>(port->base + reg_int_ident));
        if (ident == ident_rx) {
            uint8_t byte = pc::inportb(static_cast<uint16_t>(port->base + reg_data));
            if (port->flow_control != 0 && byte == xon) {
                port->tx_paused = 0;
                if (port->tx_count != 0) {
                    send_next(port);
                }
            } else if (port->flow_control != 0 && byte == xoff) {
                port->tx_paused = 1;
            } else {
                store_received(port, byte);
                if (port->xoff_sent != 0) {
                    if (port->rx_count < port->xon_threshold && queue_control(port, xon)) {
                        port->xoff_sent = 0;
                    }
                } else if (port->rx_count > port->xoff_threshold && queue_control(port, xoff)) {
                    port->xoff_sent = 1;
                }
            }
        } else if (ident == ident_tx && port->tx_count != 0 && port->tx_paused == 0) {
            send_next(port);
        }
    }
    pc::outportb(pic_command_port, pic_eoi);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int parity_code(char letter) {
    switch (letter) {
    case 'N':
        return parity_none;
    case 'O':
        return parity_odd;
    case 'E':
        return parity_even;
    case 'M':
        return parity_mark;
    case 'S':
    case ' ':
        return parity_space;
    default:
        return parity_none;
    }
}

[[noreturn]] void fail_open(int port, int error) {
    log_printf("Error Opening Com Port %d Error %d", port, error);
    dos::exit_process(protocol::exit_session_or_test);
}

} // namespace

SerialPort* serial_open(int port, uint16_t rate_bps, int parity, int data_bits, int stop_bits,
                        uint16_t rx_size, uint16_t tx_size) {
    // A rate of 0 has no divisor, and an empty receive ring has no room
    // for the byte the handler stores before it checks for a full ring.
    if (port < 1 || port > serial_port_count || rate_bps == 0 || rx_size == 0) {
        return nullptr;
    }
    int slot = port - 1;
    if (port_table[slot] != nullptr) {
        release(port_table[slot]);
        port_table[slot] = nullptr;
    }
    SerialPort* record = static_cast<SerialPort*>(std::calloc(1, sizeof(SerialPort)));
    if (record == nullptr) {
        return nullptr;
    }
    port_table[slot] = record;
    record->base = port_base_table[slot];
    record->rx_start = static_cast<uint8_t*>(std::malloc(rx_size));
    if (tx_size != 0) {
        record->tx_start = static_cast<uint8_t*>(std::malloc(tx_size));
    }
    if (record->rx_start == nullptr || (tx_size != 0 && record->tx_start == nullptr)) {
        release(record);
        port_table[slot] = nullptr;
        return nullptr;
    }
    record->rx_end = record->rx_start + rx_size;
    record->rx_head = record->rx_start;
    record->rx_tail = record->rx_start;
    if (tx_size != 0) {
        record->tx_end = record->tx_start + tx_size;
        record->tx_head = record->tx_start;
        record->tx_tail = record->tx_start;
    }
    record->xon_threshold = 0;
    record->xoff_threshold = 65535;

    uint16_t base = record->base;
    pc::outportb(static_cast<uint16_t>(base + reg_int_enable), enable_none);
    pc::inportb(static_cast<uint16_t>(base + reg_int_ident));
    pc::outportb(static_cast<uint16_t>(base + reg_modem_control), modem_setup);
    pc::inportb(static_cast<uint16_t>(base + reg_data));

    pc::disable();
    if (port == 1) {
        if (saved_irq4_vector == nullptr) {
            saved_irq4_vector = pc::getvect(irq4_vector);
            pc::setvect(irq4_vector, port1_handler);
        }
    } else if (saved_irq3_vector == nullptr) {
        saved_irq3_vector = pc::getvect(irq3_vector);
        pc::setvect(irq3_vector, shared_handler);
    }
    pc::enable();

    program_line(base, rate_bps, parity, data_bits, stop_bits);

    uint8_t mask_bit = port == 1 ? irq4_mask_bit : irq3_mask_bit;
    pc::outportb(pic_mask_port, static_cast<uint8_t>(pc::inportb(pic_mask_port) & ~mask_bit));

    pc::inportb(static_cast<uint16_t>(base + reg_line_status));
    pc::inportb(static_cast<uint16_t>(base + reg_modem_status));
    pc::outportb(static_cast<uint16_t>(base + reg_int_enable),
                 record->tx_start != nullptr ? enable_rx_tx : enable_rx);
    pc::outportb(static_cast<uint16_t>(base + reg_modem_control), modem_open);
    return record;
}

SerialPort* serial_close(SerialPort* port, int mode) {
    int slot = slot_of(port);
    if (slot < 0) {
        return nullptr;
    }
    pc::outportb(static_cast<uint16_t>(port->base + reg_modem_control),
                 static_cast<uint8_t>(mode & close_mode_bits));
    pc::outportb(static_cast<uint16_t>(port->base + reg_int_enable), enable_none);
    port_table[slot] = nullptr;

    if (slot == 0) {
        pc::outportb(pic_mask_port,
                     static_cast<uint8_t>(pc::inportb(pic_mask_port) | irq4_mask_bit));
        pc::disable();
        pc::setvect(irq4_vector, saved_irq4_vector);
        pc::enable();
        saved_irq4_vector = nullptr;
    } else {
        bool shared_in_use = false;
        for (int other = 1; other < serial_port_count; ++other) {
            shared_in_use = shared_in_use || port_table[other] != nullptr;
        }
        if (!shared_in_use) {
            pc::outportb(pic_mask_port,
                         static_cast<uint8_t>(pc::inportb(pic_mask_port) | irq3_mask_bit));
            pc::disable();
            pc::setvect(irq3_vector, saved_irq3_vector);
            pc::enable();
            saved_irq3_vector = nullptr;
        }
    }
    release(port);
    return nullptr;
}

int serial_put(int byte, SerialPort* port) {
    if (port->tx_count == 0) {
        while ((pc::inportb(static_cast<uint16_t>(port->base + reg_line_status)) & status_thre) ==
               0) {
        }
        pc::outportb(static_cast<uint16_t>(port->base + reg_data), static_cast<uint8_t>(byte));
        return byte;
    }
    uint8_t* next = port->tx_head + 1;
    if (next == port->tx_end) {
        next = port->tx_start;
    }
    while (next == port->tx_tail) {
        if (port->tx_paused != 0) {
            return -1;
        }
        // The handler makes room between two steps of this wait.
        pc::poll();
    }
    *port->tx_head = static_cast<uint8_t>(byte);
    port->tx_head = next;
    port->tx_count = static_cast<uint16_t>(port->tx_count + 1);
    return byte;
}

int serial_modem_status(SerialPort* port) {
    if (port == nullptr) {
        return -1;
    }
    return pc::inportb(static_cast<uint16_t>(port->base + reg_modem_status));
}

int serial_set_line(SerialPort* port, uint16_t rate_bps, int parity, int data_bits, int stop_bits) {
    if (port == nullptr || rate_bps == 0) {
        return -1;
    }
    program_line(port->base, rate_bps, parity, data_bits, stop_bits);
    return 0;
}

int serial_port_number(SerialPort* port) {
    return slot_of(port) + 1;
}

void open_remote_link() {
    if (session_info.remote_active == 0) {
        return;
    }
    // Everything is checked before a register is touched, so a bad
    // session file leaves the modem and the PIC as the board left them.
    int port = session_info.com_port;
    if (port < 1 || port > serial_port_count) {
        fail_open(port, open_error_port);
    }
    // A board locked at 115200 writes a rate the 16-bit field cannot hold;
    // the whole number of line 31 decides. Past 65535 the port is run at
    // divisor 1, the UART's fastest, and the host line at the rate named.
    uint32_t rate_bps =
        session_port_rate_bps > 0xFFFF ? session_port_rate_bps : session_info.port_rate;
    uint16_t port_rate = rate_bps > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(rate_bps);
    if (port_rate == 0) {
        fail_open(port, open_error_rate);
    }
    const char* line = session_info.line_setting;
    if (!is_digit(line[0]) || line[1] == '\0' || !is_digit(line[2])) {
        fail_open(port, open_error_line);
    }
    // Any digits make a line-control byte by the driver's formula ("9N1"
    // gives 5 data bits and 2 stop bits, "8N3" one stop bit); the host
    // line takes what that byte says.
    int data_bits = line[0] - '0';
    int parity = parity_code(line[1]);
    int stop_bits = line[2] - '0';
    if (pc::attach_com_link(port) != 0) {
        fail_open(port, open_error_link);
    }
    pc::set_line_rate(port, rate_bps);
    remote_link =
        serial_open(port, port_rate, parity, data_bits, stop_bits, remote_rx_size, remote_tx_size);
    if (remote_link == nullptr) {
        fail_open(port, open_error_memory);
    }
}

void reset_serial() {
    for (SerialPort*& port : port_table) {
        if (port != nullptr) {
            release(port);
            port = nullptr;
        }
    }
    saved_irq4_vector = nullptr;
    saved_irq3_vector = nullptr;
}
