#pragma once
// The brush tool's press, drag and release: ordinary painting (pen samples thinned and
// smoothed into stroke points), straight lines (clicks joined by straight strokes, a cross-hair
// on the first point, a rubber band while dragging) and stroke playback (a click plays the
// collected stroke there, recorded as the positioned `stroke_playback` command, id 71).
#include <cstdint>

#include "base/geometry.h"
#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"
#include "script/handler.h"

struct EventRecord;

constexpr uint16_t id_stroke_playback_at = 71;
constexpr int kBrushRing = 4;

struct stroke_playback_state {
    uint8_t straight_line_strokes = 0;
    uint8_t brush_press_active = 0;
    // Ordinary painting: the newest points in window coordinates.
    stroke_point ring[kBrushRing]{};
    int16_t ring_pos = 0;
    uint16_t count = 0;
    Point last_accepted{};
    uint32_t last_time = 0;
    uint8_t stroke_started = 0;
    // Straight lines.
    FixedPoint start_point{}, first_point{};
    Point anchor{}, current{};
    uint8_t start_placed = 0, marker_drawn = 0, band_drawn = 0;
    // The modifiers of the press being tracked.
    uint16_t modifiers = 0;
};
stroke_playback_state& stroke_playback();
void reset_stroke_playback();

// The palette control's setter and getter; turning it off erases the marker.
void set_straight_line_strokes(bool on);
bool straight_line_strokes();

// Press (the event's point local to the current document window): true when the press is
// tracked (drag and release follow).
bool stroke_playback_click(const EventRecord* event);
void stroke_playback_drag(const EventRecord* event);
void stroke_playback_release(const EventRecord* event);
// Return or Enter with the brush: closes the straight-line figure.
void finish_straight_lines(const EventRecord* event);
void clear_stroke_playback_marker();
// A tracked press that must end now (its window closes): ends the stroke without painting more.
void cancel_brush_press();

void record_stroke_playback_at(FixedPoint point, bool centered);
// Snaps a straight-line drag to the eight 45-degree directions about the anchor.
Point constrain_line_45(Point anchor, Point point);

// Thinning and smoothing of one window-coordinate sample, for tests: feeds the sample to the
// ordinary painting loop as the drag handler would.
void accept_brush_sample(const stroke_point& window_point);

bool stroke_playback_at(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
