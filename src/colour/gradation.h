#pragma once
// Gradations: a gradation is a list of colour stops along 0..1 with a kind (linear, radial,
// circular, spiral) and an angle. The current gradation gives the 8192-colour ramp the fills,
// the brush and express-in-image read: entries 0..4096 run along the stops (entry i at
// position i / 4096), entries above 4096 mirror those below. Until one is chosen the current
// gradation is the two-colour ramp from the current colour to the background colour, which
// follows them as they change.
//
// Stored form (a 'QVRA' resource, its fields in host order in memory as the byte-order hook
// leaves them): u16 format 1, u16 kind 0..3, u16 stop count 2..64, u16 0; i32 angle (16.16
// radians); then per stop i32 position (16.16, 0..1, never decreasing) and u32 colour
// 0x00RRGGBB. Anything else is damaged.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

enum : uint16_t { gradation_linear = 0, gradation_radial = 1, gradation_circular = 2, gradation_spiral = 3 };
constexpr int gradation_kind_count = 4;
constexpr int gradation_min_stops = 2, gradation_max_stops = 64;
constexpr int32_t gradation_header_bytes = 12, gradation_stop_bytes = 8;
constexpr Fixed gradation_one = 0x10000;

struct gradation_stop {
    Fixed position = 0;  // 0 .. 65536
    uint32_t rgb = 0;    // 0x00RRGGBB
};

struct gradation_record {
    uint16_t kind = gradation_linear;
    Fixed angle = 0;  // 16.16 radians: a linear ramp's direction (0 left to right, pi/2 top to
                      // bottom), where a circular or spiral one starts
    std::vector<gradation_stop> stops;
    Str255 name{};
};

constexpr int gradation_ramp_entries = 8192;
constexpr int gradation_ramp_middle = 4096;

struct gradation_state {
    bool current = false;     // a current gradation exists
    bool two_colour = true;   // the ramp of the current colours, following them
    gradation_record record;
    uint32_t from = 0, to = 0;  // the colours a two-colour ramp was made from
    std::array<uint32_t, gradation_ramp_entries> gradation_ramp{};
};
const gradation_state& gradation();
void reset_gradation();

// A two-colour gradation from the current colours when none is current.
void ensure_current_gradation();
// The ramp again when the two-colour gradation's colours moved since it was built.
void update_gradation_ramp();
void prepare_gradation_fill();
void prepare_gradation_masked_fill();

// Makes the record the current gradation (stops sorted, checked as the stored form is) and
// builds its ramp; false, leaving the current one, for a record that is not sound.
bool set_current_gradation(const gradation_record& record);
// The kind and angle of the current gradation (a two-colour one keeps following the colours).
void set_gradation_options(uint16_t kind, Fixed angle);
// Back to the two-colour gradation of the current colours.
void use_two_colour_gradation();

// Whether a record may be made current or stored: 2 to 64 stops, positions 0..1 in order,
// a known kind.
bool gradation_is_sound(const gradation_record& record);
// The 8192 ramp entries of a record.
void build_gradation_ramp(const gradation_record& record, uint32_t* ramp);

// The stored form and back; `parse` answers false (the record untouched) for damaged bytes.
std::vector<uint8_t> gradation_bytes(const gradation_record& record);
bool parse_gradation_bytes(const uint8_t* data, size_t size, gradation_record* record);

// The ramp entry (0..4096) of each pixel of row y from column x on, n of them, of a fill of
// `area` around `centre`, by the current gradation's kind and angle: linear runs from the
// area's first pixel to its last along the angle; radial from the centre out to the farthest
// corner; circular once round the centre from the angle; spiral adds the two.
void gradation_row_indexes(int16_t y, int16_t x, int32_t n, const Rect& area, Point centre, int32_t* out);
// The same as colours of the current ramp.
void gradation_row(int16_t y, int16_t x, int32_t n, const Rect& area, Point centre, uint32_t* out);
