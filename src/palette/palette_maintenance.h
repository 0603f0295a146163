#pragma once
// The palette compiler's maintenance keys. Each first makes the application's resource file
// writable; where it cannot be written an alert says so and nothing changes.
#include <cstdint>

// ; compiles the current picture's top-level notes into the current palette.
void compile_palette_description();
// I compiles the current picture as an icons file.
void load_icons_file();
// A rebuilds every palette: deletes them and their packed resources, compiles the documents
// of a chosen list (logged), packs what changed, writes the file and ends the program. When
// a palette did not pack the file stays as it was and the program runs on, with a message.
// False when nothing was written.
bool pack_all_palettes();
// L compiles the documents of a chosen list and reports the error counts.
void compile_file_list();
