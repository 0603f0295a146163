#pragma once
// The script records of the shape operations (align, compound paths, duplicate, the handle
// transforms, average points, colour from the palette, blend): one table of fields per
// command, one recorder and one handler each; a handler plays a record through the same core
// the menu or the drag runs.
#include <cstdint>

#include "platform/core/types.h"

struct script_session;
struct script_record_header;

enum : uint16_t {
    id_align = 172,
    id_make_compound_path = 173,
    id_release_compound_paths = 174,
    id_duplicate_shapes = 202,
    id_adjust_shape_handles = 203,
    id_rotate_shapes = 204,
    id_skew_shapes = 205,
    id_average_points = 206,
    id_shape_fill_color = 207,
    id_shape_stroke_color = 208,
    id_blend = 209,
};

// A field's value: whole numbers, 16.16 and 2.30 in `i`, the blend's perspective in `f`.
struct shape_record_value {
    int32_t i = 0;
    float f = 0;
};

// Writes the command's record with the values in field order to every recording script.
void record_shape_operation(uint16_t id, const shape_record_value* values);

bool align(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool make_compound_path(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool release_compound_paths(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool duplicate_shapes(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool adjust_shape_handles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool rotate_shapes(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool skew_shapes(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool average_points(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool shape_fill_color(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool shape_stroke_color(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool blend(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
