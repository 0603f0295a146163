#pragma once
// Selection, frisket and floater-moving services the picture layer calls.
#include <cstdint>

struct list_node;
struct cruiser;

// Unlinks and frees every frisket of a list; the list is left empty.
void dispose_frisket_list(list_node* head);

// Moves a floater by dh, dv: its bounds and, for a group, every member's.
void offset_floater(cruiser* node, int16_t dh, int16_t dv);
