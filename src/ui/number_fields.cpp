/*
 * Wraps the number readers so that a failed read raises an alert and gives false.
 */
#include "ui/number_fields.h"

#include "ui/alerts.h"

namespace {

// Tells what was wrong, when the range is checked at all.
bool told(number_read result, bool checked, int16_t not_a_number_alert) {
    if (result == number_read::ok) return true;
    // With min 1 and max 0 `checked` is false, so even text that is no number fails silently.
    if (checked) message_alert(result == number_read::not_a_number ? not_a_number_alert : 13);
    return false;
}

}  // namespace

bool parse_short_text(ConstStr255Param text, int16_t* value, int16_t min, int16_t max) {
    return told(read_short_text(text, value, min, max), min <= max, 12);
}

bool parse_long_text(ConstStr255Param text, int32_t* value, int32_t min, int32_t max) {
    return told(read_long_text(text, value, min, max), min <= max, 12);
}

bool parse_double_in_range(ConstStr255Param text, double* value, double min, double max) {
    // Differs from the two integer readers only in its alert for text that is no number.
    return told(read_double_in_range(text, value, min, max), min <= max, 87);
}
