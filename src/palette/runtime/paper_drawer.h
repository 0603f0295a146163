#pragma once
// The paper drawer (drawer 6): a 30 x 30 icon for every paper of the open paper library, kept
// in the library beside its paper, and the drawer's items made from them.
#include <cstdint>

struct drawer_item;
struct drawer_record;
struct palette_record;
struct palette_state;

// Makes a 'QVPI' icon (the grain in grey) for every paper without one of its id and name, and
// removes icons whose paper is gone.
void update_paper_icons();
// The drawer's open procedure: its items are the library's icons, the first on the front.
void build_paper_drawer(drawer_record* drawer, palette_record* palette, palette_state* state, const uint8_t* saved_slots);
// The front slot that shows the current paper, else 0 (the value of the drawer's radio group).
int16_t paper_drawer_choice();
// Rebuilds the drawer wherever a palette shows it.
void refresh_paper_drawer();
void bind_paper_drawer();
