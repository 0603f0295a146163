#pragma once
// The ring session: one site hosts, others join; the token holder paints (or everyone, when
// the host allows it) and every command it records plays at the other sites. The host relays
// between the sites that joined it.
//
// Everything here runs on the main thread; the transport's threads only fill its inbox and
// post the ring's window messages (0x464 and up), which ring_window_message takes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/types.h"

struct ring_settings {
    unsigned char site_name[32] = {0};  // length-prefixed, at most 31
    uint16_t port = 5150;
    uint8_t everyone_draws = 0;
    uint8_t float_effects = 0;
    uint32_t assumed_rate = 100000;  // bytes a second, until the ring has measured its own
};
// The settings as kept in 'NETP' 0 of the preferences file (read on first use).
ring_settings& ring_settings_now();
bool load_ring_settings();
bool ring_settings_loaded();
bool store_ring_settings();

void poll_ring_network();
bool ring_allows_input();
bool ring_windows_open();
void ring_windows_idle();
void stop_ring_session();
long ring_window_message(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Menu 32.
void ring_session_dialog();   // 1
void ring_settings_dialog();  // 2
void wait_ring_idle();        // 3
void request_ring_token();    // 5
void release_ring_token();    // 6
void send_file_to_ring();     // 7
// Menu 32's items by the session's state.
void adjust_ring_menu();

// What the session dialog's buttons do; false (after a message) when it cannot be done.
// `address` is dotted IPv4 text. The passphrase (not empty) is the session's: every datagram
// is tagged with a key made from it, and only a site that gives the host's may join. It is
// kept nowhere.
bool ring_host_session(uint16_t port, std::string_view passphrase);
bool ring_join_session(const char* address, uint16_t port, std::string_view passphrase);

// The session as the status window shows it.
struct ring_status {
    bool hosting = false;
    uint16_t site = 0;
    uint16_t holder = 0;
    int sites = 0;
    uint16_t port = 0;
    uint64_t garbage = 0;  // datagrams dropped: bad headers, failed tags and strangers
};
ring_status ring_session_status();
// Estimated ticks to send `bytes` to the ring at the measured rate.
uint32_t ring_transfer_ticks(uint32_t bytes);
// The session's measured rate forgotten, so the assumed rate serves again (tests).
void forget_ring_transfer_rate();
// Whole received records wait to be played (the event loop then does not sleep).
bool ring_records_waiting();
