/*
 * Turns lines of a text script into typed values by moving a caller's cursor along them. The
 * parse_ functions take one token and, when they fail, set no error and leave the cursor where it
 * was. The read_ functions build on them: they check a keyword where one is wanted, read the value
 * and leave an error code in the shared parse_state. That state also holds the character table,
 * which skip_blanks builds on first use, so call it before parse_word.
 */
#include "script/text_args.h"

#include <cmath>
#include <cstring>

#include "platform/time/date_time.h"

namespace {

enum : uint8_t {
    cls_blank = 0,
    cls_letter = 1,
    cls_digit = 2,
    cls_other = 49,
    cls_quote = 50,
};

inline uint8_t cls(char c) { return parsing().char_class[uint8_t(c)]; }
inline bool line_end(char c) { return c == 13 || c == 0; }

void copy_word(char* dst, const char* src) {
    std::strncpy(dst, src, 63);
    dst[63] = 0;
}

// A double to 16.16, rounded to the nearest (halves upward, negative values too, so a printed
// value reads back as itself); clamped to the 32-bit range.
int64_t to_fixed(double v) {
    double r = std::floor(v * 65536.0 + 0.5);
    // Only NaN differs from itself. It would slip past both clamps below, and converting it to an
    // integer is undefined, so it becomes 0.
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int64_t(r);
}

// Both limits are inclusive. A max below min switches the test off, as when read_slider_param
// passes 1 and 0.
bool check_range(int64_t v, int64_t min, int64_t max) {
    if (max < min) return true;
    if (v < min) {
        set_parse_error(parse_below_minimum);
        return false;
    }
    if (v > max) {
        set_parse_error(parse_above_maximum);
        return false;
    }
    return true;
}

// The value part of the number readers: code 6 at the end of the line.
bool at_value(char** cursor) {
    skip_blanks(cursor);
    if (line_end(**cursor)) {
        set_parse_error(parse_value_missing);
        return false;
    }
    return true;
}

int32_t line_length(const char* p) {
    int32_t n = 0;
    while (!line_end(p[n])) ++n;
    return n;
}

bool optional_keyword(char** cursor, const char* keyword) {
    return !keyword || expect_keyword(cursor, keyword);
}

}  // namespace

parse_state& parsing() {
    static parse_state s;
    return s;
}

// A later code replaces an earlier one, while the expected and found words stay as they are.
void set_parse_error(uint16_t code) {
    parsing().error_code = code;
    parsing().error_flag = 1;
}

uint16_t parse_error() { return parsing().error_code; }

void clear_parse_error() {
    parsing().error_code = 0;
    parsing().error_flag = 0;
    parsing().expected[0] = 0;
    parsing().found[0] = 0;
}

void init_parsing() {
    parse_state& p = parsing();
    // Later tests override earlier ones. Control characters, the space, 127 and the bytes from 128
    // up stay blank, but 0 and 13 are taken out of that class so that skip_blanks stops at the end
    // of the line.
    for (int c = 0; c < 256; ++c) {
        uint8_t k = cls_blank;
        if (c >= 33 && c <= 126) k = cls_other;
        if (c == 0 || c == 13) k = cls_other;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') k = cls_letter;
        if (c >= '0' && c <= '9') k = cls_digit;
        switch (c) {
        case '+': k = 3; break;
        case '=': k = 4; break;
        case '-': k = 5; break;
        case '*': k = 6; break;
        case '/': k = 7; break;
        case '(': k = 8; break;
        case ')': k = 9; break;
        case '%': k = 11; break;
        case '[': k = 12; break;
        case ']': k = 13; break;
        case '&': k = 14; break;
        case '|': k = 15; break;
        case '>': k = 22; break;
        case '<': k = 26; break;
        case '"': k = cls_quote; break;
        case '\'': k = 51; break;
        case ';': k = 47; break;
        case ',': k = 48; break;
        default: break;
        }
        p.char_class[c] = k;
    }
    // powers[i] is 10 to the power i, up to 1e36. The flag is raised after the class table is
    // filled too, so it vouches for both tables.
    if (!p.powers_ready) {
        double v = 1.0;
        for (int i = 0; i < 37; ++i) {
            p.powers[i] = v;
            v *= 10.0;
        }
        p.powers_ready = true;
    }
}

void skip_blanks(char** cursor) {
    if (!parsing().powers_ready) init_parsing();
    while (cls(**cursor) == cls_blank) ++*cursor;
}

bool at_end_of_line(char* const* cursor) { return line_end(**cursor); }

bool parse_word(char** cursor, char* buffer, bool upper) {
    char* p = *cursor;
    if (cls(*p) != cls_letter) return false;
    int n = 0;
    while (cls(*p) == cls_letter || cls(*p) == cls_digit) {
        // Characters beyond the 62nd are passed over but not stored, so the cursor still lands
        // after the whole word and the terminator fits the 63-byte buffer.
        if (n < parse_word_max) {
            char c = *p;
            if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            buffer[n++] = c;
        }
        ++p;
    }
    buffer[n] = 0;
    *cursor = p;
    return true;
}

// There is no escape, so the text ends at the next quote. Text past 255 characters is skipped, not
// refused. When the closing quote is missing the cursor stays put, though the buffer has already
// been filled.
bool parse_string(char** cursor, char* buffer) {
    char* p = *cursor;
    if (*p != '"') return false;
    ++p;
    int n = 0;
    while (*p != '"' && !line_end(*p)) {
        if (n < 255) buffer[n++] = *p;
        ++p;
    }
    buffer[n] = 0;
    if (*p != '"') return false;
    *cursor = p + 1;
    return true;
}

// Takes decimal, hexadecimal and octal: 10, 0x10 and 010 give 10, 16 and 8. The sign comes before
// the prefix, so -0x10 is -16. Unsigned arithmetic makes large input wrap modulo 2^32: 4294967295
// is stored as -1, and no failure is reported.
bool parse_long(char** cursor, int32_t* out) {
    char* p = *cursor;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    uint32_t v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            char c = *p;
            uint32_t d;
            if (c >= '0' && c <= '9') d = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
            else break;
            v = v * 16 + d;
        }
    } else if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') {
        for (; *p >= '0' && *p <= '7'; ++p) v = v * 8 + uint32_t(*p - '0');
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint32_t(*p - '0');
    }
    *out = int32_t(negative ? 0u - v : v);
    *cursor = p;
    return true;
}

// Decimal only, so 010 is 10 here but 8 in parse_long. The sum is cut to 16 bits at each digit:
// 65535 comes out as -1 and 40000 as -25536, without a failure.
bool parse_short(char** cursor, int16_t* out) {
    char* p = *cursor;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    uint16_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = uint16_t(v * 10 + (*p - '0'));
    *out = int16_t(negative ? uint16_t(0 - v) : v);
    *cursor = p;
    return true;
}

bool parse_hex_byte(char** cursor, uint8_t* out) {
    char* p = *cursor;
    uint32_t v = 0;
    for (int i = 0; i < 2; ++i) {
        char c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'z') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') d = uint32_t(c - 'A' + 10);
        else return false;
        v = v * 16 + d;
    }
    *out = uint8_t(v);
    *cursor = p + 2;
    return true;
}

bool parse_float(char** cursor, double* out) {
    if (!parsing().powers_ready) init_parsing();
    const double* powers = parsing().powers;
    char* p = *cursor;
    while (!line_end(*p) && uint8_t(*p) <= 32) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    bool digits = false;
    double value = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10.0 + (*p - '0');
        digits = true;
    }
    if (*p == '.') {
        ++p;
        // The fraction is gathered as a whole number and divided once at the end: 2.75 becomes 2 +
        // 75 / 100.
        double fraction = 0.0;
        int count = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            digits = true;
            if (count < 36) {  // digits past the table add nothing a double can hold
                fraction = fraction * 10.0 + (*p - '0');
                ++count;
            }
        }
        value += fraction / powers[count];
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        // The exponent is tried with a second pointer. If no digit follows, p still stands on the
        // e, so 3em gives 3 and leaves em unread.
        char* q = p + 1;
        bool negative_exponent = false;
        if (*q == '+' || *q == '-') {
            negative_exponent = *q == '-';
            ++q;
        }
        if (*q >= '0' && *q <= '9') {
            int exponent = 0;
            for (; *q >= '0' && *q <= '9'; ++q)
                if (exponent < 1000) exponent = exponent * 10 + (*q - '0');
            // The table ends at 1e36, so a larger exponent of either sign is refused. The cap in
            // the loop above keeps the int from overflowing on a long run of digits.
            if (exponent > 36) return false;
            value = negative_exponent ? value / powers[exponent] : value * powers[exponent];
            p = q;
        }
    }
    *out = negative ? -value : value;
    *cursor = p;
    return true;
}

// Tests for one of several words: a different word puts the cursor back and sets no error, so the
// caller can try the next one. Text that does not begin a word sets code 17; an empty rest of the
// line sets nothing. Case matters.
bool match_keyword(char** cursor, const char* keyword) {
    skip_blanks(cursor);
    if (line_end(**cursor)) return false;
    char* start = *cursor;
    char word[64];
    if (!parse_word(cursor, word, false)) {
        copy_word(parsing().expected, keyword);
        set_parse_error(parse_keyword_missing);
        return false;
    }
    if (std::strcmp(word, keyword) != 0) {
        *cursor = start;
        return false;
    }
    skip_blanks(cursor);
    return true;
}

bool expect_keyword(char** cursor, const char* keyword) {
    skip_blanks(cursor);
    char word[64];
    if (!parse_word(cursor, word, false)) {
        copy_word(parsing().expected, keyword);
        set_parse_error(parse_keyword_missing);
        return false;
    }
    // The cursor is already past the wrong word here and is not put back.
    if (std::strcmp(word, keyword) != 0) {
        copy_word(parsing().expected, keyword);
        copy_word(parsing().found, word);
        set_parse_error(parse_wrong_keyword);
        return false;
    }
    skip_blanks(cursor);
    return true;
}

bool read_long_arg(char** cursor, const char* keyword, int32_t* out, int32_t min, int32_t max) {
    if (!optional_keyword(cursor, keyword) || !at_value(cursor)) return false;
    int32_t v;
    if (!parse_long(cursor, &v)) {
        set_parse_error(parse_not_a_number);
        return false;
    }
    if (!check_range(v, min, max)) return false;
    *out = v;
    skip_blanks(cursor);
    return true;
}

// Reads through read_long_arg, so hexadecimal and octal work and the range is tested on 32 bits.
// Then the low 16 bits are kept: limits of 0 and 65535 let 65535 through, stored as -1.
bool read_short_arg(char** cursor, const char* keyword, int16_t* out, int32_t min, int32_t max) {
    int32_t v;
    if (!read_long_arg(cursor, keyword, &v, min, max)) return false;
    *out = int16_t(uint16_t(uint32_t(v)));
    return true;
}

namespace {

// The keyword (when given) and a decimal number after it; code 7 when it is not one.
bool read_float_value(char** cursor, const char* keyword, double* v) {
    if (!optional_keyword(cursor, keyword) || !at_value(cursor)) return false;
    if (!parse_float(cursor, v)) {
        set_parse_error(parse_not_a_number);
        return false;
    }
    return true;
}

}  // namespace

bool read_double_arg(char** cursor, const char* keyword, double* out, double min, double max) {
    double v;
    if (!read_float_value(cursor, keyword, &v)) return false;
    if (!(max < min)) {
        if (v < min) {
            set_parse_error(parse_below_minimum);
            return false;
        }
        if (v > max) {
            set_parse_error(parse_above_maximum);
            return false;
        }
    }
    *out = v;
    skip_blanks(cursor);
    return true;
}

bool read_fixed_arg(char** cursor, const char* keyword, int32_t* out, double min, double max) {
    double v;
    if (!read_float_value(cursor, keyword, &v)) return false;
    // The limits are rounded the same way as the value, so with a maximum of 1, 1.000001 rounds to
    // 65536 and passes. to_fixed also clamps, so the cast below fits: without limits, 40000
    // becomes INT32_MAX.
    int64_t f = to_fixed(v);
    if (!(max < min) && !check_range(f, to_fixed(min), to_fixed(max))) return false;
    *out = int32_t(f);
    skip_blanks(cursor);
    return true;
}

bool expect_end_of_line(char** cursor) {
    skip_blanks(cursor);
    if (!line_end(**cursor)) {
        set_parse_error(parse_extra_text);
        return false;
    }
    return true;
}

bool read_string_arg(char** cursor, unsigned char* out) {
    skip_blanks(cursor);
    if (**cursor != '"') {
        set_parse_error(parse_string_missing);
        return false;
    }
    char text[256];
    if (!parse_string(cursor, text)) {
        set_parse_error(parse_no_closing_quote);
        return false;
    }
    // text holds at most 255 characters, so the length fits the first byte; out gets no
    // terminator.
    size_t n = std::strlen(text);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
    skip_blanks(cursor);
    return true;
}

bool read_date_time_arg(char** cursor, date_time_record* out) {
    if (!expect_keyword(cursor, "date")) return false;
    LongDateRec r{};
    DateCacheRecord cache;
    InitDateCache(&cache);
    int32_t used = 0;
    // The rest of the line is offered whole because the end of the date is not known yet; used
    // tells how much was taken, and the word time must come next. A status with any bit of the
    // mask set refuses the text. Both calls work on the same record.
    if (uint16_t(StringToDate(*cursor, line_length(*cursor), &cache, &used, &r)) & 0x8C00) {
        set_parse_error(parse_bad_date);
        return false;
    }
    *cursor += used;
    if (!expect_keyword(cursor, "time")) return false;
    used = 0;
    if (uint16_t(StringToTime(*cursor, line_length(*cursor), &cache, &used, &r)) & 0x8C00) {
        set_parse_error(parse_bad_time);
        return false;
    }
    *cursor += used;
    out->year = r.year;
    out->month = r.month;
    out->day = r.day;
    out->hour = r.hour;
    out->minute = r.minute;
    out->second = r.second;
    out->day_of_week = r.dayOfWeek;
    skip_blanks(cursor);
    return true;
}

// The cursor is redirected into line_buffer, so the caller must keep that buffer alive while it
// reads on. A missing next_line is treated like a script with no more lines, and line_number grows
// only after a successful read.
bool expect_keyword_line(char** cursor, char* line_buffer, const char* keyword) {
    parse_state& p = parsing();
    if (!p.next_line || !p.next_line(p.next_line_context, line_buffer)) {
        set_parse_error(parse_no_further_line);
        return false;
    }
    ++p.line_number;
    *cursor = line_buffer;
    skip_blanks(cursor);
    char word[64];
    if (!parse_word(cursor, word, false)) {
        set_parse_error(parse_no_word);
        return false;
    }
    if (std::strcmp(word, keyword) != 0) {
        copy_word(p.expected, keyword);
        copy_word(p.found, word);
        set_parse_error(parse_wrong_line_keyword);
        return false;
    }
    skip_blanks(cursor);
    return true;
}
