#pragma once
// Services on a picture's friskets: the selection walk and operations, the mask kept equal to
// the rendering of the friskets in the mask, mask rectangles, invalidation, the in-mask marks,
// a picture's rectangle frisket, point maps, and the outline drawing of the marquee.
#include <cstdint>

#include "base/geometry.h"
#include "platform/core/types.h"

struct picture;
struct frisket;
struct list_node;

// Visits the selected friskets of the current picture: a selected non-group; inside an open
// group its selected members, inside a selected closed group every member.
template <typename F>
void for_selected_friskets(list_node* list, F&& visit, bool all = false);

void deselect_all_friskets();
void select_frisket(frisket* f);
void toggle_frisket_selection(frisket* f);
void select_all_friskets();
void delete_selected_friskets();
// A copy linked just before the frisket, without the selected flag; false when out of memory.
bool duplicate_frisket(frisket* f);

// The mask bytes of the last rendering reset to 255.
void reset_frisket_mask();
// The mask reset and the friskets in the mask rendered again into the current picture.
void rerender_frisket_mask();
// The fourth byte of every pixel of the rectangle (clipped to the picture) set to 255; with
// progress, string 80 shows. Without a line buffer nothing changes.
void fill_mask_rect(picture* p, const Rect& rect, bool progress);
void invalidate_frisket(const frisket* f);
void invalidate_frisket_outlines();

void offset_frisket(frisket* f, FixedPoint by);
void offset_marked_friskets(list_node* list, FixedPoint by);
// Moves the current picture's selected friskets by a 16.16 offset.
void offset_selected_friskets(Fixed dh, Fixed dv);

// Draws the friskets in the mask displaced by whole pixels, for the marquee.
void draw_frisket_outlines(picture* p, int16_t dh, int16_t dv, bool interruptible);
// The union of the 16.16 bounds of a list's top-level friskets.
LongRect frisket_list_bounds(const list_node* list);

void clear_frisket_marks(picture* p);
void mark_selected_friskets_rendered(picture* p);
// Gives an image picture without friskets and own masking its rectangle frisket, rendered.
void add_picture_rect_frisket(picture* document, picture* p);

// ---- template body ----

#include "selection/frisket.h"

template <typename F>
void for_selected_friskets(list_node* list, F&& visit, bool all) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list;) {
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        if (f->is_group) {
            bool selected = (f->flags & frisket_selected) != 0;
            if (all || (selected && !f->group_open))
                for_selected_friskets(&f->children, visit, true);
            else if (f->group_open)
                for_selected_friskets(&f->children, visit, false);
        } else if (all || (f->flags & frisket_selected)) {
            visit(f);
        }
        n = next;
    }
}
