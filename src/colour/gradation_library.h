#pragma once
// The gradation library: the 'QVRA' items of the current gradation library file (the main
// support file until another is opened), each with a 'QVRI' preview of the same id, and the
// gradation page of the art materials palette that shows and chooses them: the ramp (masked
// object 3), the name (text 6), the kind (radio group 1), the angle dial (rect program 1) and
// its read-out (text 69), Edit (push button 22) and drawer 7 of the library's gradations (front
// radio group 28, open button 34, pop-up 15, library button 42: another gradation library).
// The editor stores a gradation in the library.
//
// Choosing a gradation records its body and its name (`gradation_body`, then `gradation`),
// so a script or a ring peer without the library plays it; the kind and angle record
// `gradation_options`.
#include <cstdint>
#include <string>
#include <vector>

#include "colour/gradation.h"
#include "platform/core/types.h"
#include "script/handler.h"

constexpr OSType gradation_item_type = four_cc("QVRA");
constexpr OSType gradation_preview_type = four_cc("QVRI");

// The names of the library's gradations, in file order.
std::vector<std::string> gradation_library_names();
// The named gradation of the library made current; false after an alert when there is none
// of that name or it is damaged (the current gradation stays).
bool load_library_gradation(ConstStr255Param name);
// Stores the record under its name (replacing a gradation of that name) with its preview and
// writes the file; false after an alert when it cannot be written.
bool store_library_gradation(const gradation_record& record);
// Asks the name (dialog 421, the record's own first), then stores it; false when cancelled.
bool ask_and_store_gradation(gradation_record* record);
// The current gradation made the named library one, recorded as its body and name.
bool choose_library_gradation(ConstStr255Param name);
void record_current_gradation();
void record_gradation_options();

constexpr int16_t gradation_drawer = 7;

// After the library changed: its drawer shows it again.
void refresh_gradation_drawer();
// After the current gradation changed: the page's controls follow.
void refresh_gradation_controls();
void bind_gradation_controls();

// Script handlers: `gradation` (107), `gradation_body` (166), `gradation_options` (121).
bool gradation_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool gradation_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool gradation_options_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
