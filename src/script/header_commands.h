#pragma once
// The session header commands: who made a session and when, its program version, where on the
// canvas it was made, its random seed, a comment, a nested session and the view rotation.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct script_session;

enum : uint16_t {
    id_color = 7,
    id_start_time = 11,
    id_end_time = 12,
    id_artist_name = 13,
    id_playback_session = 47,
    id_playback_reference_rectangle = 54,
    id_view_rot_angle = 80,
    id_instruction_string = 81,
    id_start_random = 105,
    id_is_tessaro_3 = 132,
};

// The handlers.
bool start_time(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool end_time(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool artist_name(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool playback_reference_rectangle(int16_t op, script_session* s, script_record_header* h, void* arg,
                                  uint8_t variant);
bool playback_session(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool start_random(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool is_tessaro_3(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool instruction_string(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool view_rot_angle(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// Records a playback_session record naming the played session (through record_bytes).
void record_playback_session(const unsigned char* name);

// Writers of the session start: into `session`, or through record_bytes when it is null.
void write_start_time(script_session* session);
void write_end_time(script_session* session);
void write_artist_name(script_session* session, const unsigned char* artist);
void write_reference_rectangle(script_session* session, const Rect& r);
void write_start_random(script_session* session);
void write_is_tessaro_3(script_session* session);
