#pragma once
// The brush setting commands of scripts: the method and its strengths, spacing and jitter,
// resaturation and bleed, the dab shape (size, spread, size steps, thinness, angles, dab
// type, brush tip), the expression sources and `build`. Each records itself when played, so
// that a replay while recording copies it. Values from a script are kept within the range that
// paints safely. Main thread only.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

// The size sliders' values: logarithms of the geometric mean radius and of half the spread.
struct brush_size_values {
    Fixed size_value = 0;
    Fixed plus_or_minus_value = 0;
    bool known = false;  // false: taken from the pen's sizes at first use
};
brush_size_values& brush_sizes();
void reset_brush_commands();
// Takes the size values again from the current pen's radii, as at first use.
void take_sizes_from_pen();

constexpr Fixed kMaxSizeValue = 0x69EBD;  // ln 750

void set_size_value(Fixed v);
void set_plus_or_minus_value(Fixed v);
void apply_sizes();
// Dab type 0 computed, 1 single pixel, 2 bristle, 3 captured; others change no flag.
void set_dab_type(int16_t t);
int16_t dab_type();
// Stroke type 0 single, 1 multiple bristles, 2 new brush model, 3 nozzle (others change
// nothing); records setting 58. The reader gives the type the flags say.
void set_stroke_type(int16_t t);
int16_t stroke_type();

// Registers every command of this module (op_register); other operations do nothing, as
// each keyword is served by its own handler.
bool brush_setting_commands(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
