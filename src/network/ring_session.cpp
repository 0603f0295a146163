#include "network/ring_session.h"

#include "network/ring_state.h"

void poll_ring_network() {}
bool ring_allows_input() { return true; }
bool ring_windows_open() { return false; }
void ring_windows_idle() {}
void stop_ring_session() { ring().ring_session_open = 0; }
