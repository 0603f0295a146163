#include "network/ring_state.h"

ring_state& ring() {
    static ring_state s;
    return s;
}

std::mutex& ring_lock() {
    static std::mutex m;
    return m;
}

// No ring transport yet: with no ring session open there is nobody to send to.
void ring_write_script_bytes(const void*, uint32_t, uint32_t, bool) {}
