#include "network/ring_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "network/ring_relay.h"
#include "platform/core/bytes.h"
#include "platform/events/app_messages.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Both sites hold the key of one passphrase (made here without the slow stretching).
auth_key test_key() {
    auth_key k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(0xA0 + i);
    return k;
}

// A datagram as a site holding `key` sends it: tagged with the key of the session it names.
std::vector<uint8_t> sealed(const std::vector<uint8_t>& d, const auth_key& key = test_key()) {
    return seal_ring_datagram(ring_session_key(key, be::get32(d.data() + 8)), d.data(), d.size());
}

// Generous timeouts: these tests are about loss and order, and a loaded machine may stall.
ring_transport_config host_config() {
    ring_transport_config c;
    c.key = test_key();
    c.max_resends = 2000;
    c.silence_ms = 60000;
    c.bind_host = udp_loopback;
    c.session = 0x1234ABCD;
    c.site = 1;
    c.accept_joins = true;
    return c;
}

ring_transport_config joiner_config() {
    ring_transport_config c;
    c.key = test_key();
    c.max_resends = 2000;
    c.silence_ms = 60000;
    c.bind_host = udp_loopback;
    return c;
}

std::vector<uint8_t> numbered(uint32_t i) {
    std::vector<uint8_t> p(4 + i % 300);
    be::put32(p.data(), i);
    for (size_t k = 4; k < p.size(); ++k) p[k] = uint8_t(i * 7 + k);
    return p;
}

// Takes deliveries until `want` of `kind` arrived in order or the time runs out.
bool take_numbered(ring_transport& t, uint8_t kind, uint32_t want, std::vector<ring_delivery>* joins = nullptr) {
    uint32_t next = 0;
    const auto until = clock_type::now() + std::chrono::seconds(30);
    while (next < want && clock_type::now() < until) {
        ring_delivery d;
        if (!t.take(&d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (d.kind == ring_join) {
            if (joins) joins->push_back(d);
            continue;
        }
        EXPECT_EQ(d.kind, kind);
        EXPECT_EQ(d.payload, numbered(next)) << "delivery " << next;
        if (d.payload != numbered(next)) return false;
        ++next;
    }
    return next == want;
}

// The joining site's join, then `count` numbered recordings.
void send_join_and_numbered(ring_transport& joiner, uint32_t count) {
    const unsigned char name[] = {1, 'B'};
    ASSERT_TRUE(joiner.send(1, ring_join, name, sizeof name));
    for (uint32_t i = 0; i < count; ++i) {
        auto p = numbered(i);
        ASSERT_TRUE(joiner.send(1, ring_recording, p.data(), p.size()));
    }
}

bool wait_until(const std::function<bool()>& done, int seconds = 30) {
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (clock_type::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(network_transport, LossyRelayDeliversEverythingOnceInOrderAndCountsGarbage) {
    for (uint32_t seed : {1u, 77u}) {
        ring_transport host, joiner;
        ASSERT_TRUE(host.start(host_config(), nullptr));
        ring_relay relay({udp_loopback, host.port()}, seed, relay_fates{});
        ASSERT_TRUE(joiner.start(joiner_config(), nullptr));
        ASSERT_TRUE(joiner.add_peer(1, {udp_loopback, relay.near_port()}));
        constexpr uint32_t count = 400;
        ASSERT_NO_FATAL_FAILURE(send_join_and_numbered(joiner, count));
        std::vector<ring_delivery> joins;
        ASSERT_TRUE(take_numbered(host, ring_recording, count, &joins)) << "seed " << seed;
        ASSERT_EQ(joins.size(), 1u);
        const uint16_t b = joins[0].site;
        EXPECT_EQ(b, 2);
        for (uint32_t i = 0; i < count; ++i) {
            auto p = numbered(i);
            ASSERT_TRUE(host.send(b, ring_message, p.data(), p.size()));
        }
        ASSERT_TRUE(take_numbered(joiner, ring_message, count)) << "seed " << seed;
        EXPECT_EQ(joiner.session(), 0x1234ABCDu);
        EXPECT_TRUE(wait_until([&] { return host.all_acknowledged() && joiner.all_acknowledged(); }));
        ring_delivery extra;
        EXPECT_FALSE(host.take(&extra));
        EXPECT_FALSE(joiner.take(&extra));
        // Keep-alives still pass the relay, which mixes garbage in: the last may be on its way.
        EXPECT_TRUE(wait_until([&] {
            const ring_counters now = host.counters();
            return now.garbage == relay.garbage_sent() && now.forged == relay.forged_sent() &&
                   now.strangers >= relay.strangers_sent();
        }));
        const ring_counters c = host.counters();
        EXPECT_GT(relay.garbage_sent(), 0u);
        EXPECT_GT(relay.forged_sent(), 0u);
        // Besides the relay's strangers, what the joining site sent before it learnt the session.
        EXPECT_GE(c.strangers, relay.strangers_sent());
        EXPECT_GT(c.duplicates + joiner.counters().duplicates, 0u);
        EXPECT_GT(joiner.counters().resent, 0u);
        host.stop();
        joiner.stop();
        EXPECT_FALSE(host.running());
    }
}

// The threads tell the main thread through the program's message queue: every delivery is
// taken there, in order, when the notice it posted is handled.
TEST(network_transport, NoticesReachTheMainThroughTheMessageQueue) {
    static ring_transport* host_at = nullptr;
    static std::vector<ring_delivery>* taken = nullptr;
    static int notices = 0;
    ring_transport host, joiner;
    std::vector<ring_delivery> got;
    host_at = &host;
    taken = &got;
    notices = 0;
    set_app_message_handler([](uint32_t message, uintptr_t, intptr_t) -> long {
        if (message != ring_notice_delivery) return 0;
        ++notices;
        ring_delivery d;
        while (host_at->take(&d)) taken->push_back(std::move(d));
        return 1;
    });
    ASSERT_TRUE(host.start(host_config(), [](uint32_t m) { post_app_message(m, 0, 0); }));
    ASSERT_TRUE(joiner.start(joiner_config(), [](uint32_t m) { post_app_message(m, 0, 0); }));
    ASSERT_TRUE(joiner.add_peer(1, {udp_loopback, host.port()}));
    constexpr uint32_t count = 200;
    ASSERT_NO_FATAL_FAILURE(send_join_and_numbered(joiner, count));
    EXPECT_TRUE(wait_until([&] {
        deliver_app_messages();
        return got.size() == count + 1;
    }));
    ASSERT_EQ(got.size(), count + 1);
    EXPECT_EQ(got[0].kind, ring_join);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(got[i + 1].payload, numbered(i)) << i;
    EXPECT_GT(notices, 0);
    joiner.stop();
    host.stop();
    set_app_message_handler(nullptr);
    deliver_app_messages();
}

// Datagrams handed straight to the receive path: each bad header is counted and never
// delivered, each tag that fails is counted apart, and so is a datagram of another session or
// site, or from an address that is no peer; a good one from the peer is delivered.
TEST(network_transport, BadDatagramsAreDroppedAndCounted) {
    ring_transport t;
    ring_transport_config c = host_config();
    c.accept_joins = false;
    ASSERT_TRUE(t.start(c, nullptr));
    const udp_address peer{udp_loopback, 40000};
    ASSERT_TRUE(t.add_peer(2, peer));
    auto plain = [&](uint8_t kind, uint32_t seq, size_t payload) {
        std::vector<uint8_t> d(ring_header_size + payload, 0x41);
        ring_header h;
        h.kind = kind;
        h.site = 2;
        h.session = c.session;
        h.sequence = seq;
        h.length = uint16_t(payload);
        write_ring_header(h, d.data());
        return d;
    };
    auto good = [&](uint8_t kind, uint32_t seq, size_t payload) { return sealed(plain(kind, seq, payload)); };
    struct bad_case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool truncated = false;
    };
    std::vector<bad_case> cases;
    cases.push_back({"empty", {}});
    auto d = plain(ring_message, 1, 0);
    d.resize(12);
    cases.push_back({"cut header", sealed(d)});
    cases.push_back({"no tag", plain(ring_message, 1, 4)});
    d = plain(ring_message, 1, 4);
    d[0] = 'X';
    cases.push_back({"magic", sealed(d)});
    d = plain(ring_message, 1, 4);
    d[4] = 2;
    cases.push_back({"version", sealed(d)});
    d = plain(ring_message, 1, 4);
    d[5] = 0;
    cases.push_back({"kind 0", sealed(d)});
    d = plain(ring_message, 1, 4);
    d[5] = ring_kind_last + 1;
    cases.push_back({"kind past the last", sealed(d)});
    d = plain(ring_message, 1, 4);
    d[21] = 5;
    cases.push_back({"length past the datagram", sealed(d)});
    d = plain(ring_message, 1, 4);
    d[21] = 3;
    cases.push_back({"length short of the datagram", sealed(d)});
    cases.push_back({"reliable kind without sequence", good(ring_message, 0, 4)});
    d = plain(ring_ack, 0, 0);
    d[15] = 9;
    cases.push_back({"ack with a sequence", sealed(d)});
    cases.push_back({"cut by the socket", good(ring_message, 1, 4), true});
    cases.push_back({"over 512 bytes", std::vector<uint8_t>(600, 0)});
    for (const bad_case& b : cases) t.handle_datagram(b.bytes.data(), b.bytes.size(), peer, b.truncated);
    EXPECT_EQ(t.counters().garbage, cases.size());

    std::vector<std::vector<uint8_t>> forged;
    auth_key other = test_key();
    other[0] ^= 1;
    forged.push_back(sealed(plain(ring_message, 1, 4), other));  // another passphrase
    d = good(ring_message, 1, 4);
    d.back() ^= 0x80;
    forged.push_back(d);  // a changed tag
    d = good(ring_message, 1, 4);
    d[ring_header_size] ^= 1;
    forged.push_back(d);  // a changed payload
    d = plain(ring_message, 1, 4);
    forged.push_back(seal_ring_datagram(ring_session_key(test_key(), 0), d.data(), d.size()));  // the joins' key
    for (const auto& f : forged) t.handle_datagram(f.data(), f.size(), peer, false);
    EXPECT_EQ(t.counters().forged, forged.size());

    d = plain(ring_message, 1, 4);
    be::put32(d.data() + 8, c.session + 1);
    d = sealed(d);
    t.handle_datagram(d.data(), d.size(), peer, false);
    d = good(ring_message, 1, 4);
    t.handle_datagram(d.data(), d.size(), {udp_loopback, 40001}, false);
    d = plain(ring_message, 1, 4);
    be::put16(d.data() + 6, 3);  // another site's datagram played back from the peer's address
    d = sealed(d);
    t.handle_datagram(d.data(), d.size(), peer, false);
    d = plain(ring_message, 1, 4);
    be::put16(d.data() + 6, 1);  // this site's own, reflected
    d = sealed(d);
    t.handle_datagram(d.data(), d.size(), peer, false);
    EXPECT_EQ(t.counters().strangers, 4u);
    ring_delivery got;
    EXPECT_FALSE(t.take(&got));
    d = good(ring_message, 1, 4);
    t.handle_datagram(d.data(), d.size(), peer, false);
    ASSERT_TRUE(t.take(&got));
    EXPECT_EQ(got.site, 2);
    EXPECT_EQ(got.payload, std::vector<uint8_t>(4, 0x41));
    t.stop();
}

// The window holds early datagrams up to its size; one beyond it is dropped; a peer that fills
// the inbox is dropped as flooding; a silent one leaves after the timeout.
TEST(network_transport, WindowsAndQueuesAreBounded) {
    ring_transport t;
    ring_transport_config c = host_config();
    c.accept_joins = false;
    c.window = 4;
    c.inbox_max = 3;
    c.silence_ms = 1000000;
    ASSERT_TRUE(t.start(c, nullptr));
    const udp_address peer{udp_loopback, 40002};
    ASSERT_TRUE(t.add_peer(2, peer));
    auto datagram = [&](uint32_t seq) {
        std::vector<uint8_t> d(ring_header_size);
        ring_header h;
        h.kind = ring_message;
        h.site = 2;
        h.session = c.session;
        h.sequence = seq;
        write_ring_header(h, d.data());
        return sealed(d);
    };
    auto feed = [&](uint32_t seq) {
        auto d = datagram(seq);
        t.handle_datagram(d.data(), d.size(), peer, false);
    };
    feed(5);  // 1 + window: beyond
    EXPECT_EQ(t.counters().beyond_window, 1u);
    feed(3);
    feed(3);
    EXPECT_EQ(t.counters().duplicates, 1u);
    feed(2);
    feed(1);  // delivers 1, 2, 3
    EXPECT_EQ(t.counters().delivered, 3u);
    feed(1);
    EXPECT_EQ(t.counters().duplicates, 2u);
    feed(4);  // the inbox is full: the peer floods
    ring_lost_peer lost;
    ASSERT_TRUE(t.take_lost(&lost));
    EXPECT_EQ(lost.site, 2);
    EXPECT_EQ(lost.reason, ring_loss_flood);
    EXPECT_TRUE(t.peer_sites().empty());
    // The backlog of a peer refuses more than its bound.
    ASSERT_TRUE(t.add_peer(3, {udp_loopback, 40003}));
    t.timer_pass(0);
    t.stop();

    ring_transport s;
    c.backlog_max = 2;
    c.window = 1;
    c.silence_ms = 50;
    c.resend_ms = 1000000;
    ASSERT_TRUE(s.start(c, nullptr));
    ASSERT_TRUE(s.add_peer(3, {udp_loopback, 40003}));
    const uint8_t b = 0;
    EXPECT_TRUE(s.send(3, ring_message, &b, 1));  // in flight
    EXPECT_TRUE(s.send(3, ring_message, &b, 1));
    EXPECT_TRUE(s.send(3, ring_message, &b, 1));
    EXPECT_FALSE(s.send(3, ring_message, &b, 1));
    std::vector<uint8_t> big(ring_payload_max + 1);
    EXPECT_FALSE(s.send(3, ring_message, big.data(), big.size()));
    ASSERT_TRUE(wait_until([&] { return s.take_lost(&lost); }, 10));
    EXPECT_EQ(lost.reason, ring_loss_silent);
    s.stop();
}

// The timer takes its time before it gets the lock; a datagram heard in between stamps the
// peer later than that time. The peer was heard just now: it stays, and nothing in flight is
// resent before its time.
TEST(network_transport, TimerPassTakenBeforeADatagramKeepsThePeer) {
    ring_transport t;
    ring_transport_config c = host_config();
    c.accept_joins = false;
    c.silence_ms = 1000;
    c.resend_ms = 1000;
    t.configure(c);
    const auto now = [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch())
                            .count());
    };
    const uint64_t before = now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const udp_address peer{udp_loopback, 40002};
    ASSERT_TRUE(t.add_peer(2, peer));
    const uint8_t b = 0;
    ASSERT_TRUE(t.send(2, ring_message, &b, 1));
    std::vector<uint8_t> d(ring_header_size);
    ring_header h;
    h.kind = ring_keepalive;
    h.site = 2;
    h.session = c.session;
    write_ring_header(h, d.data());
    d = sealed(d);
    t.handle_datagram(d.data(), d.size(), peer, false);
    t.timer_pass(before);
    ring_lost_peer lost;
    EXPECT_FALSE(t.take_lost(&lost));
    EXPECT_EQ(t.peer_sites(), std::vector<uint16_t>{2});
    EXPECT_EQ(t.counters().resent, 0u);
    t.timer_pass(now() + 2000);  // silent past the timeout: dropped
    ASSERT_TRUE(t.take_lost(&lost));
    EXPECT_EQ(lost.reason, ring_loss_silent);
}
