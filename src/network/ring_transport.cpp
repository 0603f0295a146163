/*
 * Carries reliable, ordered datagrams between this site and its peers over one UDP socket. A
 * payload given to send waits in the peer's backlog, moves into its flight under a sequence
 * number, and stays there until an acknowledgement covers it, while timer_pass repeats it.
 * Arrivals go through handle_datagram, which checks header, tag, session and sender before
 * payloads reach the inbox that take empties. One lock guards the peers, queues and session key
 * between the caller's, receive and timer threads, and the helpers that work on a peer expect it
 * held.
 */
#include "network/ring_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/core/bytes.h"

namespace {

// Rate is taken as measured once this much acknowledged data has been timed.
constexpr double kRateMinimumBytes = 4096;

// Milliseconds from `then` to `now`; 0 when `then` is later (the receive thread stamped it
// after the timer took its time and before it got the lock).
uint64_t elapsed_ms(uint64_t now, uint64_t then) { return now > then ? now - then : 0; }

}  // namespace

// The steady clock does not follow changes of the wall clock, so timeouts stay right; its values
// only serve for differences.
uint64_t ring_transport::now_ms() const {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Takes no lock, so it must run before the threads do, as start arranges. A keyed_session_ of 0
// marks the session key as not yet derived, since key_for answers 0 from the join key.
void ring_transport::configure(const ring_transport_config& config) {
    config_ = config;
    join_key_ = ring_session_key(config_.key, 0);
    keyed_session_ = 0;
}

// Sessions 7, 7, 9 derive a key twice. The reference is into a member that the next session
// overwrites, so it must be used under the lock and before another call.
const auth_key& ring_transport::key_for(uint32_t session) {
    if (session == 0) return join_key_;
    if (session != keyed_session_) {
        session_key_ = ring_session_key(config_.key, session);
        keyed_session_ = session;
    }
    return session_key_;
}

// The key is picked by the session in bytes 8 to 11 of the datagram itself, so the header must be
// final here. The tag covers header and payload and follows them; n plus the tag must fit
// ring_wire_max.
void ring_transport::send_sealed(const udp_address& to, const uint8_t* datagram, size_t n) {
    uint8_t wire[ring_wire_max];
    std::memcpy(wire, datagram, n);
    const auth_tag tag = make_tag(key_for(be::get32(datagram + 8)), datagram, n);
    std::memcpy(wire + n, tag.data(), tag.size());
    socket_.send_to(to, wire, n + tag.size());
}

bool ring_transport::start(const ring_transport_config& config, std::function<void(uint32_t)> notify) {
    stop();
    if (!crypto_available()) return false;
    configure(config);
    // With a window of 0 fill_window would send nothing, so at least 1 is kept; 5000 becomes 1024.
    config_.window = std::clamp<size_t>(config_.window, 1, 1024);
    notify_ = std::move(notify);
    if (!socket_.open(config_.bind_host, config_.port)) return false;
    // The stop above left this flag set, and both loops would end at once if it were not cleared
    // before they start.
    stopping_ = false;
    running_ = true;
    receiver_ = std::thread([this] { receive_loop(); });
    timer_ = std::thread([this] { timer_loop(); });
    return true;
}

// May be called repeatedly, but not from `notify` on a transport thread, which would then join
// itself. The lock is released before the joins because both loops need it to see the flag.
void ring_transport::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    socket_.shut_down();
    if (receiver_.joinable()) receiver_.join();
    if (timer_.joinable()) timer_.join();
    // Closed only once the receiver has ended, so no receive is left using the socket.
    socket_.close();
    std::lock_guard<std::mutex> g(lock_);
    running_ = false;
    peers_.clear();
    inbox_.clear();
    lost_.clear();
}

bool ring_transport::add_peer(uint16_t site, const udp_address& address) {
    std::lock_guard<std::mutex> g(lock_);
    if (find_by_address(address) || find_by_site(site)) return false;
    peer p;
    p.site = site;
    p.address = address;
    // Both stamps start at the present; left at 0, the first timer pass would take the peer for
    // silent and drop it.
    p.last_heard_ms = p.last_sent_ms = now_ms();
    peers_.push_back(std::move(p));
    return true;
}

// Discards the peer's queues without an entry in the lost list or a notice, unlike drop_peer.
// Deliveries already in the inbox stay there.
void ring_transport::remove_peer(uint16_t site) {
    std::lock_guard<std::mutex> g(lock_);
    peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [site](const peer& p) { return p.site == site; }),
                 peers_.end());
}

std::vector<uint16_t> ring_transport::peer_sites() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint16_t> out;
    for (const peer& p : peers_) out.push_back(p.site);
    return out;
}

// Datagrams already in flight take the new values too, as transmit writes them again at each
// sending.
void ring_transport::set_identity(uint16_t site, uint32_t session) {
    std::lock_guard<std::mutex> g(lock_);
    config_.site = site;
    config_.session = session;
}

uint32_t ring_transport::session() {
    std::lock_guard<std::mutex> g(lock_);
    return config_.session;
}

uint16_t ring_transport::site() {
    std::lock_guard<std::mutex> g(lock_);
    return config_.site;
}

ring_transport::peer* ring_transport::find_by_address(const udp_address& a) {
    for (peer& p : peers_)
        if (p.address == a) return &p;
    return nullptr;
}

ring_transport::peer* ring_transport::find_by_site(uint16_t site) {
    for (peer& p : peers_)
        if (p.site == site) return &p;
    return nullptr;
}

// True means queued, not arrived. If the window has room, the datagram goes out at once on the
// caller's thread.
bool ring_transport::send(uint16_t site, uint8_t kind, const void* payload, size_t n) {
    if (n > ring_payload_max || !ring_kind_reliable(kind)) return false;
    std::lock_guard<std::mutex> g(lock_);
    peer* p = find_by_site(site);
    if (!p || p->backlog.size() >= config_.backlog_max) return false;
    auto b = static_cast<const uint8_t*>(payload);
    p->backlog.emplace_back(kind, std::vector<uint8_t>(b, b + n));
    fill_window(*p, now_ms());
    return true;
}

// With a window of 32 and 40 payloads queued, sequences 1 to 32 go out and the other eight wait
// for acknowledgements. Sequences are given here, in backlog order.
void ring_transport::fill_window(peer& p, uint64_t now) {
    while (!p.backlog.empty() && p.flight.size() < config_.window) {
        auto [kind, payload] = std::move(p.backlog.front());
        p.backlog.pop_front();
        in_flight f;
        f.sequence = p.next_sequence++;
        f.payload = payload.size();
        f.datagram.resize(ring_header_size + payload.size());
        ring_header h;
        h.kind = kind;
        h.site = config_.site;
        h.session = config_.session;
        h.sequence = f.sequence;
        h.length = uint16_t(payload.size());
        write_ring_header(h, f.datagram.data());
        if (!payload.empty()) std::memcpy(f.datagram.data() + ring_header_size, payload.data(), payload.size());
        // Resends leave this stamp alone, so the measured rate includes the time lost to them.
        f.first_sent_ms = now;
        p.flight.push_back(std::move(f));
        transmit(p, p.flight.back(), now);
    }
}

// The acknowledgement field is written at each transmission, so a resend carries the newest.
void ring_transport::transmit(peer& p, in_flight& f, uint64_t now) {
    uint8_t* d = f.datagram.data();
    d[16] = uint8_t(p.received >> 24);
    d[17] = uint8_t(p.received >> 16);
    d[18] = uint8_t(p.received >> 8);
    d[19] = uint8_t(p.received);
    // The session may have been learnt since the datagram was built.
    d[8] = uint8_t(config_.session >> 24);
    d[9] = uint8_t(config_.session >> 16);
    d[10] = uint8_t(config_.session >> 8);
    d[11] = uint8_t(config_.session);
    d[6] = uint8_t(config_.site >> 8);
    d[7] = uint8_t(config_.site);
    // Sealed after the fields above are patched, because the tag covers them. The sent counter
    // below includes resends, but not bare acknowledgements or keep-alives.
    send_sealed(p.address, d, f.datagram.size());
    f.last_sent_ms = now;
    p.last_sent_ms = now;
    ++counters_.sent;
}

// Not held in flight, so a lost one is not repeated; the peer's resend of the same datagram brings
// a new one.
void ring_transport::send_ack(peer& p) {
    uint8_t d[ring_header_size];
    ring_header h;
    h.kind = ring_ack;
    h.site = config_.site;
    h.session = config_.session;
    h.ack = p.received;
    write_ring_header(h, d);
    send_sealed(p.address, d, sizeof d);
    p.last_sent_ms = now_ms();
}

// One number covers all earlier sequences: with 5, 6 and 7 in flight, 6 removes two and leaves 7,
// while a late 4 removes none.
void ring_transport::acknowledge(peer& p, uint32_t ack, uint64_t now) {
    size_t bytes = 0;
    uint64_t earliest = now;
    while (!p.flight.empty() && p.flight.front().sequence <= ack) {
        bytes += p.flight.front().payload;
        earliest = std::min(earliest, p.flight.front().first_sent_ms);
        p.flight.pop_front();
    }
    if (bytes > 0) {
        rate_bytes_ += double(bytes);
        // At least 1 ms is counted, so data acknowledged at once still adds time. For example,
        // 6000 bytes first sent 50 ms ago add 6000 and 50, which alone make 120,000 bytes a
        // second.
        rate_ms_ += double(std::max<uint64_t>(now - earliest, 1));
    }
    fill_window(p, now);
}

// A full inbox erases the peer and loses this payload, so `p` may be dead on return and callers
// must find the peer again by site.
void ring_transport::deliver(peer& p, uint8_t kind, std::vector<uint8_t> payload) {
    if (inbox_.size() >= config_.inbox_max) {
        // A peer that sends faster than this site plays is dropped, not buffered without end.
        drop_peer(p.site, ring_loss_flood);
        return;
    }
    ring_delivery d;
    d.site = p.site;
    d.kind = kind;
    d.from = p.address;
    d.payload = std::move(payload);
    inbox_.push_back(std::move(d));
    ++counters_.delivered;
}

// Erasing shifts the vector, so pointers and references to peers no longer hold. The site comes by
// value and outlives the peer it was read from.
void ring_transport::drop_peer(uint16_t site, uint8_t reason) {
    peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [site](const peer& p) { return p.site == site; }),
                 peers_.end());
    if (lost_.size() < 256) lost_.push_back({site, reason});
    // Called with the lock held, so `notify` must not call back into the transport here; posting a
    // message is enough.
    if (notify_) notify_(ring_notice_peer_lost);
}

void ring_transport::handle_datagram(const uint8_t* data, size_t n, const udp_address& from, bool truncated) {
    ring_header h;
    // `body` is the length without the trailing tag. A datagram shorter than a tag gives 0 and is
    // refused before the tag is read.
    const size_t body = n >= auth_tag_size ? n - auth_tag_size : 0;
    if (truncated || n < auth_tag_size || !parse_ring_header(data, body, &h)) {
        std::lock_guard<std::mutex> g(lock_);
        ++counters_.garbage;
        return;
    }
    bool delivered = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A datagram in hand while stop waits for the threads is discarded; with running_ false,
        // direct calls still pass.
        if (stopping_ && running_) return;
        if (!tag_matches(key_for(h.session), data, body, data + body)) {
            ++counters_.forged;
            return;
        }
        // Session 0 is only a join's; a joining site takes the host's session from the first
        // datagram whose tag proved it, and every other site keeps to its own.
        const bool learning = config_.session == 0 && !config_.accept_joins;
        // In session 9, a datagram naming 7 is a stranger, and one naming 0 passes only as a join.
        if ((h.session == 0 && h.kind != ring_join) || (h.session != 0 && h.session != config_.session && !learning)) {
            ++counters_.strangers;
            return;
        }
        const uint64_t now = now_ms();
        peer* p = find_by_address(from);
        if (!p) {
            // A join from a new address reaches the host with session 0 and sequence 1 only.
            if (!(config_.accept_joins && h.kind == ring_join && h.session == 0 && h.sequence == 1 && h.site == 0)) {
                ++counters_.strangers;
                return;
            }
            // Takes the lowest free number from 2 up: with peers 2 and 3 at site 1 the new one is
            // 4, and a number given up is used again.
            uint16_t site = 2;
            while (find_by_site(site) || site == config_.site) ++site;
            peer fresh;
            fresh.site = site;
            fresh.address = from;
            fresh.last_heard_ms = fresh.last_sent_ms = now;
            peers_.push_back(std::move(fresh));
            // Taken after the push, which may have moved the vector's storage.
            p = &peers_.back();
        }
        // A datagram names its sender: the peer's own site, or none from a site that is still
        // joining the host. Anything else is a datagram sent elsewhere and played back here.
        if (h.site != p->site && !(config_.accept_joins && h.site == 0)) {
            ++counters_.strangers;
            return;
        }
        // Reached only for a known peer, so a joining site must have added the host with add_peer
        // before it can learn the session.
        if (learning && h.session != 0) config_.session = h.session;
        // A repeated join still names session 0. It must get as far as the duplicate branch to be
        // acknowledged again, or the joining site would go on resending.
        const bool join_resend = h.kind == ring_join && h.session == 0;
        if (h.session != config_.session && !join_resend) {
            ++counters_.strangers;
            return;
        }
        // Stamped only after the checks, so a refused datagram does not keep a silent peer alive.
        p->last_heard_ms = now;
        acknowledge(*p, h.ack, now);
        if (!ring_kind_reliable(h.kind)) return;
        const uint32_t expected = p->received + 1;
        // Acknowledged again because the earlier acknowledgement may have been lost.
        if (h.sequence < expected) {
            ++counters_.duplicates;
            send_ack(*p);
            return;
        }
        // With 10 received and a window of 32, sequences 11 to 42 are taken and 43 is left for the
        // sender to repeat. The subtraction cannot wrap, as smaller sequences returned above.
        if (h.sequence - expected >= config_.window) {
            ++counters_.beyond_window;
            return;
        }
        std::vector<uint8_t> payload(data + ring_header_size, data + body);
        const uint16_t site = p->site;
        // With 10 received, 12 is held and 10 acknowledged again; when 11 comes, both are
        // delivered in order and 12 is acknowledged.
        if (h.sequence != expected) {
            if (!p->early.emplace(h.sequence, std::make_pair(h.kind, std::move(payload))).second)
                ++counters_.duplicates;
            send_ack(*p);
            return;
        }
        // Advanced before deliver, which may erase the peer.
        p->received = h.sequence;
        deliver(*p, h.kind, std::move(payload));
        delivered = true;
        p = find_by_site(site);
        while (p) {
            auto it = p->early.find(p->received + 1);
            if (it == p->early.end()) break;
            p->received = it->first;
            auto item = std::move(it->second);
            p->early.erase(it);
            deliver(*p, item.first, std::move(item.second));
            p = find_by_site(site);
        }
        if (p) send_ack(*p);
    }
    // Called outside the lock. One notice can stand for several deliveries, so the reader should
    // call take until it returns false.
    if (delivered && notify_) notify_(ring_notice_delivery);
}

void ring_transport::timer_pass(uint64_t now) {
    // Losses are collected first because drop_peer erases from the vector being walked.
    std::vector<std::pair<uint16_t, uint8_t>> dead;
    std::lock_guard<std::mutex> g(lock_);
    for (peer& p : peers_) {
        if (elapsed_ms(now, p.last_heard_ms) > uint64_t(config_.silence_ms)) {
            dead.emplace_back(p.site, ring_loss_silent);
            continue;
        }
        bool exhausted = false;
        for (in_flight& f : p.flight) {
            if (elapsed_ms(now, f.last_sent_ms) < uint64_t(config_.resend_ms)) continue;
            // With 60 resends allowed 30 ms apart, the 61st attempt drops the peer instead, at
            // least 1830 ms after the first sending.
            if (++f.resends > config_.max_resends) {
                exhausted = true;
                break;
            }
            transmit(p, f, now);
            ++counters_.resent;
        }
        if (exhausted) {
            dead.emplace_back(p.site, ring_loss_resends);
            continue;
        }
        // With a timeout of 6000 ms, a keep-alive follows more than 1500 ms without sending, so a
        // few may be lost before a peer with the same timeout gives up. Any transmission above
        // makes it needless.
        if (elapsed_ms(now, p.last_sent_ms) > uint64_t(config_.silence_ms / 4)) {
            uint8_t d[ring_header_size];
            ring_header h;
            h.kind = ring_keepalive;
            h.site = config_.site;
            h.session = config_.session;
            h.ack = p.received;
            write_ring_header(h, d);
            send_sealed(p.address, d, sizeof d);
            p.last_sent_ms = now;
        }
    }
    for (auto [site, reason] : dead) drop_peer(site, reason);
}

// The lock is not held during the receive, so senders and the timer can work meanwhile. A negative
// result goes round again to test the flag.
void ring_transport::receive_loop() {
    uint8_t buffer[ring_wire_max];
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stopping_) return;
        }
        udp_address from;
        bool truncated = false;
        long n = socket_.receive(buffer, sizeof buffer, &from, 50, &truncated);
        if (n >= 0) handle_datagram(buffer, size_t(n), from, truncated);
    }
}

void ring_transport::timer_loop() {
    std::unique_lock<std::mutex> g(lock_);
    while (!stopping_) {
        wake_.wait_for(g, std::chrono::milliseconds(config_.tick_ms));
        if (stopping_) break;
        // timer_pass takes this same lock, which is not recursive. An early wake-up does no harm,
        // since the pass compares times rather than counting ticks.
        g.unlock();
        timer_pass(now_ms());
        g.lock();
    }
}

// With no peers this is true, so data lost with a dropped peer does not hold up a waiting caller.
bool ring_transport::all_acknowledged() {
    std::lock_guard<std::mutex> g(lock_);
    for (const peer& p : peers_)
        if (!p.flight.empty() || !p.backlog.empty()) return false;
    return true;
}

bool ring_transport::acknowledged(uint16_t site) {
    std::lock_guard<std::mutex> g(lock_);
    const peer* p = find_by_site(site);
    return !p || (p->flight.empty() && p->backlog.empty());
}

double ring_transport::measured_rate() {
    std::lock_guard<std::mutex> g(lock_);
    if (rate_bytes_ < kRateMinimumBytes || rate_ms_ <= 0) return 0;
    // For example, 8192 bytes timed over 100 ms give 81,920 bytes a second.
    return rate_bytes_ * 1000.0 / rate_ms_;
}

void ring_transport::forget_measured_rate() {
    std::lock_guard<std::mutex> g(lock_);
    rate_bytes_ = rate_ms_ = 0;
}

// False leaves `out` untouched.
bool ring_transport::take(ring_delivery* out) {
    std::lock_guard<std::mutex> g(lock_);
    if (inbox_.empty()) return false;
    *out = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
}

bool ring_transport::take_lost(ring_lost_peer* out) {
    std::lock_guard<std::mutex> g(lock_);
    if (lost_.empty()) return false;
    *out = lost_.front();
    lost_.pop_front();
    return true;
}

ring_counters ring_transport::counters() {
    std::lock_guard<std::mutex> g(lock_);
    return counters_;
}
