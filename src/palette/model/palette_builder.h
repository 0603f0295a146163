#pragma once
// Building the palettes at start-up from their packed 'T3PA' resources, and the push-button
// faces and shadows assembled from the standard button pieces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/model/palette_records.h"
#include "platform/core/bytes.h"

// Every palette of the application's resource file, with its window placed as the palette
// locations say; false after the first failure (its message shown).
bool build_interface_objects();

// One palette from its packed bytes: records, pictures, registries; a window only when asked.
// Null after a message when the bytes are damaged (records past the end, kinds outside 1-26,
// negative counts, a palette id outside 1-7, a drawer number outside -1 to 13, a drawer with
// no front buttons, a narrow slider under 2 states) or memory runs out.
palette_record* build_palette(const uint8_t* data, size_t size, bool with_window);

// One object from the packed bytes at the reader (past it afterwards); null after a message.
palette_object* build_standard_object(be::Reader& in, palette_record* palette, std::vector<radio_group*>& groups,
                                      drawer_record* drawer, palette_state* state);

void build_standard_button_face(Handle picture);
void build_standard_button_shadow(Handle picture);

// The counts of sliders and pop-ups built without a binding.
struct palette_build_counts {
    int unbound_sliders = 0;
    int unbound_popups = 0;
};
palette_build_counts& palette_build_counts_now();

// Takes every registry entry of the palette out (before its records are freed).
void unregister_palette(palette_record* palette);
