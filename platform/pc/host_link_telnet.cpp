#include <cstring>

#include "platform/pc/host_link_internal.h"

namespace pc {

namespace {

// Telnet's command bytes (RFC 854, 855).
constexpr uint8_t telnet_iac = 255;  // interpret as command
constexpr uint8_t telnet_sb = 250;   // subnegotiation begins
constexpr uint8_t telnet_se = 240;   // subnegotiation ends
constexpr uint8_t telnet_will = 251; // WILL, WONT, DO, DONT: 251..254, one option byte follows
constexpr uint8_t telnet_dont = 254;
constexpr uint8_t carriage_return = 13;

constexpr size_t telnet_chunk = 256;

enum class InState {
    data,
    command,     // after IAC
    option,      // after IAC WILL/WONT/DO/DONT: the option byte
    sub,         // inside IAC SB ... IAC SE
    sub_command, // IAC inside a subnegotiation
    after_cr,    // CR seen: a NUL behind it is padding, not a key
};

// The board's raw telnet connection to the caller: the socket carries
// telnet's commands beside the caller's bytes. The board negotiated the
// session before it started us; what the caller's client still sends
// (answers, window sizes, terminal types) is taken off the line here.
struct TelnetLink {
    HostLink link;
    HostLink* inner = nullptr;
    InState state = InState::data;
};

int telnet_write(void* priv, const uint8_t* data, size_t count) {
    TelnetLink& tl = *static_cast<TelnetLink*>(priv);
    // A 255 is a character of code page 437; on the wire it is IAC IAC.
    uint8_t out[telnet_chunk * 2];
    size_t done = 0;
    while (done < count) {
        size_t n = 0;
        for (size_t i = 0; i < telnet_chunk && done < count; ++i, ++done) {
            out[n++] = data[done];
            if (data[done] == telnet_iac) {
                out[n++] = telnet_iac;
            }
        }
        if (tl.inner->write(tl.inner->priv, out, n) < 0) {
            return -1;
        }
    }
    return static_cast<int>(count);
}

// Takes the telnet commands out of `data` in place; returns what is left.
size_t strip_commands(TelnetLink& tl, uint8_t* data, size_t count) {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = data[i];
        switch (tl.state) {
        case InState::after_cr:
            tl.state = InState::data;
            if (byte == 0) {
                break;
            }
            [[fallthrough]];
        case InState::data:
            if (byte == telnet_iac) {
                tl.state = InState::command;
            } else {
                data[kept++] = byte;
                if (byte == carriage_return) {
                    tl.state = InState::after_cr;
                }
            }
            break;
        case InState::command:
            if (byte == telnet_iac) {
                data[kept++] = byte; // IAC IAC: a data byte 255
                tl.state = InState::data;
            } else if (byte == telnet_sb) {
                tl.state = InState::sub;
            } else if (byte >= telnet_will && byte <= telnet_dont) {
                tl.state = InState::option;
            } else {
                tl.state = InState::data; // NOP, GA, AYT...: a command alone
            }
            break;
        case InState::option:
            tl.state = InState::data;
            break;
        case InState::sub:
            if (byte == telnet_iac) {
                tl.state = InState::sub_command;
            }
            break;
        case InState::sub_command:
            tl.state = byte == telnet_se ? InState::data : InState::sub;
            break;
        }
    }
    return kept;
}

int telnet_read(void* priv, uint8_t* data, size_t count) {
    TelnetLink& tl = *static_cast<TelnetLink*>(priv);
    for (;;) {
        int got = tl.inner->read(tl.inner->priv, data, count);
        if (got <= 0) {
            return got;
        }
        size_t kept = strip_commands(tl, data, static_cast<size_t>(got));
        if (kept > 0) {
            return static_cast<int>(kept);
        }
        // Only commands arrived; look whether more is waiting.
    }
}

bool telnet_carrier(void* priv) {
    TelnetLink& tl = *static_cast<TelnetLink*>(priv);
    return tl.inner->carrier(tl.inner->priv);
}

int telnet_flush(void* priv) {
    TelnetLink& tl = *static_cast<TelnetLink*>(priv);
    return tl.inner->flush != nullptr ? tl.inner->flush(tl.inner->priv) : 0;
}

void telnet_configure(void*, uint32_t, uint8_t) {
    // A socket has no line to set.
}

void telnet_close(void* priv) {
    TelnetLink* tl = static_cast<TelnetLink*>(priv);
    tl->inner->close(tl->inner->priv);
    delete tl;
}

} // namespace

HostLink* open_telnet_link(HostLink* inner) {
    if (inner == nullptr) {
        return nullptr;
    }
    TelnetLink* tl = new TelnetLink;
    tl->inner = inner;
    tl->link.write = telnet_write;
    tl->link.read = telnet_read;
    tl->link.carrier = telnet_carrier;
    tl->link.flush = telnet_flush;
    tl->link.configure = telnet_configure;
    tl->link.close = telnet_close;
    tl->link.priv = tl;
    return &tl->link;
}

} // namespace pc
