/*
 * Samples the pen or mouse from a vertical blanking task and hands the readings to the tracking
 * loops as 16.16 values. The task puts raw samples into a ring, and conversion waits until a loop
 * takes one out. While sampling runs, the task moves only write_pos and the reader only read_pos;
 * equal positions mean an empty ring. Starting computes the scales, discards old samples, installs
 * the task and refreshes the pressure table, so it must precede reading.
 */
#include "brush/stroke/tablet_sampling.h"

#include <algorithm>
#include <cmath>

#include "base/fixed_math.h"
#include "brush/stroke/tracking_settings.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/events/tablet.h"
#include "platform/time/ticks.h"
#include "shell/startup/tablet_detection.h"

namespace {

tablet_sampler_state state;

constexpr Fixed kOne = 1 << 16;
constexpr uint32_t kWaitTicks = 20;

int16_t info16(int at) { return int16_t(be::get16(tablet::info() + at)); }

uint32_t next_slot(uint32_t pos) { return (pos + 1) % uint32_t(kSampleRingSlots); }

// scale = 2 x ((screen extent x 65536) / tablet extent); a tablet of no extent maps nothing.
Fixed tablet_scale(int16_t screen_lo, int16_t screen_hi, int16_t tablet_lo, int16_t tablet_hi) {
    // With a screen of 0..1000 and a tablet of 0..10000 the quotient is 6553 and the scale 13106.
    // tablet_axis counts raw units in halves (32768), which cancels the doubling: raw 5000 lands
    // just under pixel 500.
    int64_t tablet_extent = int64_t(tablet_hi) - tablet_lo;
    if (tablet_extent == 0) return 0;
    int64_t v = 2 * ((int64_t(screen_hi - screen_lo) * 65536) / tablet_extent);
    return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

Fixed tablet_axis(uint16_t raw, int16_t tablet_lo, Fixed scale, int16_t screen_lo) {
    int64_t v = (int64_t(raw) - tablet_lo) * 32768;
    v = (v * scale) >> 16;
    v += int64_t(screen_lo) * 65536;
    return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Fills the grid once, with the upright pen at its centre, cell 15, 15. Each entry packs tilt in
// the high byte and bearing in the low byte. Tilt is capped at 255, and a full turn scales to 255,
// so a quarter turn stores 63.
void build_tilt_tables() {
    if (state.tilt_built) return;
    state.tilt_built = true;
    constexpr double kStep = 0.0872664626;  // 5 degrees
    constexpr double kTurn = 6.283185307179586;
    for (int j = 0; j < kTiltGridSide; ++j)
        for (int i = 0; i < kTiltGridSide; ++i) {
            double a = (j - 15) * kStep, b = (i - 15) * kStep;
            int tilt = std::clamp(int(std::sqrt(a * a + b * b) * 194.8056503444799), 0, 255);
            double angle = std::atan2(a, b);
            if (angle < 0) angle += kTurn;
            else if (angle >= kTurn) angle -= kTurn;
            int bearing = std::clamp(int(angle * 40.58451048843331), 0, 255);
            state.tilt_grid[j * kTiltGridSide + i] = uint16_t(tilt * 256 + bearing);
        }
    for (int s = -100; s <= 100; ++s) {
        // The double remainder keeps c in 0..6 for negative values too. For s = 10 the cell is 1
        // with fraction 3/7; for s = -10 it is -2 with fraction 4/7, so interpolation runs upward
        // from the lower cell in both cases.
        int c = ((s % 7) + 7) % 7;
        int cell = (s - c) / 7;
        if (cell < -15) cell = -15, c = 0;
        if (cell > 15) cell = 15, c = 0;
        state.tilt_column[s + 100] = int16_t(cell + 15);
        state.tilt_row[s + 100] = int16_t(31 * (cell + 15));
        state.tilt_fraction[s + 100] = FixRatio(int16_t(c), 7);
    }
}

// Interpolates entry e towards the one a row down by fy, tilt and bearing in byte units x 65536.
void along_y(int at, Fixed fy, Fixed* tilt, Fixed* bearing) {
    uint16_t e0 = state.tilt_grid[at];
    Fixed t0 = Fixed(e0 >> 8) << 16, b0 = Fixed(e0 & 0xFF) << 16;
    // The last row has no row below it to blend with, so its own entry is used.
    if (fy == 0 || at + kTiltGridSide >= kTiltGridSide * kTiltGridSide) {
        *tilt = t0;
        *bearing = b0;
        return;
    }
    uint16_t e1 = state.tilt_grid[at + kTiltGridSide];
    Fixed t1 = Fixed(e1 >> 8) << 16;
    int32_t b1_byte = e1 & 0xFF;
    // Across the full turn: a bearing that wraps to 0 counts as 256.
    if (b1_byte == 0 && (e0 & 0xFF) >= 129) b1_byte = 256;
    Fixed b1 = Fixed(b1_byte) << 16;
    *tilt = t0 + FixMul(t1 - t0, fy);
    *bearing = b0 + FixMul(b1 - b0, fy);
}

// Interpolates between four grid entries, first down the rows by fy and then across the columns by
// fx. The final shift turns byte units x 65536 into 16.16 fractions of 256, so a tilt byte of 128
// becomes 0.5.
void grid_lookup(uint16_t raw_x, uint16_t raw_y, Fixed* tilt, Fixed* bearing) {
    // Signed components; the tables cover -100..100.
    int sx = std::clamp<int>(int8_t(raw_x & 0xFF), -100, 100) + 100;
    int sy = std::clamp<int>(int8_t(raw_y & 0xFF), -100, 100) + 100;
    Fixed fx = state.tilt_fraction[sx], fy = state.tilt_fraction[sy];
    int at = state.tilt_row[sy] + state.tilt_column[sx];
    Fixed t, b;
    if (fx == 0) {
        along_y(at, fy, &t, &b);
    } else {
        Fixed t0, b0, t1, b1;
        if (fy == 0) {
            uint16_t e0 = state.tilt_grid[at], e1 = state.tilt_grid[at + 1];
            t0 = Fixed(e0 >> 8) << 16, b0 = Fixed(e0 & 0xFF) << 16;
            t1 = Fixed(e1 >> 8) << 16, b1 = Fixed(e1 & 0xFF) << 16;
        } else {
            along_y(at, fy, &t0, &b0);
            // Components of -100..100 give columns 0 to 29, so the entry to the right is still in
            // the same row.
            along_y(at + 1, fy, &t1, &b1);
        }
        t = t0 + FixMul(t1 - t0, fx);
        b = b0 + FixMul(b1 - b0, fx);
    }
    *tilt = t >> 8;
    *bearing = b >> 8;
}

}  // namespace

tablet_sampler_state& tablet_sampler() { return state; }

void reset_tablet_sampling() {
    // The task goes first: it writes into the ring freed next, and its queue element lies in the
    // state that is overwritten.
    remove_sample_task();
    if (state.ring) DisposePtr(reinterpret_cast<Ptr>(state.ring));
    state = tablet_sampler_state{};
}

// May be called again, as an existing ring is kept. The ring is allocated without a tablet too,
// because mouse samples pass through it.
void init_tablet_sampling(bool tablet_present, int32_t pressure_levels) {
    if (!state.ring) state.ring = reinterpret_cast<tablet_sample*>(NewPtrClear(kSampleRingBytes));
    state.write_pos = state.read_pos = 0;
    state.tablet_in_use = tablet_present ? 1 : 0;
    if (!tablet_present) return;
    state.tilt_supported = tablet_detection().capability_a;
    state.tilt_as_angles = tablet_detection().capability_b;
    stroke_response().pressure_table.reserve(size_t(std::max(pressure_levels, int32_t(256))) + 1);
    build_tablet_tables(1);
    // Clears the proximity bit, so the mouse is sampled until the bit is set again.
    tablet::info()[52] &= uint8_t(~0x80);
}

void build_tablet_tables(int16_t force) {
    auto& s = stroke_response();
    int16_t levels = info16(42);
    if (force || levels != s.table_levels) {
        s.table_levels = levels;
        ++s.table_builds;
        if (levels <= 1) {
            // With one level or none there is no pressure to measure, so both entries are full
            // pressure.
            s.pressure_table.assign(2, kOne);
        } else {
            // Readings up to the threshold t stay 0 and the rest are stretched over the remaining
            // range. With 256 levels and t = 6, reading 131 gives 125 / 250 = 0.5 before scale and
            // power. If t reaches levels, the loop skips each entry and never divides by zero.
            int32_t t = int8_t(tablet::info()[53]);
            s.pressure_table.assign(size_t(levels) + 1, 0);
            for (int32_t i = 0; i <= levels; ++i) {
                if (i <= t) continue;
                Fixed p = std::min(FixDiv(FixRatio(int16_t(i - t), int16_t(levels - t)), s.pressure_scale), kOne);
                s.pressure_table[size_t(i)] = fixed_pow(p, s.pressure_power);
            }
        }
    }
    if (state.tilt_supported && !state.tilt_as_angles) build_tilt_tables();
}

void sample_pen(VBLTask* task) {
    if (task) task->vblCount = 1;  // run again next tick
    if (!state.capture_on || !state.ring) return;
    tablet_sample s;
    const uint8_t* info = tablet::info();
    uint8_t status = info[52];
    // Out of proximity the pen leaves the mouse in charge; a packet marked bad is dropped.
    bool pen_near = state.tablet_in_use && (status & 0x80);
    if (pen_near) {
        if ((status & 0xC0) != 0x80) return;
        // Source 1 is converted from tablet coordinates with pressure and tilt. Source 3 is
        // treated like the mouse: pixels at full pressure.
        s.source = (status & 0x20) ? 3 : 1;
        s.x = uint16_t(be::get32(info + 68));
        s.y = uint16_t(be::get32(info + 72));
        s.pressure = be::get16(info + 62);
        s.tilt_x = be::get16(info + 80);
        s.tilt_y = be::get16(info + 82);
        s.time = be::get32(info + 64);
    } else {
        Point where{};
        GetGlobalMouse(&where);
        s.source = 0;
        s.x = uint16_t(where.h);
        s.y = uint16_t(where.v);
        s.time = TickCount();
    }
    // The slot is filled before write_pos moves, so the reader never meets a half-written sample.
    // One slot stays free to tell full from empty. When the ring is full the position stays put,
    // and later samples overwrite that slot while the older unread ones are kept.
    state.ring[state.write_pos] = s;
    uint32_t next = next_slot(state.write_pos);
    if (next != state.read_pos) state.write_pos = next;
}

void convert_sample(const tablet_sample& s, Fixed* x, Fixed* y, Fixed* pressure, Fixed* tilt, Fixed* bearing) {
    Fixed px, py, pp = kOne, pt = 0, pb = 0;
    if (s.source == 1) {
        px = tablet_axis(s.x, info16(84), state.scale_x, info16(92));
        py = tablet_axis(s.y, info16(86), state.scale_y, info16(94));
        if (stroke_response().table_levels != 0) {
            pp = pressure_response(s.pressure);
            if (state.tilt_as_angles) {
                int32_t altitude = int16_t(s.tilt_y), azimuth = int16_t(s.tilt_x);
                // Tilt is measured from upright: altitude 90 gives 0, altitude 45 gives 39330
                // (about 0.6), and 15 or less reaches the cap.
                int32_t t = (90 - altitude) * 874;
                pt = altitude < 0 || t > 65535 ? 65535 : std::max(t, 0);
                // Turns the azimuth into the bearing's direction and origin: azimuth 0 gives 90
                // degrees, or 16380, and azimuth 180 gives -90, wrapped to 270, or 49140.
                int32_t a = 90 - azimuth;
                if (a < 0) a += 360;
                pb = std::clamp(a * 182, 0, 65535);
            } else if (state.tilt_supported) {
                grid_lookup(s.tilt_x, s.tilt_y, &pt, &pb);
            }
        }
    } else {
        // The stored words are read back as signed, since screen coordinates can be negative.
        px = Fixed(int16_t(s.x)) * 65536;
        py = Fixed(int16_t(s.y)) * 65536;
    }
    if (x) *x = px;
    if (y) *y = py;
    if (pressure) *pressure = pp;
    if (tilt) *tilt = pt;
    if (bearing) *bearing = pb;
}

void start_sampling() {
    if (state.tablet_in_use) {
        state.scale_x = tablet_scale(info16(92), info16(96), info16(84), info16(88));
        state.scale_y = tablet_scale(info16(94), info16(98), info16(86), info16(90));
    }
    // A task still installed must leave the queue before its element is cleared and filled in
    // again below.
    remove_sample_task();
    if (!state.ring) init_tablet_sampling(state.tablet_in_use != 0, 256);
    state.read_pos = state.write_pos;
    state.capture_on = 1;
    state.task = VBLTask{};
    state.task.qType = 1;
    state.task.vblAddr = sample_pen;
    state.task.vblCount = 1;
    state.task.vblPhase = 0;
    if (VInstall(&state.task) == noErr) state.task_installed = 1;
    // Can follow the installation because the task stores raw readings; the table is needed only
    // when a sample is converted.
    build_tablet_tables(0);
}

// The task stays installed but stores nothing more, and samples already in the ring can still be
// read.
void disable_sample_capture() { state.capture_on = 0; }

void stop_sampling() {
    remove_sample_task();
    state.read_pos = state.write_pos;
}

void remove_sample_task() {
    if (!state.task_installed) return;
    VRemove(&state.task);
    state.task_installed = 0;
}

bool sample_queue_empty() { return state.read_pos == state.write_pos; }

// Returns when a sample arrives or after 20 ticks, without saying which, so the caller has to look
// at the queue. The unsigned difference stays right when the tick count wraps.
void wait_for_sample() {
    uint32_t start = TickCount();
    PumpPlatformEvents();
    while (sample_queue_empty() && TickCount() - start < kWaitTicks) {
        uint32_t after;
        Delay(1, &after);
        PumpPlatformEvents();
    }
}

bool get_next_sample(Fixed* x, Fixed* y, Fixed* pressure, uint32_t* time, Fixed* tilt, Fixed* bearing) {
    PumpPlatformEvents();
    if (sample_queue_empty() || !state.ring) return false;
    // Copied out before read_pos moves on, because the task may reuse the slot after that.
    tablet_sample s = state.ring[state.read_pos];
    state.read_pos = next_slot(state.read_pos);
    convert_sample(s, x, y, pressure, tilt, bearing);
    if (time) *time = s.time;
    return true;
}

// Drops a sample that is both too soon and too near. One that passes must still have moved the
// minimum step; the distances are squared, so the limits are squared as well.
bool freehand_sample_taken(int32_t squared_distance, uint32_t ticks_since_last) {
    if (ticks_since_last < freehand_min_interval && squared_distance < freehand_near_distance) return false;
    return squared_distance >= freehand_min_step;
}

// Converts global positions to window ones: with the window's left edge at 100, a sample at 150
// becomes 50. Tilt and bearing are read but not passed on.
bool get_next_window_sample(Point window_origin, Fixed* x, Fixed* y, Fixed* pressure, uint32_t* time) {
    Fixed gx = 0, gy = 0, tilt = 0, bearing = 0;
    if (!get_next_sample(&gx, &gy, pressure, time, &tilt, &bearing)) return false;
    if (x) *x = gx - (Fixed(window_origin.h) << 16);
    if (y) *y = gy - (Fixed(window_origin.v) << 16);
    return true;
}
