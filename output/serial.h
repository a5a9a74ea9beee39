#pragma once
// Interrupt-driven driver for the 8250-family UARTs on ports 1 to 8, and
// the opening of the caller's port on it.

#include <cstdint>

#include "platform/pc/interrupts.h"

struct SerialPort {
    uint16_t base;
    uint8_t* rx_start;
    uint8_t* rx_end;
    uint8_t* rx_head;
    uint8_t* rx_tail;
    volatile uint16_t rx_count;
    uint8_t* tx_start;
    uint8_t* tx_end;
    uint8_t* tx_head;
    uint8_t* tx_tail;
    volatile uint16_t tx_count;
    uint16_t xon_threshold;
    uint16_t xoff_threshold;
    uint8_t flow_control;
    uint8_t xoff_sent;
    volatile uint8_t tx_paused;
};

constexpr int serial_port_count = 8;
extern SerialPort* port_table[serial_port_count];
extern const uint16_t port_base_table[serial_port_count];
extern pc::InterruptHandler saved_irq4_vector;
extern pc::InterruptHandler saved_irq3_vector;

// Parity codes as line-control bits 3-5 take them.
constexpr int parity_none = 0;
constexpr int parity_odd = 1;
constexpr int parity_even = 3;
constexpr int parity_mark = 5;
constexpr int parity_space = 7;

SerialPort* serial_open(int port, uint16_t rate_bps, int parity, int data_bits, int stop_bits,
                        uint16_t rx_size, uint16_t tx_size);
SerialPort* serial_close(SerialPort* port, int mode); // always null
int serial_put(int byte, SerialPort* port);
int serial_modem_status(SerialPort* port);
int serial_set_line(SerialPort* port, uint16_t rate_bps, int parity, int data_bits, int stop_bits);
int serial_port_number(SerialPort* port);

// Opens the caller's port into remote_link when the caller is on line;
// ends the run with "Error Opening Com Port %d Error %d" and status 1.
void open_remote_link();
void reset_serial(); // empty table, handlers not installed
