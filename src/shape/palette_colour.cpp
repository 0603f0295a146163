/*
 * Gives the current colour to the fill or stroke of the selected shapes, either on a double
 * activation of a control or directly when a script plays the command. Palette squares and
 * menu-like actions both end in activation(), which keeps separate timing for fill and stroke.
 * colour_selection() then opens the undo step before any shape is changed, because each shape
 * saves its attributes into it.
 */
#include "shape/palette_colour.h"

#include "palette/runtime/palette_tables.h"

#include "colour/current_colors.h"
#include "floater/layer_walks.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/undo_records.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "script/records.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_node.h"
#include "shape/shape_operation_records.h"
#include "ui/menu_requests.h"
#include "ui/current_document.h"

namespace {

uint32_t last_fill_tick = 0, last_stroke_tick = 0;
// Needed because a tick of 0 cannot show that no activation has happened yet.
bool fill_seen = false, stroke_seen = false;

void apply_colour(cruiser* item, bool stroke) {
    if (!item || item->type != cruiser_shape) return;
    shape_node* s = as_shape(item);
    undo_save_object_attributes(item);
    (stroke ? s->stroke_colour : s->fill_colour) = current_colors().current_color;
    // The colour is stored even when the shape has no such fill or stroke, but only a visible
    // change needs redrawing.
    if (s->shape_flags & (stroke ? shape_stroked : shape_filled)) invalidate_shape(current_picture, s);
}

void colour_selection(bool stroke) {
    if (!current_picture) return;
    // An attribute undo step: its saves are exchanged with the shapes.
    begin_undo(current_picture, 35, stroke ? id_shape_stroke_color : id_shape_fill_color);
    for_each_selected_item(stroke ? apply_stroke_from_color : apply_fill_from_color);
    current_picture->modified = 1;
    record_command(stroke ? id_shape_stroke_color : id_shape_fill_color);
    adjust_menus();
}

// A second activation within the double-click interval acts; every one is remembered.
void activation(bool stroke) {
    const uint32_t now = TickCount();
    uint32_t& last = stroke ? last_stroke_tick : last_fill_tick;
    bool& seen = stroke ? stroke_seen : fill_seen;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 5 is 21
    // ticks. As every activation is remembered, a quick third one acts again.
    const bool twice = seen && now - last < GetDblTime();
    last = now;
    seen = true;
    if (twice) colour_selection(stroke);
}

template <bool Stroke>
bool square_click(palette_object*, EventRecord*) {
    activation(Stroke);
    return true;
}

void fill_square(Handle pixels, const Rect* rect, uint32_t colour) {
    // The mask clears the top byte, so 0x80123456 is drawn as 0x00123456.
    quick_pic_fill_rect(pixels, rect, colour & 0x00FFFFFFu);
}
void draw_current_square(Handle pixels, const Rect* rect) {
    fill_square(pixels, rect, current_colors().current_color);
}
void draw_background_square(Handle pixels, const Rect* rect) {
    fill_square(pixels, rect, current_colors().current_background_color);
}

}  // namespace

void bind_shape_colour_controls() {
    palette_binding_tables& t = binding_tables();
    for (const int16_t* pair : {fill_colour_squares, stroke_colour_squares}) {
        t.rect_program_draw[pair[0]] = draw_current_square;
        t.rect_program_draw[pair[1]] = draw_background_square;
    }
    // Both squares of a pair get the same click procedure, so the background square also applies
    // the current colour, and one click on each can make a double.
    for (int16_t n : fill_colour_squares) t.rect_program_click[n] = square_click<false>;
    for (int16_t n : stroke_colour_squares) t.rect_program_click[n] = square_click<true>;
}

void fill_color_action() { activation(false); }
void stroke_color_action() { activation(true); }
void apply_fill_from_color(cruiser* item) { apply_colour(item, false); }
void apply_stroke_from_color(cruiser* item) { apply_colour(item, true); }
// Skips the double-activation test, so a played command acts at once.
void play_shape_colour(bool stroke) { colour_selection(stroke); }

void reset_palette_colour() {
    last_fill_tick = last_stroke_tick = 0;
    fill_seen = stroke_seen = false;
}
