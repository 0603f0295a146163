/*
 * Relays UDP datagrams between a near peer and a fixed far address on a thread of its own, and
 * drops, doubles, reorders and corrupts them by seeded chance. What arrives on one socket waits in
 * a shared held list and leaves by the other in shuffled order. Now and then a damaged or
 * misplaced datagram goes straight to the far side, past that list. The near peer's address is
 * learned from what it sends.
 */
#include "network/ring_relay.h"

#include <algorithm>
#include <chrono>

#include "network/ring_wire.h"

ring_relay::ring_relay(udp_address far, uint32_t seed, relay_fates fates)
    : far_(far), fates_(fates), random_(seed) {
    near_.open(udp_loopback, 0);
    back_.open(udp_loopback, 0);
    stranger_.open(udp_loopback, 0);
    // Started last, because the loop uses the sockets at once.
    thread_ = std::thread([this] { loop(); });
}

ring_relay::~ring_relay() {
    // stop_ is set before the sockets are shut down so that the loop ends at its next check, and
    // the join keeps members alive until then.
    stop_ = true;
    near_.shut_down();
    back_.shut_down();
    thread_.join();
}

void ring_relay::loop() {
    uint8_t buffer[2048];
    while (!stop_) {
        bool any = false;
        udp_address from;
        bool truncated;
        long n = near_.receive(buffer, sizeof buffer, &from, 1, &truncated);
        if (n >= 0) {
            near_peer_ = from;
            pass(true, std::vector<uint8_t>(buffer, buffer + n));
            any = true;
        }
        n = back_.receive(buffer, sizeof buffer, &from, 1, &truncated);
        if (n >= 0 && from == far_) {
            pass(false, std::vector<uint8_t>(buffer, buffer + n));
            any = true;
        }
        if (!any) release(0);  // a quiet moment lets everything held go
    }
}

void ring_relay::pass(bool to_far, std::vector<uint8_t> bytes) {
    ++passed_;
    // Kept before the drop is decided, so even a dropped datagram can serve as a pattern for
    // garbage.
    if (to_far && bytes.size() >= ring_header_size) last_good_ = bytes;
    std::uniform_int_distribution<int> percent(0, 99);
    // The draw is 0 to 99, so 0 drops nothing and 100 drops everything.
    if (percent(random_) < fates_.drop_percent) return;
    const int copies = percent(random_) < fates_.duplicate_percent ? 2 : 1;
    for (int i = 0; i < copies; ++i) held_.push_back({to_far, bytes});
    // With a depth of 3, a fourth held datagram sends one of the four, picked at random, on its
    // way.
    release(size_t(fates_.reorder_depth));
    if (to_far && fates_.garbage_every > 0 && passed_ % uint64_t(fates_.garbage_every) == 0) send_garbage();
}

void ring_relay::release(size_t keep) {
    std::shuffle(held_.begin(), held_.end(), random_);
    while (held_.size() > keep) {
        held h = std::move(held_.back());
        held_.pop_back();
        if (h.to_far)
            back_.send_to(far_, h.bytes.data(), h.bytes.size());
        else if (near_peer_.port)
            near_.send_to(near_peer_, h.bytes.data(), h.bytes.size());
    }
}

// Random bytes, a wrong magic, a cut header, a length past the datagram, a good datagram whose
// tag was changed, and a good datagram from a port outside the session, in turn.
void ring_relay::send_garbage() {
    std::vector<uint8_t> g;
    // The three counters together step through the cases; a case that sends nothing counts nothing
    // and comes up again.
    const uint64_t which = (garbage_ + forged_ + strangers_) % 6;
    std::uniform_int_distribution<int> byte(0, 255);
    switch (which) {
    case 0:
        g.resize(size_t(1 + byte(random_)));
        for (auto& b : g) b = uint8_t(byte(random_));
        break;
    case 1:
        g = last_good_;
        if (g.size() >= 4) g[0] ^= 0x5A;
        break;
    case 2:
        g.assign(last_good_.begin(), last_good_.begin() + std::min<size_t>(last_good_.size(), 11));
        break;
    case 3:
        g = last_good_;
        if (g.size() >= ring_header_size) {
            g[20] = 0x01;
            g[21] = 0xFF;
        }
        break;
    case 4:
        if (last_good_.size() >= ring_header_size) {
            g = last_good_;
            g.back() ^= 0x01;
            back_.send_to(far_, g.data(), g.size());
            ++forged_;
        }
        return;
    default:
        if (last_good_.size() >= ring_header_size) {
            stranger_.send_to(far_, last_good_.data(), last_good_.size());
            ++strangers_;
        }
        return;
    }
    if (g.empty()) g.push_back(0);
    back_.send_to(far_, g.data(), g.size());
    ++garbage_;
}
