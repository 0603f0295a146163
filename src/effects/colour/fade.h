#pragma once
// Fade: the document's last change blended back toward the tiles its undo record saved
// before it, by a percentage. It makes no undo record of its own: undo then takes back the
// change and its fade together.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;
struct undo_record;

constexpr uint16_t fade_command_id = 36;

int16_t& fade_percent();  // 0 .. 100, 50 at start
void reset_fade();

// The document's newest undo record when fade can work on it: saved canvas tiles (not the mask
// variant), and for a floater record the floater at the size it was saved at. Else null.
undo_record* fadeable_record(picture* document);
// The 120-pixel squares of the record's saved tiles, placed in the document and clipped to it.
Rect fade_area(picture* document, const undo_record* record);
// Every saved tile's pixels moved back toward the saved state by the fraction.
void fade_tiles(picture* document, undo_record* record, double fraction);
// Edit > Fade.
void do_fade();
void record_fade();
bool fade(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
