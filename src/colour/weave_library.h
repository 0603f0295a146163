#pragma once
// The weave library, the weaving settings and the weaves page of the art materials palette.
// The library is the current weave library file (the main support file until another is
// opened): 'WEAV' items, each with a 'QVWI' preview of the same id. The page shows the woven
// pattern (rect program 17) and the weave's name (text 70), sets the thread spacing across
// and down (sliders 37, 38) and the threads' thickness across and down (39, 40), round or
// flat fibre (two-state button 35), has Draft (push button 36: the draft dialog, 423) and Save
// (37: into the library under a name asked with dialog 424), and chooses from drawer 10 of the
// library's weaves (front radio group 43, open button 36, pop-up 18, library button 38:
// another weave library).
//
// Records: `weaving "Name"` (108) chooses from the library, preceded by `weave_body` (168)
// with the weave itself so that a script or a ring peer without it plays it; `weaving_draft
// "text"` (123) makes the weave of a draft written in the draft language; the settings
// `h_scale_slider` 67, `v_scale_slider` 68, `h_thick_slider` 69, `v_thick_slider` 70 (16.16)
// and `fiber_type` 71 (0 flat, 1 round).
#include <cstdint>
#include <string>
#include <vector>

#include "colour/weave.h"
#include "platform/core/types.h"
#include "script/handler.h"

constexpr OSType weave_item_type = four_cc("WEAV");
constexpr OSType weave_preview_type = four_cc("QVWI");

std::vector<std::string> weave_library_names();
// The named weave of the library made current; false after an alert when there is none of
// that name or it is damaged (the current weave stays).
bool load_library_weave(ConstStr255Param name);
// Stores the draft under its name with its preview and writes the file; false after an alert.
bool store_library_weave(const weave_draft& draft);
// Made current from the library, recorded as its body and its name.
bool choose_library_weave(ConstStr255Param name);
// A draft in the draft language made current and recorded; false after an alert saying what
// is wrong with it.
bool use_weave_draft(const std::string& text);
// The draft dialog: the text of the last draft offered; OK makes its weave current.
void weave_draft_dialog();

constexpr int16_t weave_drawer = 10;

// After the library changed: its drawer shows it again; after the weave or a setting changed:
// the page follows.
void refresh_weave_drawer();
void refresh_weave_controls();
void bind_weave_controls();

bool weaving_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool weave_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool weaving_draft_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
// Registers the five weaving settings.
bool weaving_settings(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
