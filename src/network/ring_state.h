#pragma once
// The ring network's state that the rest of the program reads: whether a ring session is open,
// the session that sends recorded commands to the ring, the session playing what arrives from
// it, the state word, and the folder where received files and libraries are kept.
#include <cstdint>
#include <mutex>

struct script_session;

enum : uint16_t {
    ring_state_idle = 1,     // no session, nothing pending
    ring_state_joining = 2,  // a join sent, the host's answer not yet in
    ring_state_active = 4,   // in a session
};

struct ring_state {
    uint8_t ring_session_open = 0;
    script_session* net_script = nullptr;           // kind 3: recorded commands to the ring
    script_session* net_incoming_script = nullptr;  // script data received from the ring
    uint8_t net_recording_blocked = 0;
    uint16_t ring_session_state = ring_state_idle;
    uint8_t ring_float_effects = 0;   // floating-point effects stay on during a session
    int16_t ring_volume = 0;          // the ring folder's working directory; 0 before a session
};
ring_state& ring();
// The ring folder's volume reference (the same folder as ring_volume); 0 outside a session.
int16_t ring_folder_volume();

// The ring writer: hands script bytes to the ring as recording packets. `record_length` is the
// record's length when the bytes are a record header (`header` set).
void ring_write_script_bytes(const void* data, uint32_t count, uint32_t record_length, bool header);

// The ring's critical section: the receive path and the readers of the background recording
// take it around the recording's bytes.
std::mutex& ring_lock();
