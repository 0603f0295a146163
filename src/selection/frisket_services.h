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

// True while the frisket tool (tool 7, sub-tool 1) is current.
bool frisket_tool_current();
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
// Invalidates a window rectangle in the picture's port.
void invalidate_in_window(picture* p, Rect r);
void invalidate_frisket_outlines();

void offset_frisket(frisket* f, FixedPoint by);
void offset_marked_friskets(list_node* list, FixedPoint by);
// Moves the current picture's selected friskets by a 16.16 offset.
void offset_selected_friskets(Fixed dh, Fixed dv);
// Every point p of the frisket (polygon, curve, holes) becomes map(p); bounds recomputed.
using frisket_point_map = FixedPoint (*)(FixedPoint p, const void* context);
void map_frisket_points(frisket* f, frisket_point_map map, const void* context);
// x' = to.x + (x - from.x) * sx, likewise y (16.16 factors), on every top-level frisket.
void scale_frisket_list(list_node* list, FixedPoint from, Fixed sx, Fixed sy, FixedPoint to);

// Draws the friskets in the mask displaced by whole pixels, for the marquee.
void draw_frisket_outlines(picture* p, int16_t dh, int16_t dv, bool interruptible);
// Drag feedback in XOR: the polygons of the friskets in the mask displaced by a 16.16 vector,
// points nearer than 5 window pixels to the last drawn skipped; a rectangle displaced by the
// vector rounded to pixels.
void draw_frisket_list_outlines(list_node* list, Fixed dx, Fixed dy);
void draw_moved_rect_outline(const Rect& r, Fixed dx, Fixed dy);
// The union of the 16.16 bounds of a list's top-level friskets.
LongRect frisket_list_bounds(const list_node* list);

// Names the frisket string 1 of list 289 followed by the running frisket number.
void name_frisket(frisket* f);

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
