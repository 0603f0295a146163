#pragma once
// Played friskets mapped from the recorded reference rectangle into the selection: every
// flattened polygon point, children included. Bounds are left to the caller.
struct playback_record;
struct frisket;
struct list_node;

void map_frisket(const playback_record* r, frisket* f);
// The friskets of the list in the mask (flag 0x2000), each with all its children.
void map_frisket_list(const playback_record* r, list_node* head);
