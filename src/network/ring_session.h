#pragma once
// What the event loop and quitting ask of the ring network. There is no ring session: polling
// does nothing, local input is always allowed, no ring window is open.
#include <cstdint>

void poll_ring_network();
bool ring_allows_input();
bool ring_windows_open();
void ring_windows_idle();
void stop_ring_session();
