#pragma once
// The playback engine: runs a binary script record by record through the op_play entries of
// the registered handlers. Driven by the event loop, one record per null event; playbacks nest
// up to 12 deep.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct script_session;

// Recorded coordinates into the current selection; all 16.16.
struct point_mapping {
    Fixed source_x = 0, source_y = 0;
    Fixed scale_x = 0x10000, scale_y = 0x10000;
    Fixed dest_x = 0, dest_y = 0;
};

enum : uint16_t {
    playback_from_library = 1,
    playback_from_looks = 2,
    playback_from_frames = 3,
};

constexpr int playback_nesting_max = 12;

struct playback_record {
    playback_record* next = nullptr;  // the enclosing playback
    point_mapping mapping;
    uint32_t tick_stamp = 0;
    picture* target = nullptr;
    script_session* session = nullptr;  // owned
    uint16_t source = 0;
    uint8_t ring = 0;
    uint8_t map = 0;
    uint8_t first_point_pending = 0;
    uint8_t stroke_skipped = 0;
    uint8_t saved_in_playback = 0;
    uint8_t is_tessaro_3 = 0;
};

struct playback_state {
    playback_record* list = nullptr;  // the innermost playback
    uint8_t active = 0;
    uint8_t in_playback = 0;
    uint8_t to_frames = 0;
    uint32_t frame_interval_ticks = 60;
    uint8_t single_step = 0;
    uint8_t paused = 0;
    uint8_t step_continues = 0;
    uint8_t stop_guard = 0;
};
playback_state& playback();
void reset_playback();
int playback_depth();

// Starts a stored script of the current library on top of any running playback.
bool start_playback(int16_t script_number, uint16_t source);
// Starts a playback of an open read session (taken over; closed and freed with the playback).
// `name` (length-prefixed, may be null) is recorded as the played session.
bool start_playback_session(script_session* session, uint16_t source, const unsigned char* name);
// Plays one record; false when the playback is over or failed.
bool play_next_token(playback_record* record, bool synchronous);
// Ends the top playback (all levels with `all` or a cancel); false when cancelled.
bool stop_playback(bool all);
// Plays a stored script synchronously as an independent playback.
bool play_session_to_end(int16_t script_number, uint16_t source);
// The same for an open read session (taken over).
bool play_open_session_to_end(script_session* session, uint16_t source);
// What the event loop does on a null event while a playback is active: one step, and the stop
// when it returns false.
void playback_idle_step();
// Command-period during a playback.
void playback_command_period();

// Mapping of recorded coordinates, with the running playback's record.
void map_point_fixed(const playback_record* r, Fixed* x, Fixed* y);
void map_point(const playback_record* r, int16_t* x, int16_t* y);
void map_rect(const playback_record* r, Rect* rect);
void map_point_float(const playback_record* r, double* x, double* y);
// A recorded distance scaled (no origin, halves toward plus infinity).
void map_delta_h(const playback_record* r, int16_t* d);
void map_delta_v(const playback_record* r, int16_t* d);
// Turns the mapping on from a recorded reference rectangle into a selection rectangle.
void set_point_mapping(playback_record* r, const Rect& recorded, const Rect& selection);
