/*
 * Turns a slider's 16.16 value into display text. The read-outs divide by 65536, apply a scale
 * where needed and print into a local buffer, and put then copies the result out behind a length
 * byte. The degrees form first fetches its print format from a string list.
 */
#include "brush/slider_readouts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/strings.h"

namespace {

// No terminating zero is written, and the length has to fit one byte, so s may hold at most 255
// characters and text needs one byte more than s.
void put(const char* s, unsigned char* text) {
    const size_t n = std::strlen(s);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, s, n);
}

}  // namespace

void percent_readout(Fixed value, unsigned char* text) {
    char s[24];
    std::snprintf(s, sizeof s, "%d%%", int(std::lround(value * (100.0 / 65536.0))));
    put(s, text);
}

void integer_slider_readout(Fixed value, unsigned char* text) {
    char s[24];
    std::snprintf(s, sizeof s, "%d", int(std::lround(value / 65536.0)));
    put(s, text);
}

void decimal_readout(Fixed value, unsigned char* text) {
    char s[24];
    std::snprintf(s, sizeof s, "%4.2f", value / 65536.0);
    put(s, text);
}

void degrees_text(Fixed value, int16_t format_item, unsigned char* text) {
    Str255 format{};
    GetIndString(format, 1, format_item);
    char f[256];
    std::memcpy(f, format + 1, format[0]);
    f[format[0]] = 0;
    if (!format[0]) std::strcpy(f, "%d");
    // The format is ours, from the resource file: one %d and nothing else read from it.
    char s[64];
    // A value of 51472 is about 0.7854 radians and prints as 45.
    std::snprintf(s, sizeof s, f, int(std::lround(value / 65536.0 * (180.0 / 3.14159265358979323846))));
    put(s, text);
}

void slider_readout_degrees(Fixed value, unsigned char* text) { degrees_text(value, 373, text); }

void one_decimal_readout(Fixed value, unsigned char* text) {
    char s[24];
    std::snprintf(s, sizeof s, "%4.1f", value / 65536.0);
    put(s, text);
}
