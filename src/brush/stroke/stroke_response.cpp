#include "brush/stroke/stroke_response.h"

#include <algorithm>

#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/events/events.h"
#include "platform/events/tablet.h"
#include "platform/time/ticks.h"
#include "base/fixed_math.h"

stroke_response_state& stroke_response() {
    static stroke_response_state s;
    return s;
}

void reset_stroke_response() { stroke_response() = stroke_response_state{}; }

namespace {

constexpr Fixed kOne = 1 << 16;

int16_t tablet_levels() { return int16_t(be::get16(tablet::info() + 42)); }
int8_t tablet_threshold() { return int8_t(tablet::info()[53]); }

}  // namespace

void build_tablet_tables(int16_t force) {
    auto& s = stroke_response();
    int16_t levels = tablet_levels();
    if (!force && levels == s.table_levels) return;
    s.table_levels = levels;
    ++s.table_builds;
    if (levels <= 1) {
        s.pressure_table.assign(2, kOne);
        return;
    }
    int32_t t = tablet_threshold();
    s.pressure_table.assign(size_t(levels) + 1, 0);
    for (int32_t i = 0; i <= levels; ++i) {
        if (i <= t) continue;
        Fixed p = std::min(FixDiv(FixRatio(int16_t(i - t), int16_t(levels - t)), s.pressure_scale), kOne);
        s.pressure_table[size_t(i)] = fixed_pow(p, s.pressure_power);
    }
}

Fixed pressure_response(int32_t raw) {
    const auto& table = stroke_response().pressure_table;
    if (table.empty()) return kOne;
    raw = std::clamp<int32_t>(raw, 0, int32_t(table.size()) - 1);
    return table[size_t(raw)];
}

Fixed speed_response(Fixed speed) {
    const auto& s = stroke_response();
    const Fixed ratio = std::min(FixDiv(std::max(speed, 0), s.speed_scale), kOne);
    return kOne - fixed_pow(ratio, s.speed_power);
}

void start_sampling() {
    auto& s = stroke_response();
    s.sampling = true;
    s.have_point = false;
    build_tablet_tables(0);
}

void stop_sampling() { stroke_response().sampling = false; }

bool stroke_point(Fixed* x, Fixed* y, uint32_t* time, Fixed* pressure, Fixed* tilt, Fixed* bearing) {
    auto& s = stroke_response();
    if (!s.sampling) return false;
    PumpPlatformEvents();
    uint32_t now = TickCount();
    if (s.have_point && now == s.last_time) return false;
    s.have_point = true;
    s.last_time = now;
    Point where{};
    GetGlobalMouse(&where);
    const uint8_t* info = tablet::info();
    bool pen = (info[52] & 0x80) != 0;
    if (x) *x = Fixed(where.h) << 16;
    if (y) *y = Fixed(where.v) << 16;
    if (time) *time = now;
    if (pressure) *pressure = pen ? pressure_response(be::get16(info + 62)) : kOne;
    if (tilt) *tilt = 0;
    if (bearing) *bearing = 0;
    return true;
}
