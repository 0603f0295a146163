#pragma once
// Document actions the shell shares between its commands, and the script commands delete
// (49, header only) and delay (setting 51, seconds).
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct script_session;
struct script_record_header;

constexpr uint16_t id_delete = 49;
constexpr uint16_t delay_setting = 51;

// Alert 69 (Close, Cancel) before a document is closed; true when the close may go on.
bool confirm_close(picture* p);

// The current picture has friskets and shows them hidden or traced, not as a colour overlay.
bool frisket_display_usable();
// The main screen's rectangle and, with more than one screen, another's (the last found).
void screen_bounds(Rect* main, Rect* other, bool* has_other);

bool delete_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
bool delay_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
