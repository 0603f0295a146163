#pragma once
// Stroke script records: `stroke_start` (1), `pnt` (2), `stroke_end` (3) and the packed point
// run (53) that holds up to 20 points, written while a stroke is painted or a text script is
// compiled, and played back into the stroke engine. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "script/handler.h"

struct stroke_point {
    Fixed x = 0;         // image pixels, 16.16
    Fixed y = 0;
    uint32_t time = 0;   // ticks
    Fixed pressure = 0;  // 0 .. 1.0
    Fixed tilt = 0;      // 0 .. 1.0
    Fixed bearing = 0;   // 0 .. 1.0 of a turn
};

enum : uint16_t {
    id_stroke_start = 1,
    id_pnt = 2,
    id_stroke_end = 3,
    id_point_run = 53,
};

constexpr int kPointRunMax = 20;

// Point-run flag bits.
enum : uint16_t {
    run_wide_x = 0x1,
    run_wide_y = 0x2,
    run_has_tilt = 0x4,
    run_has_bearing = 0x8,
};

// The complete record (header included, big-endian) for `n` points: a `pnt` record for one
// point, a point run for 2..20, nothing for 0 or more than 20.
std::vector<uint8_t> encode_point_run(const stroke_point* points, int n);
// Decodes the body of a point run (after the header) with the header's flags and length;
// false when it is short or inconsistent.
bool decode_point_run(const uint8_t* body, size_t size, uint16_t flags, std::vector<stroke_point>* out);
// The six big-endian words of one point, as a `pnt` record and a run's first point hold them.
stroke_point get_stroke_point(const uint8_t* in);

// Live recording, called by the stroke engine (silent when nothing records).
void record_stroke_start();
void record_stroke_point(const stroke_point& p);
void record_stroke_end();

// Handlers.
bool stroke_start(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool pnt(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool stroke_end(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool point_run_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
