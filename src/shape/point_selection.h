#pragma once
// The selection of control points: it lives in the points' flag words (selected anchor,
// selected segment, corner, marked by the current edit). The scan finds the selected points,
// the sync keeps the layer items' selected bytes in step with them, and the keyboard moves
// walk one selected point along its path.
#include <cstdint>

#include "shape/shape_node.h"

struct picture;
struct script_session;
struct script_record_header;

enum : uint32_t { point_marked = 0x400000 };

constexpr uint16_t id_control_point_scan = 255;

struct selected_point_entry {
    int16_t index = 0;
    shape_node* shape = nullptr;
};
// The scan: how many points are selected and the first four found, in walk order.
struct selected_point_scan {
    int16_t count = 0;
    selected_point_entry entries[4]{};
};
selected_point_scan& point_scan();

struct point_selection_state {
    uint8_t toggle = 0;  // the shift key at the start of the click
};
point_selection_state& point_selection();
void reset_point_selection();

// Every shape of an item list (groups entered, open or closed), in list order.
template <typename F>
void for_each_shape_in_list(list_node* head, F&& f) {
    if (!head || !head->next) return;
    for (list_node* n = head->next; n != head;) {
        list_node* next = n->next;
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) for_each_shape_in_list(&c->children, f);
        else if (c->type == cruiser_shape) f(as_shape(c));
        n = next;
    }
}
// The node and its child paths, depth first.
template <typename F>
void for_each_path_of(shape_node* s, F&& f) {
    f(s);
    list_node* head = &s->node.children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) for_each_path_of(shape_of_link(n), f);
}

// The top shape of the picture that holds a path (the path itself when it is one).
shape_node* top_shape_of(picture* p, shape_node* path);

// The item becomes the floating current item; the working rectangle follows it.
void make_current_item(picture* p, cruiser* item);

// Copies record 0 over record n (open paths too: the spare record carries the bits).
void copy_closing_record(shape_node* s);

// A current picture among the open documents.
bool shape_document_open();
// Resets the count and scans the owner's list (a picture or a group). "ShapeSel: Big
// Problem!" without an open document.
void scan_selected_points(cruiser* owner);
void deselect_shape_points(shape_node* s);
void deselect_list_points(cruiser* owner);
void select_point(control_point* p);
void select_segment(control_point* p);
void select_shape_points(shape_node* s);
void begin_point_selection(bool toggle, bool keep);
void clear_point_selection();
void select_all_shape_points();

bool shape_has_selected_point(const shape_node* s);
bool shape_fully_selected(const shape_node* s);
bool shape_has_marked_point(const shape_node* s);
bool shape_has_selection(const shape_node* s);

// The shape's bounds united with the box of all its anchors and controls.
void shape_handle_bounds(const shape_node* s, Fixed box[4]);
// Redraws the area of every shape with a marked point.
void invalidate_marked_shapes(picture* p);

void sync_shape_selection();
void record_control_point_scan();
void refresh_shape_selection_state();

// Home, End, Page Down, Page Up: the one selected point moves along its path.
void select_first_point();
void select_last_point();
void select_next_point();
void select_previous_point();

bool control_point_scan(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
