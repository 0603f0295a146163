#pragma once
// The wet layer: paint beside the canvas that spreads along the paper grain (diffusion) and
// is merged into the canvas by drying. A wet pixel is 0x00RRGGBB with the wet byte on top;
// 0 holds no paint, bit 25 marks paint that has already diffused (frozen).
#include <cstdint>

#include "platform/core/types.h"

struct picture;

constexpr uint32_t wet_frozen_mark = 0x02000000;
constexpr uint32_t wet_diffused_byte = 0x41000000;
constexpr uint16_t dry_command_code = 65;
constexpr uint16_t wet_pass_command_code = 153;

// mode 0 without undo, 1 its own undo step (kind 22, code 65), 2 into the caller's record.
void dry_wet_layer(picture* p, int16_t mode);
// Spreads the wet paint of rect (outset by 2 x passes, clipped) passes times; rect receives
// the processed rectangle. add_to_current_undo 0 begins its own record (code 153).
void diffuse_wet_layer(picture* p, Rect* rect, int16_t passes, uint8_t add_to_current_undo);
void diffuse_wet_layer_masked(picture* p, Rect* rect, int16_t passes);
void freeze_wet_rect(picture* p, const Rect& rect);
void thaw_wet_rect(picture* p, const Rect& rect);
// Each 0 of the run becomes 0xFFFFFFFF.
void fill_empty_pixels(uint32_t* row, int32_t n);
