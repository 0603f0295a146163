#pragma once
// Numbers as text: the integer and floating readers, the fixed formats with the local decimal
// separator, and unit conversions by resolution. The readers and writers work on
// length-prefixed texts.
#include <cstdint>

#include "platform/core/types.h"

// Unit codes.
enum : int16_t {
    kUnitPixels = 1,
    kUnitInches = 2,
    kUnitCentimetres = 3,
    kUnitPoints = 4,
    kUnitPicas = 5,
    kUnitTwoInches = 6,
    kUnitPercent = 7,
};

// The decimal separator, from the system's settings at start-up ('.' until then).
void set_decimal_separator(char separator);
char decimal_separator();

// What a ranged reader found. With min above max there is no range check.
enum class number_read { ok, not_a_number, out_of_range };

// Integer readers: digits and blanks, '-' only before the first digit. The value is stored
// only on success.
number_read read_short_text(ConstStr255Param text, int16_t* value, int16_t min, int16_t max);
number_read read_long_text(ConstStr255Param text, int32_t* value, int32_t min, int32_t max);
// The plain floating reader: 0.0 unless the text (blanks skipped) starts with a digit or '.'
// and a digit.
double parse_double_text(ConstStr255Param text);
// The floating reader with a range: an empty text or a forbidden character is not a number.
number_read read_double_in_range(ConstStr255Param text, double* value, double min, double max);

// Writers; each result is trimmed of leading blanks.
void format_tenths(double value, Str255 out);                       // "%7.1f", localised
void format_double_prec(double value, int16_t decimals, Str255 out); // "%10.<d>f", localised
void format_unit_value(double value, int16_t unit, Str255 out);
void format_short(int16_t value, Str255 out);
void format_long(int32_t value, Str255 out);
void localize_decimal_point(char* text);
void trim_leading_spaces(char* text);

double pixels_to_units(double value, int16_t unit, double resolution, double reference);
double units_to_pixels(double value, int16_t unit, double resolution, double reference);
double per_inch_to_per_cm(double value);
double per_cm_to_per_inch(double value);
inline double float_to_double(float v) { return double(v); }
inline double single_to_double(float v) { return double(v); }
