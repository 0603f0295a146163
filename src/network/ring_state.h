#pragma once
// The ring network's state that the script engine reads: whether a ring session is open, the
// session that sends recorded commands to the ring, the session playing what arrives from it.
#include <cstdint>
#include <mutex>

struct script_session;

struct ring_state {
    uint8_t ring_session_open = 0;
    script_session* net_script = nullptr;           // kind 3: recorded commands to the ring
    script_session* net_incoming_script = nullptr;  // script data received from the ring
    uint8_t net_recording_blocked = 0;
};
ring_state& ring();

// The ring writer: hands script bytes to the ring as recording packets. `record_length` is the
// record's length when the bytes are a record header (`header` set).
void ring_write_script_bytes(const void* data, uint32_t count, uint32_t record_length, bool header);

// The ring's critical section: the receive path and the readers of the background recording
// take it around the recording's bytes.
std::mutex& ring_lock();
