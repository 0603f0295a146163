/*
 * Reads strings from resources, converts between numbers and text, compares strings, and copies
 * between C, std::string and Pascal form. A Pascal string here is a length byte followed by up to
 * 255 bytes, so the conversions into that form cut longer input. Null sources are taken as empty
 * text, except that StringToNum also leaves the value at 0.
 */
#include "platform/text/strings.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"

// The index counts from 1. The strings lie end to end, so each earlier one is skipped by its
// length byte. out is emptied first and its length set last, so a missing list, a bad index or
// truncated data gives an empty string.
void GetIndString(Str255 out, int16_t id, int16_t index) {
    out[0] = 0;
    if (index < 1) return;
    Handle list = GetResource(four_cc("STR#"), id);
    if (list && !*list) LoadResource(list);
    if (!list || !*list) return;
    be::Reader r(*list, size_t(GetHandleSize(list)));
    const uint16_t count = r.u16();
    if (r.failed() || index > count) return;
    for (int16_t i = 1; i < index; ++i) {
        if (!r.skip(r.u8())) return;
    }
    const uint8_t len = r.u8();
    if (r.failed() || !r.has(len)) return;
    r.bytes(out + 1, len);
    out[0] = len;
}

StringHandle GetString(int16_t id) {
    return reinterpret_cast<StringHandle>(GetResource(four_cc("STR "), id));
}

void NumToString(int32_t value, Str255 out) {
    char digits[12];
    // Negated as unsigned, so the lowest value, -2147483648, gets its magnitude without overflow.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    size_t n = 0;
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t len = 0;
    if (value < 0) out[++len] = '-';
    while (n) out[++len] = uint8_t(digits[--n]);
    out[0] = uint8_t(len);
}

void StringToNum(ConstStr255Param text, int32_t* value) {
    if (!value) return;
    *value = 0;
    if (!text) return;
    size_t i = 1, end = size_t(text[0]) + 1;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Unsigned, so too many digits wrap around instead of overflowing a signed value.
    uint32_t v = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + uint32_t(text[i] - '0');
    *value = int32_t(negative ? 0u - v : v);
}

int16_t IUCompString(ConstStr255Param a, ConstStr255Param b) {
    const int na = a ? a[0] : 0, nb = b ? b[0] : 0;
    auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
    // The first pass ignores ASCII case, the second breaks ties by raw bytes: "a" against "A"
    // ties, then 97 > 65 gives 1.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < na && i < nb; ++i) {
            const uint8_t ca = pass ? a[i + 1] : lower(a[i + 1]), cb = pass ? b[i + 1] : lower(b[i + 1]);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        if (na != nb) return na < nb ? -1 : 1;
    }
    return 0;
}

void c_to_pstring(const char* src, Str255 out) {
    size_t len = src ? strnlen(src, 255) : 0;
    std::memcpy(out + 1, src ? src : "", len);
    out[0] = uint8_t(len);
}

void std_to_pstring(const std::string& src, Str255 out) {
    size_t len = std::min<size_t>(src.size(), 255);
    std::memcpy(out + 1, src.data(), len);
    out[0] = uint8_t(len);
}

std::string pstring_to_std(ConstStr255Param src) {
    if (!src) return {};
    return std::string(reinterpret_cast<const char*>(src + 1), src[0]);
}

void pstring_to_c(ConstStr255Param src, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    size_t len = src ? std::min<size_t>(src[0], out_size - 1) : 0;
    if (len) std::memcpy(out, src + 1, len);
    out[len] = 0;
}
