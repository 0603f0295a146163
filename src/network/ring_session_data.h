#pragma once
// The ring session's own state, shared by the session, item, file and message modules of the
// ring network (nothing outside src/network includes this).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/ring_transport.h"

struct playback_record;

struct ring_site_entry {
    uint16_t site = 0;
    std::string name;
};

// A record being put together from a peer's recording packets.
struct ring_record_in {
    std::vector<uint8_t> bytes;
    uint32_t left = 0;  // body bytes still to come
};

// A file arriving from a peer, kept in memory until its end.
struct ring_file_in {
    uint32_t id = 0;
    uint32_t size = 0;
    unsigned char name[256] = {0};
    std::vector<uint8_t> bytes;
    bool refused = false;
};

struct ring_item_wait {
    uint32_t request = 0;
    int answers_due = 0;
    bool needed = false;
};

// At the host: a joined site's ask passed on to the other sites, answered once all have.
struct ring_item_relay {
    uint16_t from = 0;
    uint32_t their_request = 0;
    std::vector<uint16_t> due;  // the sites whose answers are still to come
    bool needed = false;
};

struct ring_session_data {
    std::unique_ptr<ring_transport> transport;
    bool hosting = false;
    uint16_t site = 0;
    uint16_t holder = 0;
    uint8_t flags = 0;  // ring_flag_* as the host set them
    std::vector<ring_site_entry> sites;
    std::vector<uint16_t> refused;  // at the host: sites not let in, dropped once they heard so
    bool asking = false;            // the host's user is being asked about a join
    std::deque<uint16_t> token_asks;  // at the holder: who asked, in turn
    std::map<uint16_t, ring_record_in> records_in;
    std::vector<uint8_t> ready;  // whole records waiting to be played
    playback_record* play = nullptr;
    ring_item_wait item_wait;
    std::map<uint32_t, ring_item_relay> item_relays;  // by the request sent on
    uint32_t next_request = 1;
    std::map<uint16_t, ring_file_in> files_in;
    uint32_t next_file = 1;
    std::deque<std::string> lines;  // the message window's lines, oldest first
    std::string typing;             // the line being typed
    uint32_t status_tick = 0;
    uint64_t status_refreshes = 0;
    bool status_open = false;
    std::vector<std::string> notices;  // what the session told the user, for tests
};
ring_session_data& ring_data();

// Sends one reliable datagram to every peer but `except`; waits (giving the ring turns) while
// a peer's backlog is full, and drops a peer that stays full.
void ring_send_all(uint8_t kind, const std::vector<uint8_t>& payload, uint16_t except = 0);
void ring_send_to(uint16_t site, uint8_t kind, const std::vector<uint8_t>& payload);
// A message of the ring's string list in the standard alert.
void ring_notice(int16_t index, const std::string& detail = std::string());
// A peer's session ends: at the host the peer is dropped, at a joining site the session.
void ring_end_peer(uint16_t site, int16_t notice);

// A line of the ring's string list (and `detail`) in the message window, without an alert.
void ring_note_line(int16_t index, const std::string& detail);

// Handlers of the other ring modules.
void ring_items_packet(const ring_delivery& d);
void ring_files_packet(const ring_delivery& d);
void ring_message_packet(const ring_delivery& d);
void reset_ring_items();
// A site left: asks it passed through the host are dropped, and its answers are no longer due.
void ring_items_site_left(uint16_t site);
void reset_ring_files();
void reset_ring_messages();

// The ring's string list.
constexpr int16_t ring_strings = 150;
enum : int16_t {
    ring_text_peer_left = 1,
    ring_text_host_left = 2,
    ring_text_torn_record = 3,
    ring_text_cannot_open = 4,
    ring_text_join_failed = 5,
    ring_text_bad_address = 6,
    ring_text_file_refused = 7,
    ring_text_file_failed = 8,
    ring_text_file_received = 9,
    ring_text_flooded = 10,
    ring_text_no_session = 11,
    ring_text_file_too_big = 12,
    ring_text_waiting = 13,
    ring_text_bad_port = 14,
    ring_text_passphrase = 16,
    ring_text_refused = 17,
    ring_text_no_key = 18,
};
