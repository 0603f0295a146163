/*
 * Turns length-prefixed texts into numbers and numbers into such texts, and converts lengths
 * between pixels and other units. The floating readers copy the text into a zero-terminated buffer
 * with the separator changed to '.', then leave the parsing to sscanf. The writers print into a
 * buffer and pass it to finish_format, which puts the separator back where asked, trims the
 * padding and adds the length byte. The separator is the one piece of shared state, so it must be
 * set before texts in the local form are read or written.
 */
#include "base/number_text.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_math.h"

namespace {

struct NumberTextState {
    char separator = '.';
};
NumberTextState number_state;

void to_pstr(const char* c, Str255 out) {
    size_t n = std::strlen(c);
    if (n > 255) n = 255;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, c, n);
}

// Reads a signed integer of the allowed shape; false when the text is not a number.
bool read_integer(ConstStr255Param text, int64_t* out) {
    bool digit_seen = false, negative = false, sign_seen = false;
    int64_t v = 0;
    for (int i = 1; i <= text[0]; ++i) {
        unsigned char c = text[i];
        if (c >= '0' && c <= '9') {
            digit_seen = true;
            if (v < (int64_t(1) << 40)) v = v * 10 + (c - '0');  // enough to overflow any range
        } else if (c == ' ' || c == '\t') {
            // Blanks are skipped wherever they stand, so "1 2" reads as 12 and "- 5" as -5.
            continue;
        } else if (c == '-' && !digit_seen && !sign_seen) {
            negative = sign_seen = true;
        } else {
            return false;
        }
    }
    if (!digit_seen) return false;
    *out = negative ? -v : v;
    return true;
}

template <typename T>
number_read read_integer_in_range(ConstStr255Param text, T* value, T min, T max) {
    int64_t v = 0;
    bool checked = min <= max;
    if (!read_integer(text, &v)) return number_read::not_a_number;
    // The number is taken at the reader's width, as the conversion gives it.
    T narrowed = T(v);
    // The last test catches numbers that wrap into the range: 65541 as 16 bits is 5, which would
    // pass for 0 to 10. With the check off, the wrapped value is stored, so 70000 gives 4464.
    if (checked && (narrowed < min || narrowed > max || int64_t(narrowed) != v))
        return number_read::out_of_range;
    *value = narrowed;
    return number_read::ok;
}

// The print widths pad short numbers with blanks, which are trimmed here; to_pstr then cuts the
// text at 255 characters.
void finish_format(char* buf, bool localise, Str255 out) {
    if (localise) localize_decimal_point(buf);
    trim_leading_spaces(buf);
    to_pstr(buf, out);
}

}  // namespace

void set_decimal_separator(char separator) { number_state.separator = separator ? separator : '.'; }
char decimal_separator() { return number_state.separator; }

number_read read_short_text(ConstStr255Param text, int16_t* value, int16_t min, int16_t max) {
    return read_integer_in_range<int16_t>(text, value, min, max);
}

number_read read_long_text(ConstStr255Param text, int32_t* value, int32_t min, int32_t max) {
    return read_integer_in_range<int32_t>(text, value, min, max);
}

double parse_double_text(ConstStr255Param text) {
    char buf[256];
    int n = 0;
    int i = 1;
    while (i <= text[0] && text[i] == ' ') ++i;
    for (; i <= text[0]; ++i) {
        char c = char(text[i]);
        buf[n++] = c == number_state.separator ? '.' : c;
    }
    buf[n] = 0;
    // Looking at the first characters keeps signs and words such as "inf" from sscanf, so "-3"
    // gives 0.0. Text after the number is ignored: "12abc" gives 12.
    bool digit0 = n > 0 && buf[0] >= '0' && buf[0] <= '9';
    bool dot_digit = n > 1 && buf[0] == '.' && buf[1] >= '0' && buf[1] <= '9';
    if (!digit0 && !dot_digit) return 0.0;
    double v = 0.0;
    return std::sscanf(buf, "%lf", &v) == 1 ? v : 0.0;
}

number_read read_double_in_range(ConstStr255Param text, double* value, double min, double max) {
    bool checked = min <= max;
    char buf[256];
    int n = 0;
    int i = 1;
    while (i <= text[0] && text[i] == ' ') ++i;
    for (; i <= text[0]; ++i) {
        char c = char(text[i]);
        if (c == number_state.separator) c = '.';
        bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        // Once negative, n stays so and nothing more is stored, so the single n <= 0 test below
        // covers both a forbidden character and an empty text. A blank after the first other
        // character is forbidden too.
        if (!allowed) n = -1000;  // forbidden character
        if (n >= 0) buf[n++] = c;
    }
    double v = 0.0;
    // The comma expression ends the buffer only when n is above 0, which keeps the index valid.
    // sscanf takes the longest number at the start, so "1-2" gives 1.
    if (n <= 0 || (buf[n] = 0, std::sscanf(buf, "%lf", &v) != 1)) return number_read::not_a_number;
    if (checked && (v < min || v > max)) return number_read::out_of_range;
    *value = v;
    return number_read::ok;
}

void format_tenths(double value, Str255 out) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%7.1f", value);
    finish_format(buf, true, out);
}

void format_double_prec(double value, int16_t decimals, Str255 out) {
    if (decimals < 0) decimals = 0;
    // With this limit the largest double, 309 digits before the point, still fits the 400 bytes
    // together with its sign, point and decimals.
    if (decimals > 30) decimals = 30;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%10.*f", int(decimals), value);
    finish_format(buf, true, out);
}

// Pixels are written as whole numbers, other units with up to three decimals: 2.5 gives "2.5" and
// 3 gives "3.0".
void format_unit_value(double value, int16_t unit, Str255 out) {
    char buf[400];
    if (unit == kUnitPixels) {
        std::snprintf(buf, sizeof buf, "%ld", long(round_float_to_int(float(value))));
        finish_format(buf, false, out);
        return;
    }
    std::snprintf(buf, sizeof buf, "%9.3f", value);
    // Trailing zeros go while the character before the last is not '.'.
    size_t len = std::strlen(buf);
    while (len >= 2 && buf[len - 1] == '0' && buf[len - 2] != '.') buf[--len] = 0;
    finish_format(buf, true, out);
}

void format_short(int16_t value, Str255 out) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(value));
    finish_format(buf, false, out);
}

void format_long(int32_t value, Str255 out) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", long(value));
    finish_format(buf, false, out);
}

void localize_decimal_point(char* text) {
    for (; *text; ++text)
        if (*text == '.') *text = number_state.separator;
}

void trim_leading_spaces(char* text) {
    size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    // The areas overlap, hence memmove; the extra byte carries the terminator along.
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

// `resolution` is in pixels per inch and `reference` is the length that counts as 100 percent. At
// 300 per inch, 300 pixels give 1 inch, 2.54 cm, 72.27 points or 6.0225 picas. An unknown unit
// returns the value unchanged, as in the inverse below.
double pixels_to_units(double value, int16_t unit, double resolution, double reference) {
    switch (unit) {
        case kUnitInches: return value / resolution;
        case kUnitCentimetres: return value / (resolution / 2.54);
        case kUnitPoints: return value / (resolution / 72.27);
        case kUnitPicas: return value / (resolution * 12 / 72.27);
        case kUnitTwoInches: return value / (resolution * 2);
        case kUnitPercent: return value / reference * 100;
        default: return value;
    }
}

double units_to_pixels(double value, int16_t unit, double resolution, double reference) {
    switch (unit) {
        case kUnitInches: return value * resolution;
        case kUnitCentimetres: return value * resolution / 2.54;
        case kUnitPoints: return value * resolution / 72.27;
        case kUnitPicas: return value * resolution * 12 / 72.27;
        case kUnitTwoInches: return value * resolution * 2;
        case kUnitPercent: return reference * value / 100;
        default: return value;
    }
}

// Converts a density, not a length, so it divides by 2.54: 300 per inch is about 118.11 per cm.
double per_inch_to_per_cm(double value) { return value * 0.39370078740157477; }
double per_cm_to_per_inch(double value) { return value * 2.54; }
