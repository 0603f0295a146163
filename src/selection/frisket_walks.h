#pragma once
// Walks over a picture's friskets in the frisket list's row order: the list from its last
// element to its first, each open group followed at once by its members, one level deeper.
// The callback returns false to stop; each frisket's depth is set before it is visited.
#include <cstdint>

struct picture;
struct frisket;

using frisket_walk_proc = bool (*)(frisket* f, int16_t index, int16_t depth, void* context);

// Visits the rows (open groups entered); true when the walk ran to the end.
bool walk_frisket_list(picture* p, frisket_walk_proc visit, int16_t depth, void* context = nullptr);
// The same, entering every group, open or not.
bool walk_all_friskets(picture* p, frisket_walk_proc visit, int16_t depth, void* context = nullptr);
void reset_frisket_walk();
// Rows visited by the last walk, or the index of the frisket at which it stopped.
int16_t frisket_walk_index();
// The top-level group inside which the last walk stopped, or null.
frisket* frisket_walk_stop_group();
int16_t all_frisket_walk_count();

// Rows of the current picture's list (0 without one).
int16_t frisket_row_count();
frisket* frisket_at_row(int16_t row);
// The row of a frisket, or -1.
int16_t frisket_row_of(const frisket* f);
// True when a row's frisket is selected: the first such and the number of rows.
bool first_selected_frisket_row(int16_t* count, frisket** first);
// The top-level group holding f in the current picture, or null.
frisket* frisket_parent_group(const frisket* f);
// A group's bounds the union of its members', member groups first; empty without members.
void update_frisket_group_bounds(frisket* group);
