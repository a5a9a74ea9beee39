/*
 * Keeps both directions of a line in memory, so that a test can play the far end. Bytes written
 * through the link gather until the test takes them, and injected bytes wait until the link is
 * read. A lost carrier stops writes at once, but reads report it only after the injected bytes run
 * out. Closing the link frees nothing; the object lives until the test destroys it.
 */
#include <cstring>
#include <deque>
#include <vector>

#include "platform/pc/host_link.h"

namespace pc {

namespace {

// The test's end of a line: what the UART sends is kept for the test to
// take, what the test injects arrives byte by byte.
struct LoopbackLink {
    HostLink link;
    std::vector<uint8_t> sent;    // sent by the UART, not yet taken
    std::deque<uint8_t> incoming; // injected by the test, not yet received
    bool carrier = true;
    uint8_t line_control = 0;
    uint32_t rate_bps = 0;
    size_t writes = 0;     // bytes written so far, for drop_carrier_after
    size_t drop_after = 0; // 0: never; n: carrier drops with the n-th byte
};

int loop_write(void* priv, const uint8_t* data, size_t count) {
    LoopbackLink& ll = *static_cast<LoopbackLink*>(priv);
    if (!ll.carrier) {
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        ll.sent.push_back(data[i]);
        ++ll.writes;
        // With 10 bytes already written and a drop set 3 ahead, drop_after is 13: a write of 5
        // keeps 3 bytes and returns 3, and the next write returns -1.
        if (ll.drop_after != 0 && ll.writes >= ll.drop_after) {
            ll.carrier = false;
            return static_cast<int>(i + 1);
        }
    }
    return static_cast<int>(count);
}

int loop_read(void* priv, uint8_t* data, size_t count) {
    LoopbackLink& ll = *static_cast<LoopbackLink*>(priv);
    size_t n = 0;
    while (n < count && !ll.incoming.empty()) {
        data[n++] = ll.incoming.front();
        ll.incoming.pop_front();
    }
    if (n == 0 && !ll.carrier) {
        return -1;
    }
    return static_cast<int>(n);
}

bool loop_carrier(void* priv) {
    return static_cast<LoopbackLink*>(priv)->carrier;
}

void loop_configure(void* priv, uint32_t rate_bps, uint8_t line_control) {
    LoopbackLink& ll = *static_cast<LoopbackLink*>(priv);
    ll.rate_bps = rate_bps;
    ll.line_control = line_control;
}

void loop_close(void*) {
    // The test owns the loopback and destroys it itself.
}

LoopbackLink* as_loopback(HostLink* link) {
    // Valid only for links from loopback_link_create: the priv of another backend points to a
    // different type, and the cast cannot tell.
    return link != nullptr ? static_cast<LoopbackLink*>(link->priv) : nullptr;
}

} // namespace

HostLink* loopback_link_create() {
    LoopbackLink* ll = new LoopbackLink;
    // flush and modem_control stay null: both are optional, and nothing is held back here.
    ll->link.write = loop_write;
    ll->link.read = loop_read;
    ll->link.carrier = loop_carrier;
    ll->link.configure = loop_configure;
    ll->link.close = loop_close;
    ll->link.priv = ll;
    return &ll->link;
}

size_t loopback_sent_size(HostLink* link) {
    LoopbackLink* ll = as_loopback(link);
    return ll != nullptr ? ll->sent.size() : 0;
}

size_t loopback_take_sent(HostLink* link, uint8_t* dest, size_t capacity) {
    LoopbackLink* ll = as_loopback(link);
    if (ll == nullptr) {
        return 0;
    }
    size_t n = ll->sent.size() < capacity ? ll->sent.size() : capacity;
    if (n > 0) {
        std::memcpy(dest, ll->sent.data(), n);
        // What did not fit in dest moves to the front, so the next call goes on from there.
        ll->sent.erase(ll->sent.begin(), ll->sent.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return n;
}

void loopback_inject(HostLink* link, const uint8_t* data, size_t count) {
    LoopbackLink* ll = as_loopback(link);
    if (ll != nullptr) {
        ll->incoming.insert(ll->incoming.end(), data, data + count);
    }
}

void loopback_set_carrier(HostLink* link, bool up) {
    LoopbackLink* ll = as_loopback(link);
    if (ll != nullptr) {
        ll->carrier = up;
    }
}

void loopback_drop_carrier_after(HostLink* link, size_t byte_count) {
    LoopbackLink* ll = as_loopback(link);
    if (ll != nullptr) {
        // Stored as a running total, so bytes written before this call do not count towards the
        // drop.
        ll->drop_after = byte_count != 0 ? ll->writes + byte_count : 0;
    }
}

void loopback_line(HostLink* link, uint32_t& rate_bps, uint8_t& line_control) {
    LoopbackLink* ll = as_loopback(link);
    rate_bps = ll != nullptr ? ll->rate_bps : 0;
    line_control = ll != nullptr ? ll->line_control : 0;
}

void loopback_link_destroy(HostLink* link) {
    // link is a member of the object deleted here, so the pointer is dead afterwards; null is
    // accepted and does nothing.
    delete as_loopback(link);
}

} // namespace pc
