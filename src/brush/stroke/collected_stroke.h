#pragma once
// Collected strokes: the stroke engine keeps a stroke's points (up to 1,200, in the script
// engine's 28,800-byte work buffer) to paint them again, once per bristle at the end of a
// multiple-bristles stroke, or as a kept stroke played at a point (a click in stroke playback
// mode, the positioned `stroke_playback` command, auto playback). Main thread only.
#include <cstdint>

#include "base/geometry.h"
#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"

constexpr int kCollectedStrokeMax = 1200;

struct collected_stroke_state {
    int16_t count = 0;
    Fixed centre_x = 0, centre_y = 0;
    Fixed left = 0, top = 0, right = 0, bottom = 0;  // bounds about the centre
    Fixed first_dx = 0, first_dy = 0;                // minus the first point once centred
    int16_t zoom = 0;                                // of the picture it was collected in
    uint8_t stroke_record_armed = 0;                 // the next stroke is kept
    uint8_t stroke_playback_mode = 0;                // replayed dabs move by the replay offset
};
collected_stroke_state& collected_stroke();
void reset_collected_stroke();

// The points (null when the work buffer is missing).
stroke_point* stroke_buffer();

void clear_stroke_buffer();
void append_stroke_buffer(const stroke_point& p);
void center_stroke_buffer();
void shift_stroke_buffer_by_start(bool forward);
void shift_stroke_buffer_by_center(bool forward);
void stroke_buffer_bounds(Rect* out);

// Paints the collected stroke once, moved by (x, y), each dab by (dx, dy) dab sizes.
void replay_stroke_buffer(Fixed x, Fixed y, Fixed dx, Fixed dy, uint32_t colour);
// Lays the points as a replay: the first dab, then the spacing walk along the rest.
void replay_points(const stroke_point* pts, int count);
// A bristle's random offset, in dab sizes, within the brush's jitter.
void random_bristle_offset(Fixed* dx, Fixed* dy);
// Once per bristle, each copy moved at random and coloured by the variabilities.
void replay_bristles(Fixed x, Fixed y);
// Plays the kept stroke at an image point of the current picture: centred on its bounds, or
// with its first point there.
void stroke_dab_at(FixedPoint point, bool centered);
