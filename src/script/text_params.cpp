// The setting readers: read a setting's value from its text line and write its record.
#include "base/fixed_math.h"
#include "script/records.h"
#include "script/text_args.h"

namespace {

// 180/pi in 16.16, with pi = 205,888.
constexpr int64_t degrees_per_radian_fixed = (int64_t(180) << 32) / kFixedPi;

// True means failure, with the code already set; either way the cursor has moved past the blanks.
bool line_is_empty(char** cursor) {
    skip_blanks(cursor);
    if (at_end_of_line(cursor)) {
        set_parse_error(parse_value_missing);
        return true;
    }
    return false;
}

}  // namespace

bool read_slider_param(script_session* script, char** cursor, uint16_t setting, int kind) {
    if (line_is_empty(cursor)) return false;
    int32_t value = 0;
    if (kind == 1 || kind == 2) {
        int16_t v;
        if (!read_short_arg(cursor, nullptr, &v, -32768, 32767)) return false;
        if (kind == 1) {
            if (v < 0) {
                set_parse_error(parse_negative_percent);
                return false;
            }
            if (!expect_keyword(cursor, "percent")) return false;
            // Adding 50 rounds to the nearest, as v is not negative here: 50 percent gives
            // (3276800 + 50) / 100 = 32768, which is 0.5 in 16.16.
            value = int32_t((int64_t(v) * 65536 + 50) / 100);
        } else {
            if (!expect_keyword(cursor, "degrees")) return false;
            // The second factor of 65536 makes up for the 16.16 divisor: 180 degrees gives
            // 205,888, which is pi. The product needs 64 bits.
            int64_t scaled = int64_t(v) * 65536 * 65536;
            value = int32_t(scaled / degrees_per_radian_fixed);
        }
    } else {
        if (!read_fixed_arg(cursor, nullptr, &value, 1, 0)) return false;
    }
    if (!expect_end_of_line(cursor)) return false;
    // Written last, so a line refused at any earlier step adds no record.
    emit_setting_long(script, setting, uint32_t(value));
    return true;
}

bool read_short_param(script_session* script, char** cursor, uint16_t setting) {
    skip_blanks(cursor);
    if (at_end_of_line(cursor)) {
        set_parse_error(parse_value_missing);
        return false;
    }
    int16_t v;
    if (!parse_short(cursor, &v)) {
        set_parse_error(parse_not_a_number);
        return false;
    }
    if (!expect_end_of_line(cursor)) return false;
    emit_setting_short(script, setting, uint16_t(v));
    return true;
}

bool read_checkbox_param(script_session* script, char** cursor, uint16_t setting) {
    uint16_t state;
    // When another word stands here, the cursor returns to its start, so the second test sees the
    // same word. Code 14 replaces whatever code the tests may have set.
    if (match_keyword(cursor, "checked")) {
        state = 1;
    } else if (match_keyword(cursor, "unchecked")) {
        state = 0;
    } else {
        set_parse_error(parse_not_checkbox);
        return false;
    }
    if (!expect_end_of_line(cursor)) return false;
    emit_setting_short(script, setting, state);
    return true;
}
