#pragma once
// A lossy relay between two ring sites on 127.0.0.1, seeded: it drops, duplicates and reorders
// what passes, and mixes in garbage, forged and strangers' datagrams. The near side sends to
// near_port(); the relay forwards to `far` from its own socket, so the far side sees one peer
// address.
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "platform/net/udp_socket.h"

struct relay_fates {
    int drop_percent = 20;
    int duplicate_percent = 10;
    int reorder_depth = 8;     // datagrams held and let go in shuffled order
    int garbage_every = 7;     // one garbage datagram to the far side per this many passed
};

class ring_relay {
public:
    ring_relay(udp_address far, uint32_t seed, relay_fates fates);
    ~ring_relay();
    uint16_t near_port() const { return near_.local_port(); }
    uint64_t garbage_sent() const { return garbage_; }
    uint64_t strangers_sent() const { return strangers_; }
    uint64_t forged_sent() const { return forged_; }
    uint64_t passed() const { return passed_; }

private:
    struct held {
        bool to_far;
        std::vector<uint8_t> bytes;
    };
    void loop();
    void pass(bool to_far, std::vector<uint8_t> bytes);
    void release(size_t keep);
    void send_garbage();

    udp_address far_, near_peer_{};
    relay_fates fates_;
    std::mt19937 random_;
    udp_socket near_, back_, stranger_;
    std::vector<held> held_;
    std::vector<uint8_t> last_good_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> garbage_{0}, forged_{0}, strangers_{0}, passed_{0};
    std::thread thread_;
};
