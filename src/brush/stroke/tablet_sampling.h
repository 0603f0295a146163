#pragma once
// Pen sampling for the tracking loops: a periodic task stores the pen's state once a tick into
// a ring of 500 samples (from the tablet while one is in use and its pen is near, else from
// the mouse); the loop pops them converted to 16.16 screen positions and 0..1.0 pressure, tilt
// and bearing. The task writes only the write position, the loop only the read position.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/events/events.h"

// One stored sample, as the task takes it (raw values).
struct tablet_sample {
    uint16_t source = 0;  // 0 mouse, 1 tablet, 3 tablet with status bit 0x20
    uint16_t x = 0, y = 0;
    uint16_t pressure = 0;
    uint16_t tilt_x = 0, tilt_y = 0;
    uint32_t time = 0;
};
static_assert(sizeof(tablet_sample) == 16, "the ring holds 16-byte samples");

constexpr int kSampleRingSlots = 500;
constexpr int kSampleRingBytes = kSampleRingSlots * int(sizeof(tablet_sample));  // 8,000
constexpr int kTiltGridSide = 31;
constexpr int kTiltComponents = 201;  // signed components -100..100

struct tablet_sampler_state {
    tablet_sample* ring = nullptr;  // kSampleRingSlots, allocated at start-up
    uint32_t write_pos = 0, read_pos = 0;
    uint8_t capture_on = 0;
    uint8_t task_installed = 0;
    uint8_t tablet_in_use = 0;
    uint8_t tilt_supported = 0;
    uint8_t tilt_as_angles = 0;     // tilt x the azimuth, tilt y the altitude, in degrees
    Fixed scale_x = 0, scale_y = 0;
    VBLTask task{};
    bool tilt_built = false;
    uint16_t tilt_grid[kTiltGridSide * kTiltGridSide] = {};  // tilt byte high, bearing byte low
    int16_t tilt_column[kTiltComponents] = {};
    int16_t tilt_row[kTiltComponents] = {};                  // row index x 31
    Fixed tilt_fraction[kTiltComponents] = {};
};
tablet_sampler_state& tablet_sampler();
// Removes the task and frees the ring (tests, quit).
void reset_tablet_sampling();

// Start-up: the ring; with a tablet, the pressure table and the tilt tables. The levels the
// caller names are only a first size: the table follows the tablet's own levels.
void init_tablet_sampling(bool tablet_present, int32_t pressure_levels);
void start_sampling();
void disable_sample_capture();
void stop_sampling();
void remove_sample_task();
bool sample_queue_empty();
// Waits at most 20 ticks for a sample, letting the layer run the task meanwhile.
void wait_for_sample();
// Pops one sample: x, y 16.16 screen coordinates; pressure, tilt, bearing 16.16 0..1.0; false
// when none waits. Null outputs are allowed.
bool get_next_sample(Fixed* x, Fixed* y, Fixed* pressure, uint32_t* time, Fixed* tilt, Fixed* bearing);
// The freehand tools' rule for a popped sample, in squared whole window pixels from the last
// accepted one: under 3 ticks after it and under 10 away it is skipped, and under 2 away it is
// never taken.
constexpr uint32_t freehand_min_interval = 3;
constexpr int32_t freehand_near_distance = 10;
constexpr int32_t freehand_min_step = 2;
bool freehand_sample_taken(int32_t squared_distance, uint32_t ticks_since_last);
// Pops one sample as a 16.16 position in the window whose top-left lies at `window_origin`
// (global), with its pressure and time; false when none waits.
bool get_next_window_sample(Point window_origin, Fixed* x, Fixed* y, Fixed* pressure, uint32_t* time);

// Rebuilds the pressure table when the tablet's levels changed or force is set, and the tilt
// tables when tilt comes as components.
void build_tablet_tables(int16_t force);

// The task's procedure (one tick) and the conversion, for tests.
void sample_pen(VBLTask* task);
void convert_sample(const tablet_sample& s, Fixed* x, Fixed* y, Fixed* pressure, Fixed* tilt, Fixed* bearing);
