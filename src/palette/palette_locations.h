#pragma once
// The palette-locations record ('PLOC') of the preferences file.

// Quit: rebuilds the record from the live palettes and writes it. No palettes exist yet, so
// there is nothing to write.
void save_palette_locations();
