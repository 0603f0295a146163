#pragma once
// Posterize: each colour channel (the mask byte in mask view) reduced to `levels` evenly
// spaced values, over the effect frame's working area, from dialog 68 or a played record.
#include <cstdint>

#include "effects/effect_frame.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t posterize_command_id = 23;
constexpr int16_t posterize_min_levels = 2, posterize_dialog_max_levels = 128,
                  posterize_script_max_levels = 255;

struct posterize_settings {
    int16_t levels = 8;
};
posterize_settings& posterize_state();
void reset_posterize();

// t[v] = (((v x levels) >> 8) x 255) / (levels - 1): band k of 256 / levels maps to
// k x 255 / (levels - 1). Counts outside 2 .. 255 are taken as the nearest end.
void build_posterize_table(uint8_t table[256], int16_t levels);

// from_script 0: the dialog asks for the count; 1: the current count is applied.
void posterize_command(int16_t from_script);
effect_pass_result posterize_rows(picture* target, const Rect* rect, int16_t levels, bool through_mask,
                                  bool preview);
// Drawing procedure of the dialog's preview frame (item 3).
void posterize_preview_item(DialogPtr dialog, int16_t item);
void record_posterize();
// The script command `posterize`.
bool posterize(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
