#pragma once
// Recording sessions: a script that receives every recorded command from its start until it
// is ended and stored under a name, beginning with the records that make it playable on its
// own (version, artist, start time, reference rectangle, random seed, the brush and the
// colours). One background recording runs from start-up to quit; it is put on disk at every
// write point (the end of a stroke, the first idle after any other recorded command), so what
// was recorded up to there plays again after a crash.
#include <cstdint>

#include "platform/core/types.h"

struct script_session;

struct recording_sessions_state {
    bool recording_in_progress = false;   // the user's recording
    script_session* user_session = nullptr;
    uint8_t record_initial_state = 1;     // the script option: seed, brush and colours
    Str63 current_artist_name = {0};
    bool write_point_due = false;         // a command was recorded since the last write point
    Str255 background_name = {0};         // the background recording's name (resource library)
};
recording_sessions_state& recording_sessions();
void reset_recording_sessions();

// A new session receiving recordings, with its header records; null when none can be made.
script_session* start_recording_session(bool with_state);
// Ends a session and stores it: asks for its name (dialog 58) unless it is the background
// recording; Cancel deletes it. The record is freed. True when stored.
bool end_recording_session(script_session* s);
// The brush snapshot into one session, or through record_bytes to every recording session.
void write_brush_state(script_session* s);
// A `new_tool` record of tool n into a session.
void record_new_tool_to_session(script_session* session, int16_t n);
void record_brush_state();
// The 64 x 64 thumbnail of the current picture (white without one), or an all-white one.
void store_session_thumbnail(script_session* s, const unsigned char* name);
void store_blank_thumbnail(script_session* s, const unsigned char* name);
// Fills a 16,392-byte block with the current picture reduced to 64 pixels on its longer side.
void make_session_thumbnail(Handle block);

// Puts the background recording on disk (its page, then the library's header).
void background_write_point();
// At idle: a write point when a command was recorded since the last one.
void background_idle();
// Called by the recording entry whenever bytes reach the background recording.
void note_background_recorded();
// The name a background recording takes: the short date, a blank, the time without seconds.
void background_session_name(uint32_t seconds, unsigned char* out);
