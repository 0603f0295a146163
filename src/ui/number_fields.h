#pragma once
// Numbers as dialogs read them: the readers of base/number_text with their alerts. Not a
// number: alert 12 (87 for the floating reader); out of [min, max]: alert 13; min above max:
// no range check and no alert.
#include <cstdint>

#include "base/number_text.h"
#include "platform/core/types.h"

bool parse_short_text(ConstStr255Param text, int16_t* value, int16_t min, int16_t max);
bool parse_long_text(ConstStr255Param text, int32_t* value, int32_t min, int32_t max);
bool parse_double_in_range(ConstStr255Param text, double* value, double min, double max);
