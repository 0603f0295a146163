#pragma once
// Soften, highpass, sharpen and motion blur: one neighbourhood kernel (a disc, or a thin
// ellipse at an angle) run through the effect frame. Each row of the neighbourhood is a span
// over a ring of edge-replicated source rows, with running sums slid one column at a time.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t soften_command_id = 21, highpass_command_id = 22, sharpen_command_id = 20,
                   motion_blur_command_id = 9;

enum focus_mode : int16_t { focus_soften = 0, focus_highpass = 1, focus_sharpen = 2, focus_motion_blur = 3 };

struct focus_settings {
    float soften_radius = 3.0f;
    float highpass_radius = 3.0f;
    float sharpen_radius = 3.0f;
    float sharpen_highlight = 1.0f;
    float sharpen_shadow = 1.0f;
    float motion_blur_radius = 10.0f;
    float motion_blur_angle = 0.0f;
    float motion_blur_thinness = 0.1f;
};
focus_settings& focus_state();
void reset_focus_filters();

// One row of the neighbourhood: columns first .. first + count - 1 of row offset dy.
struct focus_span_shape {
    int16_t dy = 0;
    int16_t first = 0;
    int16_t count = 0;
};
// The spans of radius r, angle a (radians) and thinness t, top row first.
std::vector<focus_span_shape> focus_neighbourhood(float radius, float angle, float thinness);

// Fills count pixels from column x of row y, the edge pixels repeated outside the picture.
void read_focus_row(picture* p, int16_t y, int32_t x, int32_t count, uint32_t* buffer);

// The kernel over `rect` of `target` (see the effect frame for the preview and the blend).
// True when done; false when cancelled (already undone) or out of memory (alert 11 shown).
bool focus_filter(int16_t mode, picture* target, const Rect& rect, float radius, float second, float third,
                  bool through_mask, bool preview);

void do_soften(int16_t from_playback);
void do_highpass(int16_t from_playback);
void do_sharpen(int16_t from_playback);
void do_motion_blur(int16_t from_playback);

void record_soften();
void record_highpass();
void record_sharpen();
void record_motion_blur();

bool soften(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
bool highpass(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
bool sharpen(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
bool motion_blur(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
