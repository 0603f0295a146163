#pragma once
// One site's end of the ring: a UDP socket, a receive thread and a timer thread. Per peer the
// transport delivers reliably and in order: each datagram carries a sequence, every datagram
// a cumulative acknowledgement; the timer resends what is not acknowledged, a bounded number
// of times; duplicates are dropped and early datagrams wait in a bounded window. A peer whose
// resends run out, that stays silent past the timeout, or that floods the inbox is dropped
// and reported. Datagrams that fail the header checks, whose tag does not prove they were made
// with the session's key, that name another session or site than their sender's, or that come
// from an address that is no peer, are dropped and counted. The host takes a join only when
// its tag proves that the joining site knows the passphrase.
//
// The threads only fill the inbox under the lock and call `notify` (which must be safe from
// any thread); the main thread takes the inbox one delivery at a time.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "network/ring_wire.h"
#include "platform/net/udp_socket.h"

enum ring_notice : uint32_t {
    ring_notice_delivery = 0x464,  // the inbox holds something
    ring_notice_peer_lost = 0x465, // a peer was dropped
};

struct ring_delivery {
    uint16_t site = 0;
    uint8_t kind = 0;
    udp_address from;
    std::vector<uint8_t> payload;
};

enum ring_loss : uint8_t { ring_loss_silent = 1, ring_loss_resends = 2, ring_loss_flood = 3, ring_loss_left = 4 };

struct ring_lost_peer {
    uint16_t site = 0;
    uint8_t reason = 0;
};

struct ring_transport_config {
    auth_key key{};                  // stretched from the session's passphrase
    uint32_t bind_host = 0;          // 0: every interface
    uint16_t port = 0;               // 0: any free port
    uint32_t session = 0;            // 0 at a joining site until the host's answer
    uint16_t site = 0;
    bool accept_joins = false;       // the host takes join datagrams from new addresses
    int resend_ms = 30;
    int max_resends = 60;
    int silence_ms = 6000;
    int tick_ms = 5;                 // the timer thread's period
    size_t window = 32;              // datagrams in flight, and held early, per peer
    size_t backlog_max = 8192;       // datagrams waiting for the window, per peer
    size_t inbox_max = 8192;         // deliveries waiting for the main thread
};

struct ring_counters {
    uint64_t garbage = 0;       // failed the header checks
    uint64_t strangers = 0;     // from an address, session or site outside the session
    uint64_t forged = 0;        // whose tag failed
    uint64_t duplicates = 0;
    uint64_t beyond_window = 0;
    uint64_t resent = 0;
    uint64_t delivered = 0;
    uint64_t sent = 0;
};

class ring_transport {
public:
    ring_transport() = default;
    ~ring_transport() { stop(); }
    ring_transport(const ring_transport&) = delete;
    ring_transport& operator=(const ring_transport&) = delete;

    // Opens the socket and starts both threads; false when the socket cannot be bound.
    bool start(const ring_transport_config& config, std::function<void(uint32_t)> notify);
    // The settings alone, without socket or threads (the fuzz target's receive path).
    void configure(const ring_transport_config& config);
    // Stops and joins both threads and closes the socket; the peers and queues are emptied.
    void stop();
    bool running() const { return running_; }
    uint16_t port() const { return socket_.local_port(); }

    // A peer at `address`; false when one is there already.
    bool add_peer(uint16_t site, const udp_address& address);
    void remove_peer(uint16_t site);
    std::vector<uint16_t> peer_sites();
    // The joining side learns its site and the session from the host's answer.
    void set_identity(uint16_t site, uint32_t session);
    uint32_t session();
    uint16_t site();

    // Queues a reliable datagram to one peer; false when the peer is unknown, the payload is
    // too long or the peer's backlog is full.
    bool send(uint16_t site, uint8_t kind, const void* payload, size_t n);
    // True when every datagram to every peer has been acknowledged.
    bool all_acknowledged();
    // True when every datagram to that peer has been acknowledged, or it is no peer.
    bool acknowledged(uint16_t site);
    // Bytes a second measured on acknowledged data; 0 until enough has been measured.
    double measured_rate();
    // The measurement starts again (the assumed rate serves until it has enough).
    void forget_measured_rate();

    // Main thread: the next delivery, in order per peer.
    bool take(ring_delivery* out);
    bool take_lost(ring_lost_peer* out);
    ring_counters counters();

    // One received datagram, as the receive thread hands it on (tests and the fuzz target
    // call it directly).
    void handle_datagram(const uint8_t* data, size_t n, const udp_address& from, bool truncated);
    // One pass of the timer: resends, keep-alives, silence.
    void timer_pass(uint64_t now_ms);

private:
    struct in_flight {
        uint32_t sequence = 0;
        std::vector<uint8_t> datagram;
        uint64_t first_sent_ms = 0;
        uint64_t last_sent_ms = 0;
        int resends = 0;
        size_t payload = 0;
    };
    struct peer {
        uint16_t site = 0;
        udp_address address;
        uint32_t next_sequence = 1;      // next to send
        uint32_t received = 0;           // highest delivered in order
        std::deque<in_flight> flight;
        std::deque<std::pair<uint8_t, std::vector<uint8_t>>> backlog;
        std::map<uint32_t, std::pair<uint8_t, std::vector<uint8_t>>> early;
        uint64_t last_heard_ms = 0;
        uint64_t last_sent_ms = 0;
    };

    void receive_loop();
    void timer_loop();
    peer* find_by_address(const udp_address& a);
    peer* find_by_site(uint16_t site);
    void fill_window(peer& p, uint64_t now);
    void transmit(peer& p, in_flight& f, uint64_t now);
    void send_ack(peer& p);
    void deliver(peer& p, uint8_t kind, std::vector<uint8_t> payload);
    void drop_peer(uint16_t site, uint8_t reason);
    // The key of a session's datagrams (0: joins); the last one derived is kept.
    const auth_key& key_for(uint32_t session);
    void send_sealed(const udp_address& to, const uint8_t* datagram, size_t n);
    void acknowledge(peer& p, uint32_t ack, uint64_t now);
    uint64_t now_ms() const;

    ring_transport_config config_;
    auth_key join_key_{}, session_key_{};
    uint32_t keyed_session_ = 0;
    std::function<void(uint32_t)> notify_;
    udp_socket socket_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<peer> peers_;
    std::deque<ring_delivery> inbox_;
    std::deque<ring_lost_peer> lost_;
    ring_counters counters_;
    double rate_bytes_ = 0, rate_ms_ = 0;
    bool stopping_ = false;
    bool running_ = false;
    std::thread receiver_, timer_;
};
