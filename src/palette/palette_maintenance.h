#pragma once
// The palette maintenance of the maintenance keys: compiling a palette description, loading
// an icons file and packing every palette. Not built yet: each does nothing.

void compile_palette_description();
void load_icons_file();
// Deletes the packed palette resources and packs every palette again; false when nothing was
// packed.
bool pack_all_palettes();
