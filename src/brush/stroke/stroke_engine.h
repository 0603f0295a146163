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
};
stroke_state& stroke_engine();
void reset_stroke_engine();

// The smallest step of the spacing walk (1/16 pixel), so that a zero advance still ends.
constexpr Fixed kMinimumDabStep = 0x1000;

void stroke_first_point(stroke_point& p);
void stroke_next_point(stroke_point& p);
void end_stroke();

void stroke_dabs_begin(stroke_point& p);
void stroke_dabs_to(stroke_point& p);

bool begin_stroke_undo(uint16_t code);
void note_dab_rect(const Rect& r, int16_t weight);
void redraw_stroke_area();
