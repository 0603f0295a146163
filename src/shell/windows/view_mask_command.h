#pragma once
// The view_mask script command (219): header and i16 is_on, 10 bytes; "view_mask is_on %d".
// Playing it turns the mask view over whatever is_on says, so a script played twice leaves
// the view as it was.
#include <cstdint>

struct script_session;
struct script_record_header;

constexpr uint16_t id_view_mask = 219;

void record_view_mask(int16_t is_on);
bool view_mask_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
