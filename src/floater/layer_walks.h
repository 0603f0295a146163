#pragma once
// Walks of a picture's layer tree. Every list runs back to front (the first member is drawn
// first); the floater list shows the rows front-most first, which is the order of the walkers.
// The walkers (a visitor returning 0 stops them) keep their results in module globals; the
// iterators go depth first in either direction over one stack of lists, one iteration at a
// time.
#include <cstdint>

#include "platform/core/types.h"

struct cruiser;
struct picture;

using floater_visitor = uint16_t (*)(cruiser* item, uint16_t index, uint16_t depth);

struct floater_walk_state {
    uint16_t count = 0;
    uint8_t stopped = 0;
    cruiser* container = nullptr;
    cruiser* top_group = nullptr;
    uint16_t count2 = 0;
    uint8_t stopped2 = 0;
};
floater_walk_state& floater_walks();

void floater_walk_reset();
// From the container's last member to its first; into open groups only (the _all form: every
// group). Writes each member's depth.
void walk_floater_tree(cruiser* container, floater_visitor visit, uint16_t depth);
void walk_floater_tree_all(cruiser* container, floater_visitor visit, uint16_t depth);
uint16_t floater_walk_count();
cruiser* floater_walk_container();
cruiser* floater_walk_top_group();
void floater_walk2_reset();
void walk_floater_tree2(cruiser* container, floater_visitor visit, uint16_t depth);
uint16_t floater_walk2_count();

// Rows of the current document (items reachable through open groups).
uint16_t floater_row_count();
cruiser* floater_at_row(uint16_t row);
uint16_t floater_row_of(cruiser* item);
cruiser* containing_group_of(cruiser* item);
cruiser* top_level_group_of(cruiser* item);

// Depth-first iterators over a list head's members, groups always entered; with return_groups
// a group comes before its members. The stack grows as deep as the tree goes.
void cruiser_iter_begin(cruiser* list_owner, bool return_groups);
cruiser* cruiser_iter_next();
void cruiser_iter_begin_reverse(cruiser* list_owner, bool return_groups);
cruiser* cruiser_iter_next_reverse();
cruiser* cruiser_iter_next_image_reverse();
cruiser* iter_outermost_closed_group(cruiser* node);
cruiser* iter_top_level_ancestor(cruiser* node);
cruiser* top_level_ancestor(picture* document, cruiser* node);
cruiser* find_cruiser_parent(picture* document, cruiser* node);
// The same below any root node (a document's or a group's); find_cruiser_parent gives the
// root for its own members.
cruiser* top_level_ancestor(cruiser* root, cruiser* node);
cruiser* find_cruiser_parent(cruiser* root, cruiser* node);

using cruiser_routine = void (*)(cruiser* item);
void for_each_selected_in(cruiser* node, cruiser_routine routine);
void for_each_selected_item(cruiser_routine routine);
void for_each_selected_in_groups(cruiser* node, cruiser_routine routine);
void for_each_target_item(cruiser_routine routine);
void for_each_item_under(cruiser* node, cruiser_routine routine, bool include_groups);
void for_each_leaf_item(cruiser* node, cruiser_routine routine);
void for_each_item(cruiser* node, cruiser_routine routine);

// A node's rectangle in document pixels (a group: its members'; a floater with friskets:
// the friskets in the mask grown by its feather); also stored in *out when given.
Rect get_cruiser_bounds(cruiser* node, Rect* out = nullptr);
void update_group_bounds(cruiser* group);
// Moves the node's bounds (a group's members too), with a shape's points and a transformed
// floater's destination.
void offset_cruiser_rect(cruiser* node, int16_t dh, int16_t dv);

bool tree_holds_shape(cruiser* node);
bool group_holds_only_pictures(const cruiser* group);
bool selection_is_transformable(cruiser* node);
bool has_selected_top_level_group();
bool selection_has_group();
bool selection_has_several_items();

// The window area of a node: its bounds' corners in the window, grown by 4 for groups,
// shapes and reference floaters, by 2 for other floaters.
void floater_window_rect(picture* document, cruiser* node, Rect* rect);
void invalidate_floater_area(picture* document, cruiser* node);
// Over the rows: true when any row item is selected, with the union of their window areas,
// their count and the front-most of them (null outputs allowed).
bool get_selected_items_rect(Rect* rect, int16_t* count, cruiser** first);
