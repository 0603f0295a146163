#pragma once
// The one program-wide pseudo-random generator: Park-Miller's minimal standard generator
// (multiplier 16807, modulus 2^31 - 1). Seeded from the tick count on first use; the
// `start_random` script command records the state and sets it back on playback, so that the
// numbers drawn after it repeat. Main thread only.
#include <cstdint>

// The state (1 to 2,147,483,646 once seeded). The first call ever seeds it from TickCount,
// or with 0x1234567 when the tick count is 0.
int32_t random_get_seed();
// Advances the state and returns it.
int32_t random_next();
// Advances the state and returns its bits 15 to 30 (0 to 65535).
uint16_t random_word();
// Advances three times and returns twice the distance of the three words' mean from 32768:
// 0 to 65534, small values most likely.
uint16_t random_deviation();

// What `start_random` writes and sets: the state, and whether it has been seeded.
void random_set_state(int32_t state);  // also marks it seeded
bool random_seeded();
// Back to the start-up state (not seeded), for tests.
void random_reset();
