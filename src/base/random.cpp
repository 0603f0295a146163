/*
 * Draws pseudo-random numbers from one shared state, which random_next seeds on demand through
 * random_get_seed.
 */
#include "base/random.h"

#include "platform/time/ticks.h"

namespace {

struct random_module {
    int32_t state = 0;
    bool seeded = false;
};

random_module g;

uint16_t word_of(int32_t s) { return static_cast<uint16_t>((s >> 15) & 0xFFFF); }

}  // namespace

int32_t random_get_seed() {
    if (!g.seeded) {
        uint32_t ticks = TickCount();
        // A state of 0 would step to 2147483647 and stay there, so 0 ticks need a substitute.
        g.state = ticks == 0 ? 0x1234567 : static_cast<int32_t>(ticks);
        g.seeded = true;
    }
    return g.state;
}

int32_t random_next() {
    // Schrage's method: 16807 * s mod (2^31 - 1) without overflow.
    int32_t s = random_get_seed();
    int32_t q = s / 127773;
    int32_t r = s % 127773;
    // Both products fit 32 bits, as r is below 127773. State 127773 gives q = 1, r = 0 and -2836,
    // which becomes 2147480811.
    int32_t next = 16807 * r - 2836 * q;
    if (next <= 0) next += 2147483647;
    g.state = next;
    return next;
}

uint16_t random_word() { return word_of(random_next()); }

uint16_t random_deviation() {
    int32_t sum = word_of(random_next());
    sum += word_of(random_next());
    sum += word_of(random_next());
    int32_t d = sum / 3 - 32768;
    return static_cast<uint16_t>(2 * (d < 0 ? -d : d));
}

void random_set_state(int32_t state) {
    g.state = state;
    g.seeded = true;
}

bool random_seeded() { return g.seeded; }

void random_reset() { g = random_module{}; }
