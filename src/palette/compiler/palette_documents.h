#pragma once
// The palette compiler as a whole: description documents (a palette's main file or one of
// its states, named Palette.pMain or Palette.State, the header in the picture's own note),
// icons files, the standard button pieces and backdrop patterns it writes, repacking the
// palettes it changed, and deleting every palette for a rebuild. Everything it writes goes
// to the application's resource file, which must be writable (see open_compiler_output).
#include <cstdint>
#include <cstdio>
#include <string>

#include "palette/model/palette_records.h"

struct cruiser;
struct picture;

// Shows a compiler message (text_alert) and copies it to the log file, when one is set.
void compiler_message(const char* text);
void set_compiler_log(std::FILE* log);

// Exact, case-sensitive lookups; null when absent.
palette_record* find_palette_by_name(const std::string& title);
palette_state* find_state_by_name(palette_record* palette, const std::string& name);

// Whether the compiler opens a window for each new palette (off for the build-time tool).
bool& compiler_makes_windows();

bool begin_palette_description(const std::string& name, picture* document, int16_t number, int16_t keep,
                               int16_t closed_height);
bool begin_state_description(const std::string& name, picture* document, int16_t number, int16_t closed_height);

void compile_layer_notes(cruiser* node);
void compile_palette_document(picture* document);
// The current picture's top-level notes into the current palette and state.
void compile_current_picture_notes();
// The picture as an icons file; compile_icons_document takes the current picture.
void compile_icons_picture(picture* document);
void compile_icons_document();

void save_standard_button_pieces();
void save_backdrop_pattern_0();
void save_backdrop_pattern_7();
void reset_backdrop_pattern_0();
void reset_backdrop_pattern_7();

// Packs every changed palette; false when one of them did not pack.
bool repack_changed_palettes();
// Frees every palette with its window and records; the resources stay.
void dispose_compiled_palettes();
// Frees every palette and removes the packed 'T3PA', 'T3P8' and 'T3PC' resources.
void delete_all_palettes();
void dispose_palette_state(palette_state* state);
void dispose_compiled_drawer(drawer_record*& drawer);

// The application's resource file made writable for the compiler; false (after an alert)
// when the file cannot be written, and nothing may change then.
bool open_compiler_output();
// Writes the application's resource file (and flushes its volume); nothing while deferred.
void write_compiler_output();
// Set while a rebuild runs: the file is written once, at its end.
bool& compiler_defers_output();
