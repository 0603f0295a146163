#pragma once
// The script records of the point editing tools: each tool's core records itself through these
// writers, and each handler plays a record back through the same core.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/geometry.h"
#include "platform/core/types.h"

struct script_session;
struct script_record_header;

enum : uint16_t {
    id_pen_point = 189,
    id_curve_move = 193,
    id_corner_click = 194,
    id_control_point_add = 198,
    id_control_point_sub = 199,
    id_scissors_click = 200,
    id_join = 201,
};

// A header and 16.16 fields, to every recording script.
void record_fixed_command(uint16_t id, std::initializer_list<Fixed> fields);
void record_wing_change(FixedPoint delta, bool corner, bool preserve, const std::string& path);

bool pen_point(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool control_point_wing_change(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool curve_move(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool corner_click(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool control_point_move(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool control_point_add(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool control_point_sub(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool scissors_click(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool join(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
