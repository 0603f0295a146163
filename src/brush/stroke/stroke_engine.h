#pragma once
// The stroke engine: turns the points of a stroke into dabs of the current brush laid along
// the path at the brush's spacing, with pressure, tilt, bearing and speed interpolated
// between points, the stroke's undo record, redraw pacing and the stroke's recording. One
// stroke at a time; main thread only.
#include <cstdint>

#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"

struct picture;

struct stroke_state {
    uint8_t started = 0;            // between stroke_first_point and end_stroke
    uint8_t painting = 0;           // the stroke lays dabs
    picture* target = nullptr;
    picture* window_picture = nullptr;
    stroke_point last{};
    Fixed distance_to_next = 0;
    uint8_t first_segment = 0;
    Fixed speed = 0;
    Fixed dab_size = 20 << 16;
    Fixed matrix[4] = {0x10000, 0, 0, 0x10000};
    Fixed direction = 100 << 16;
    Fixed velocity_memory = 0;
    Fixed faded_distance = 0;
    uint16_t resaturation_level = 0;
    uint32_t previous_color = 0;
    uint8_t stroke_undo_ok = 0;
    uint8_t caller_began_undo = 0;  // the caller began the undo record itself
    Rect bounds{};
    Rect pending{};
    Rect drawn{};
    uint8_t bounds_fresh = 1, pending_fresh = 1, drawn_fresh = 1;
    int16_t dab_counter = 0;
    uint32_t last_redraw = 0;
    uint8_t redraw_enabled = 1;
    // The clone source trails the brush by trailing_distance (16.16 pixels) against the
    // stroke direction; handed to the dab stores at every stroke start.
    uint8_t trailing_source = 0;
    Fixed trailing_distance = 0;
    // The target's origin in the window picture: minus the selection's left and top when the
    // target is the current floater, else 0.
    int16_t origin_dh = 0, origin_dv = 0;
    uint8_t sample_stroke = 0;  // drawn in the brush sample window: it becomes the sample
    uint8_t collecting = 0, collect_only = 0;
    // Replay of a collected stroke.
    uint8_t replay = 0;
    Fixed replay_x = 0, replay_y = 0;
    Fixed bristle_dx = 0, bristle_dy = 0;  // in dab sizes
    uint32_t bristle_color = 0;
    uint32_t bristle_base = 0;
    Rect feedback{};  // the bristles' outline, window coordinates
    uint8_t feedback_fresh = 1;
    uint8_t continuous = 0;  // a thick line is being drawn (continuous stroke mode)
    // The last point as its record keeps it, which the next one is measured against.
    stroke_point recorded_last{};
};
stroke_state& stroke_engine();
void reset_stroke_engine();

// The smallest step of the spacing walk (1/16 pixel), so that a zero advance still ends.
constexpr Fixed kMinimumDabStep = 0x1000;

// The point as the stroke's record stores it (positions to 1/256 pixel, pressure to a byte,
// time gaps up to 255 ticks after `previous`), so that a replay lays the same dabs.
stroke_point as_recorded(const stroke_point& p, const stroke_point* previous);

// Chooses target, window picture and origin offset for a stroke in the current picture.
void select_stroke_target();

void stroke_first_point(stroke_point& p);
void stroke_next_point(stroke_point& p);
void end_stroke();

void stroke_dabs_begin(stroke_point& p);
void stroke_dabs_to(stroke_point& p);

bool begin_stroke_undo(uint16_t code);
// The target's pixel (from the wet layer with a wet method); 0 outside it.
uint32_t target_pixel_at(picture* p, int32_t h, int32_t v);
// Continuous stroke mode: the segment as a stretch of one thick line, its half-width at each end
// from the size expression.
void lay_continuous_segment(const stroke_point& from, const stroke_point& to, Fixed speed0, Fixed speed1, Fixed ux,
                            Fixed uy);
// Draws the last segment and end cap of the thick line in progress, if any (end_stroke, and
// the end of each replayed copy of a kept stroke).
void finish_continuous_line();
void note_dab_rect(const Rect& r, int16_t weight);
void redraw_stroke_area();
// After wet paint was laid into target's wet layer: the method's post_diffuse passes over the
// drawn rectangle (into the current undo record), frozen and drawn again in window_picture;
// then the target's changed rectangle is clamped.
void settle_wet_paint(picture* target, picture* window_picture, bool nothing_drawn, Rect drawn);
