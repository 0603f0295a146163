#include "brush/slider_readouts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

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
