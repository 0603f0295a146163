#pragma once
// Negative: red, green and blue inverted (the mask byte alone while the target's mask view is
// set), over the effect frame's working area. No dialog and no settings.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t negative_command_id = 24;

// The command of Effects > Tonal Control > Negative and of the played `negative` record.
void do_negative();
// The worker over the rectangle of `target`; true when done, false when cancelled (the partial
// change already undone) or out of memory (alert 11 shown).
bool negative_rect(picture* target, const Rect* rect, bool through_mask);
// The bare record {24, 0, 8}.
void record_negative();
// The script command `negative`.
bool negative(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
