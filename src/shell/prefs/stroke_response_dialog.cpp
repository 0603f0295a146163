/*
 * Runs a modal dialog whose four sliders edit working copies of the brush's speed and pressure
 * response; the live settings take the copies only on OK. A press in the pad samples a stroke,
 * draws it as dots and gathers maximum and summed speed and pressure point by point. When the
 * button comes up, those statistics are turned into slider values. One static record holds the
 * dialog, its sliders and the copies, and the item procedure, the test stroke and the dialog loop
 * all work on it, so one dialog can run at a time.
 */
#include "shell/prefs/stroke_response_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/stroke/stroke_response.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "base/fixed_math.h"

namespace {

constexpr int16_t kLabelList = 2;
constexpr int16_t kMessageList = 1;
constexpr int16_t kPadMessage = 76;
constexpr Fixed kOne = 1 << 16;

// Ranges and steps are 16.16. The rows follow the item numbers, and the same order holds for the
// sliders and values arrays: speed scale, speed power, pressure scale, pressure power. A fraction
// is rounded by adding one half, so 0.1 becomes 6554.
struct slider_setup {
    int16_t label_entry;
    Fixed minimum, maximum, step;
};
// Items 4 to 7.
const slider_setup kSliders[4] = {
    {13, Fixed(0.1 * 65536 + 0.5), 100 << 16, 1 << 16},
    {14, -4 << 16, 4 << 16, Fixed(0.1 * 65536 + 0.5)},
    {20, Fixed(0.01 * 65536 + 0.5), 1 << 16, Fixed(0.01 * 65536 + 0.5)},
    {21, -4 << 16, 4 << 16, Fixed(0.1 * 65536 + 0.5)},
};

// Each slider is given the address of its entry in values, and OK reads the entries back. The
// record is static, so these addresses stay good for as long as the sliders exist.
struct stroke_dialog_state {
    DialogPtr dialog = nullptr;
    dialog_slider* sliders[4] = {};
    Fixed values[4] = {};
};

stroke_dialog_state& st() {
    static stroke_dialog_state s;
    return s;
}


// Redraws the pad empty, with its message centred both ways. MoveTo wants the baseline, so the
// ascent is added to the top of the centred line: in a pad from 0 to 100 with ascent 9 and descent
// 3, the baseline is at 44 + 9 = 53.
void draw_pad(DialogPtr d) {
    Rect pad = dialog_item_box(d, kStrokeResponsePad);
    PenNormal();
    ForeColor(blackColor);
    EraseRect(&pad);
    FrameRect(&pad);
    Str255 text{};
    GetIndString(text, kMessageList, kPadMessage);
    FontInfo fi{};
    GetFontInfo(&fi);
    MoveTo(int16_t((pad.left + pad.right - StringWidth(text)) / 2),
           int16_t((pad.top + pad.bottom - fi.ascent - fi.descent) / 2 + fi.ascent));
    DrawString(text);
}

// 5 x pressure pixels round the point, coloured by speed.
void paint_dot(Point at, Fixed speed, Fixed pressure) {
    // Rounded to the nearest pixel: pressure 1.0 gives radius 5 and an oval 11 pixels wide,
    // pressure 0.5 gives 2.5, rounded to 3.
    int32_t r = int32_t((int64_t(pressure) * 5 + 0x8000) >> 16);
    Rect oval{int16_t(at.v - r), int16_t(at.h - r), int16_t(at.v + r + 1), int16_t(at.h + r + 1)};
    // A speed of 75 pixels a tick divides to 65536 and so to hue 255; 37.5 gives 127. A faster
    // point leaves the range and takes hue 0 instead of overflowing the top byte of the packed
    // colour.
    int32_t hue = FixDiv(speed, 75 << 16) / 257;
    if (hue > 255 || hue < 0) hue = 0;
    uint32_t rgb = hls_to_rgb((uint32_t(hue) << 24) | (0xFFu << 16) | (0x80u << 8));
    // Multiplying by 257 spreads a byte over the full 16-bit range, so 255 becomes 65535.
    RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)};
    RGBForeColor(&c);
    PaintOval(&oval);
}

// Measures the stroke with pressure scale and power both at 1.0, so that the current settings do
// not colour the result. The tables are rebuilt after each change of the settings, here and again
// once the old pair is back.
void run_test_stroke(DialogPtr d) {
    auto& sr = stroke_response();
    Fixed kept_scale = sr.pressure_scale, kept_power = sr.pressure_power;
    sr.pressure_scale = kOne;
    sr.pressure_power = kOne;
    build_tablet_tables(1);
    start_sampling();
    SetPort(d);
    Rect pad = dialog_item_box(d, kStrokeResponsePad);
    PenNormal();
    ForeColor(blackColor);
    EraseRect(&pad);
    FrameRect(&pad);
    Point origin{0, 0};
    // Samples arrive in screen coordinates; the window's origin on the screen is what has to be
    // taken off them.
    LocalToGlobal(&origin);

    test_stroke_stats stats;
    while (StillDown()) {
        Fixed x, y, pressure, tilt, bearing;
        uint32_t time;
        // Without a sample waiting, one tick is given up before the button is tested again.
        if (!get_next_sample(&x, &y, &pressure, &time, &tilt, &bearing)) {
            uint32_t t;
            Delay(1, &t);
            continue;
        }
        // Window coordinates.
        x -= Fixed(origin.h) << 16;
        y -= Fixed(origin.v) << 16;
        Fixed speed = 0;
        if (!add_test_stroke_point(&stats, x, y, time, pressure, &speed)) continue;
        Point at{int16_t(y >> 16), int16_t(x >> 16)};
        // A point outside the pad is not drawn, but it has already been counted in the statistics.
        if (PtInRect(at, &pad)) paint_dot(at, speed, pressure);
    }
    stop_sampling();
    // The old pair goes back before any result is used: the test changes sliders alone, and Cancel
    // must still find the settings as they were.
    sr.pressure_scale = kept_scale;
    sr.pressure_power = kept_power;
    build_tablet_tables(1);
    ForeColor(blackColor);

    // The result goes through the sliders, and a pair that the stroke did not settle keeps its
    // slider positions.
    Fixed v[4] = {st().values[0], st().values[1], st().values[2], st().values[3]};
    bool speed_set = false, pressure_set = false;
    test_stroke_settings(stats, &v[0], &v[1], &v[2], &v[3], &speed_set, &pressure_set);
    if (speed_set) {
        set_dialog_slider_value(st().sliders[0], v[0]);
        set_dialog_slider_value(st().sliders[1], v[1]);
    }
    if (pressure_set) {
        set_dialog_slider_value(st().sliders[2], v[2]);
        set_dialog_slider_value(st().sliders[3], v[3]);
    }
}

// The pointers are cleared because the static record outlives the dialog.
void dispose_sliders() {
    for (dialog_slider*& s : st().sliders) {
        dispose_dialog_slider(s);
        s = nullptr;
    }
}

// Solves (mean / maximum) ^ power = 1/2 for the power and returns it in 16.16, held within the
// 32-bit range. A mean of a quarter of the maximum gives 0.5, stored as 32768. The mean must
// differ from the maximum, since log(1) is 0 and would be the divisor.
Fixed power_for_half(double mean, double maximum) {
    double power = std::log(0.5) / std::log(mean / maximum);
    double raw = power * 65536.0 + 0.5;
    if (!(raw > -2147483648.0)) return INT32_MIN;  // NaN and below
    if (raw >= 2147483647.0) return INT32_MAX;
    return Fixed(raw);
}

}  // namespace

bool add_test_stroke_point(test_stroke_stats* s, Fixed x, Fixed y, uint32_t time, Fixed pressure, Fixed* speed) {
    if (!s) return false;
    if (!s->started) {
        s->started = true;
        s->last_x = x;
        s->last_y = y;
        s->last_time = time;
        return false;
    }
    // The last position is left alone here, so movement reported at an unchanged time is added to
    // the distance of the next step.
    if (time == s->last_time) return false;
    // Widened to 64 bits so that an earlier time gives a negative difference and not a huge
    // positive one.
    int64_t dt = int64_t(time) - int64_t(s->last_time);
    Fixed dist = fixed_hypot(x - s->last_x, y - s->last_y);
    // The new point becomes the start of the next step even when this step is turned down below;
    // one bad interval does not spoil the one after it.
    s->last_x = x;
    s->last_y = y;
    s->last_time = time;
    // A clock that went back, or a step too long for the 16.16 divisor, gives no speed.
    if (dt <= 0 || dt > 32767) return false;
    // Pixels a tick: 30 pixels in 2 ticks give 15.0, or 15 << 16.
    Fixed v = FixDiv(dist, Fixed(dt << 16));
    if (v < 0) return false;
    s->max_speed = std::max(s->max_speed, v);
    s->max_pressure = std::max(s->max_pressure, pressure);
    // The sums are kept in raw 16.16 units, like the maxima, so the scale cancels out when mean is
    // divided by maximum.
    s->speed_sum += v;
    s->pressure_sum += pressure;
    ++s->count;
    if (speed) *speed = v;
    return true;
}

void test_stroke_settings(const test_stroke_stats& s, Fixed* speed_scale, Fixed* speed_power,
                          Fixed* pressure_scale, Fixed* pressure_power, bool* speed_set, bool* pressure_set) {
    if (speed_set) *speed_set = false;
    if (pressure_set) *pressure_set = false;
    // A click, or a stroke with no counted step, changes nothing, and the division below needs a
    // count of at least 1.
    if (s.count < 1) return;
    double mean_speed = s.speed_sum / s.count;
    double mean_pressure = s.pressure_sum / s.count;
    // Steady speed has no solution for the power, and a single counted point is steady by
    // definition. Speeds of 10 and 30 give scale 30 and mean 20, so the power is log(0.5) /
    // log(2/3), about 1.71.
    if (s.max_speed > 0 && double(s.max_speed) != mean_speed) {
        *speed_scale = s.max_speed;
        *speed_power = power_for_half(mean_speed, s.max_speed);
        if (speed_set) *speed_set = true;
    }
    if (s.max_pressure > 0 && double(s.max_pressure) != mean_pressure) {
        *pressure_scale = s.max_pressure;
        *pressure_power = power_for_half(mean_pressure, s.max_pressure);
        if (pressure_set) *pressure_set = true;
    }
}

void stroke_response_item_proc(DialogPtr dialog, int16_t item) {
    if (dialog != st().dialog) return;
    if (item == kStrokeResponsePad) {
        draw_pad(dialog);
    } else if (item >= kSpeedScaleSlider && item <= kPressurePowerSlider) {
        // Slider items are numbered without gaps from kSpeedScaleSlider, so the difference is the
        // index into the array.
        update_dialog_slider(st().sliders[item - kSpeedScaleSlider]);
    }
}

void stroke_response_dialog() {
    InitCursor();
    // A window pointer of -1 puts the new dialog in front of all other windows.
    DialogPtr d = get_new_dialog_centered(kStrokeResponseDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    auto& s = st();
    auto& sr = stroke_response();
    s.dialog = d;
    s.values[0] = sr.speed_scale;
    s.values[1] = sr.speed_power;
    s.values[2] = sr.pressure_scale;
    s.values[3] = sr.pressure_power;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    for (int16_t item = kStrokeResponsePad; item <= kPressurePowerSlider; ++item) {
        // SetDItem replaces the whole item, box included, so the box is read first and handed back
        // unchanged.
        Rect box = dialog_item_box(d, item);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&stroke_response_item_proc)), &box);
    }
    // The label width is held outside this dialog, so it is set back to zero and all four labels
    // are measured before the first slider is made.
    slider_label_width() = 0;
    for (const auto& slider : kSliders)
        measure_slider_label(kLabelList, slider.label_entry, slider_label_font, slider_label_size);
    for (int i = 0; i < 4; ++i) {
        const Rect box = dialog_item_box(d, int16_t(kSpeedScaleSlider + i));
        s.sliders[i] = new_item_slider(d, box, kLabelList, kSliders[i].label_entry, kSliders[i].minimum,
                                       kSliders[i].maximum, &s.values[i], nullptr, nullptr, kSliders[i].step);
    }
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == ok) {
            sr.speed_scale = s.values[0];
            sr.speed_power = s.values[1];
            sr.pressure_scale = s.values[2];
            sr.pressure_power = s.values[3];
            // The tables are built from the settings, so this has to follow the four assignments.
            build_tablet_tables(1);
            break;
        }
        // Cancel; and a dialog that gives up (item 0) leaves the settings alone too.
        if (hit == cancel || hit == 0) break;
        // GetMouse answers in the coordinates of the current port, which must therefore be the
        // dialog.
        SetPort(d);
        if (hit == kStrokeResponsePad) {
            run_test_stroke(d);
        } else if (hit >= kSpeedScaleSlider && hit <= kPressurePowerSlider) {
            Point where{};
            GetMouse(&where);
            dialog_slider* slider = s.sliders[hit - kSpeedScaleSlider];
            // The item box can be larger than the part of the slider that reacts, so the point is
            // tested again before tracking.
            if (slider && dialog_slider_hit(where, slider)) track_dialog_slider(slider, where);
        }
    }
    // The sliders were made in this dialog and go before it does.
    dispose_sliders();
    DisposeDialog(d);
    s.dialog = nullptr;
    // The port saved above may be the dialog itself, which no longer exists at this point.
    SetPort(saved == d ? nullptr : saved);
}
