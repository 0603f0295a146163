#pragma once
// Edit > Preferences > Stroke response: four sliders for the speed and pressure response of
// the brush, and a pad in which a test stroke sets them from the stroke's measured speed and
// pressure.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"

constexpr int16_t kStrokeResponseDialog = 20;
enum : int16_t {
    kStrokeResponsePad = 3,
    kSpeedScaleSlider = 4,
    kSpeedPowerSlider = 5,
    kPressureScaleSlider = 6,
    kPressurePowerSlider = 7,
};

// Runs the dialog: OK keeps the slider values as the stroke-response settings and rebuilds
// the brush's response tables; Cancel leaves the settings as they were.
void stroke_response_dialog();
// The user-item procedure of the pad and the sliders.
void stroke_response_item_proc(DialogPtr dialog, int16_t item);

// What a test stroke measures, point by point.
struct test_stroke_stats {
    bool started = false;
    Fixed last_x = 0, last_y = 0;
    uint32_t last_time = 0;
    Fixed max_speed = 0;
    Fixed max_pressure = 0;
    double speed_sum = 0;
    double pressure_sum = 0;
    int32_t count = 0;
};
// Takes one stroke point (16.16 position, ticks, 16.16 pressure). The first only starts the
// stroke; a later one at a new time is counted with its speed (16.16 pixels a tick), given back
// in *speed (true). A point at the same time, or of negative speed, is not counted (false).
bool add_test_stroke_point(test_stroke_stats* stats, Fixed x, Fixed y, uint32_t time, Fixed pressure,
                           Fixed* speed);
// The slider values a finished stroke asks for: the speed pair when the maximum speed is
// positive and differs from the mean, likewise the pressure pair (the power makes a stroke of
// mean speed or pressure map to one half). Values not asked for are left as they are.
void test_stroke_settings(const test_stroke_stats& stats, Fixed* speed_scale, Fixed* speed_power,
                          Fixed* pressure_scale, Fixed* pressure_power, bool* speed_set, bool* pressure_set);
