#include "platform/time/ticks.h"

#include <time.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Microseconds of the coarse monotonic clock: it moves a few times a tick, which is all a
// tick count needs, and costs a fraction of the fine clock's read (the brush asks once a dab).
int64_t now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct TickState {
    std::mutex lock;
    int64_t start = now_us();
    bool virtual_on = false;
    uint32_t virtual_ticks = 0;
    int64_t offset = 0;  // added to the real count after leaving the virtual clock
};

TickState& state() {
    static TickState s;
    return s;
}

// Constructed with the program, so the count starts at program start.
[[maybe_unused]] TickState& g_started = state();

int64_t raw_ticks(const TickState& s) {
    return (now_us() - s.start) * 60 / 1000000;
}

uint32_t ticks_locked(const TickState& s) {
    if (s.virtual_on) return s.virtual_ticks;
    return uint32_t(raw_ticks(s) + s.offset);
}

}  // namespace

uint32_t TickCount() {
    TickState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return ticks_locked(s);
}

void Delay(int32_t numTicks, uint32_t* finalTicks) {
    TickState& s = state();
    uint32_t target;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.virtual_on) {
            if (numTicks > 0) s.virtual_ticks += uint32_t(numTicks);
            if (finalTicks) *finalTicks = s.virtual_ticks;
            return;
        }
        target = ticks_locked(s) + uint32_t(numTicks > 0 ? numTicks : 0);
    }
    for (;;) {
        uint32_t now = TickCount();
        if (int32_t(now - target) >= 0 || TicksAreVirtual()) break;
        std::this_thread::sleep_for(
            std::chrono::microseconds(int64_t(target - now) * 1000000 / 60));
    }
    if (finalTicks) *finalTicks = TickCount();
}

void SetVirtualClock(bool on) {
    TickState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (on == s.virtual_on) return;
    if (on) {
        s.virtual_ticks = ticks_locked(s);
        s.virtual_on = true;
    } else {
        s.offset = int64_t(s.virtual_ticks) - raw_ticks(s);
        s.virtual_on = false;
    }
}

bool TicksAreVirtual() {
    TickState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.virtual_on;
}

void AdvanceTicks(uint32_t n) {
    TickState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.virtual_on) s.virtual_ticks += n;
}

void SetTicks(uint32_t n) {
    TickState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.virtual_on) s.virtual_ticks = n;
}
