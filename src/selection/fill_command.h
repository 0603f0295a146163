#pragma once
// The fill command: the working area of the current picture (or of its current image floater)
// filled with the current fill source at the fill opacity, as a rectangle, through the mask
// for a frisket selection, or into the mask while the mask is viewed. From the menu a dialog
// with a live preview chooses the source and the opacity; played, it fills at once. It always
// records itself as `opac_fill_3`.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t fill_from_dialog = 65535;

// `source` 65535 runs the dialog; any other value and the opacity become the settings.
void fill_command(uint16_t source, double opacity);
// One fill of the rectangle of the target by the current settings; previewing, into the
// dialog's preview with no undo record.
bool fill_area(picture* target, const Rect* rect, bool preview);

bool fill_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
bool fill_3_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
bool opac_fill_3_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
