#pragma once
// Wet paint on and off, and drying, from the Canvas menu and from scripts.
#include <cstdint>

#include "script/handler.h"

struct picture;

constexpr uint16_t id_wet_paint = 64;
constexpr uint16_t id_dry = 65;

// Turns the picture's wet layer on (message 73 without memory: it stays off) or off, drying
// what it holds into the canvas; with_undo makes the change one undo step (code 64).
void set_wet_paint(picture* p, bool on, bool with_undo);

void record_wet_paint();
// The current document made ready for the current brush method, after it was opened or made:
// the mask display on for methods 28 to 33 (no current floater), wet paint on for methods 22
// to 24, undoably and recorded. The caller records its own command first.
void prepare_document_for_method();
void record_dry();

// Canvas menu items 7 (wet paint on/off) and 8 (dry).
void wet_paint_item(int16_t item, uint16_t modifiers);
void dry_item(int16_t item, uint16_t modifiers);

bool wet_paint_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                       uint8_t variant);
bool dry_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                 uint8_t variant);
