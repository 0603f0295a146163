/*
 * Keeps one ring state and one lock, each built on first use.
 */
#include "network/ring_state.h"

ring_state& ring() {
    static ring_state s;
    return s;
}

int16_t ring_folder_volume() { return ring().ring_session_open ? ring().ring_volume : 0; }

std::mutex& ring_lock() {
    static std::mutex m;
    return m;
}
