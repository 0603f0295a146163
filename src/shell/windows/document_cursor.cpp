/*
 * Chooses and sets the cursor for a mouse position over a document window. The current document
 * goes by view area, then space bar, then the ring's permission, then tool and modifiers, much as
 * the press handlers do, so the cursor hints at what a click would do. Any other document shows
 * only the colour pick or the arrow. Cursors looked up by id or by preference come from start-up's
 * tables, and one that is not loaded there leaves the cursor on screen unchanged.
 */
#include "shape/pen_tool.h"
#include "shell/windows/document_cursor.h"

#include "floater/floater_handles.h"
#include "network/ring_session.h"
#include "picture/tiles/picture.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/regions.h"
#include "platform/windows/windows.h"
#include "selection/frisket_handles.h"
#include "selection/selection_state.h"
#include "shell/commands/tool_selection.h"
#include "shell/prefs/item_mode.h"
#include "shell/prefs/preferences.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/startup.h"
#include "ui/current_document.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t cross_cursor = 2;
constexpr int16_t rotate_cursor = 140;
constexpr int16_t refused_cursor = 154;
constexpr int16_t pick_cursor = 204;
constexpr int16_t hand_cursor = 205;
constexpr int16_t zoom_in_cursor = 208;
constexpr int16_t zoom_out_cursor = 209;
constexpr int16_t layer_tool_cursor = 224;
constexpr int16_t bucket_cursor = 200;
// Not looked up like the other ids: show turns 0 into kArrowCursor. It is also what
// layer_handle_cursor returns for a handle out of range.
constexpr int16_t arrow = 0;


bool in_rect(Point p, const Rect& r) {
    return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// Option is not looked at, so command with option still counts as command alone; callers that care
// test option themselves.
bool command_alone(uint16_t m) { return (m & cmdKey) && !(m & shiftKey); }
bool shift_alone(uint16_t m) { return (m & shiftKey) && !(m & cmdKey); }

// The selection tool: the cross hair off the selection and over a moved selection with shift.
int16_t selection_tool_cursor(picture* p, Point local, uint16_t m) {
    if (command_alone(m)) return pick_cursor;
    bool rect_or_region = false, floating = false;
    if (!get_selection_kind(p, &rect_or_region, &floating)) return cross_cursor;
    Point image{};
    // The selection's bounds are in image coordinates, so the window point is converted before the
    // two are compared. Only the bounding box is tested, so the arrow can also show beside an
    // irregular selection.
    window_to_image_pt(p, local, &image);
    if (!in_rect(image, p->node.bounds)) return cross_cursor;
    if (floating && (m & shiftKey)) return cross_cursor;
    return arrow;
}

int16_t layer_tool_cursor_at(picture* p, Point local, uint16_t m) {
    bool command = (m & cmdKey) != 0;
    if (tool7_variant() == 0) {
        int16_t handle = -1;
        // Transform handles are looked for only in the current picture. A miss falls through to
        // the pick or the tool's own cursor.
        if (p == current_picture && find_transform_handle(local, &handle)) return layer_handle_cursor(0, handle, command);
        return command ? pick_cursor : layer_tool_cursor;
    }
    // An empty frisket list counts as no handle hit, which gives the arrow.
    int16_t handle = list_is_empty(&p->frisket_list) ? -1 : frisket_handle_at(p, local);
    if (handle < 0) return arrow;
    return layer_handle_cursor(1, handle, command);
}

void set_paint_bucket_cursor() {
    CCrsrHandle colour = startup().colour_cursor;
    // A handle can be non-null while its block has been purged, so both levels are tested before
    // the colour cursor is used; otherwise the plain bucket cursor stands in.
    if (colour && *colour)
        SetCCursor(colour);
    else
        set_cursor_by_id(bucket_cursor);
}

void show(int16_t id) {
    if (id == arrow)
        SetCursor(&kArrowCursor);
    else
        set_cursor_by_id(id);
}

// Over the view of the current document.
void current_view_cursor(picture* p, Point local, EventRecord* event) {
    const uint16_t m = event->modifiers;
    const bool allowed = ring_allows_input();
    const int16_t tool = current_tool();
    // While the text tool may type, the space bar belongs to it; when the ring refuses input,
    // space brings the view cursors for that tool as well. Rotation also needs the ring's
    // permission, and without it option shows the hand.
    if (!(tool == tool_text && allowed) && space_bar_down()) {
        if (m & cmdKey)
            show((m & optionKey) ? zoom_out_cursor : zoom_in_cursor);
        else if ((m & optionKey) && allowed)
            show(rotate_cursor);
        else
            show(hand_cursor);
        return;
    }
    if (!allowed) {
        show(refused_cursor);
        return;
    }
    switch (tool) {
    case 1: show((m & optionKey) ? zoom_out_cursor : zoom_in_cursor); return;
    case 2: show(hand_cursor); return;
    case 3: show(rotate_cursor); return;
    case tool_brush:
        if (command_alone(m))
            show((m & optionKey) ? cross_cursor : pick_cursor);
        else if (shift_alone(m))
            show(cross_cursor);
        else
            set_brush_cursor();
        return;
    case 5: show(pick_cursor); return;
    case 6: show(selection_tool_cursor(p, local, m)); return;
    case tool_layer: show(layer_tool_cursor_at(p, local, m)); return;
    case 8:
        if (command_alone(m))
            show(pick_cursor);
        else
            set_paint_bucket_cursor();
        return;
    default:
        // The order matters: item_mode_cursor runs first, and with command up the pen's own choice
        // then replaces whatever it set.
        if (tool >= 9 && tool <= 14) item_mode_cursor(event);
        // The pen's cursor follows what a click would do there.
        if (tool == 9 && !(m & cmdKey)) show(choose_pen_cursor(p, local));
        return;
    }
}

}  // namespace

bool space_bar_down() {
    constexpr uint8_t space_key_code = 0x31;
    KeyMap keys;
    GetKeys(keys);
    return (keys[space_key_code >> 3] >> (space_key_code & 7)) & 1;
}

void set_cursor_by_id(int16_t id) {
    // The id list and the handle table run in parallel, so the index where the id is found also
    // picks the handle. The search stops at the first match, loaded or not.
    for (int i = 0; i < startup_cursor_count; ++i) {
        if (startup_cursor_ids[i] != id) continue;
        CursHandle c = startup().cursors[i];
        if (c && *c) SetCursor(*c);
        return;
    }
}

void set_brush_cursor() {
    int16_t v = prefs().brush_cursor;
    // The preference counts from 1, so 1 takes entry 0 and cursor_table_size takes the last. The
    // range check keeps the index inside the table.
    if (v < 1 || v > cursor_table_size) return;
    CursHandle c = startup().cursor_table[v - 1];
    if (c && *c) SetCursor(*c);
}

int16_t layer_handle_cursor(int16_t sub_tool, int16_t handle, bool command) {
    if (handle < 0 || handle > 7) return 0;
    if (command) {
        // With command held, handle 6 gives 217, handle 5 gives 123 and handle 3 gives 122.
        // Opposite handles are four apart, so 1 and 5 share a cursor, as do 3 and 7.
        if (handle % 2 == 0) return 217;
        return (handle == 1 || handle == 5) ? 123 : 122;
    }
    // In both tables the odd handles share a cursor with their opposite, while each even one has
    // its own. Handle 0 gives 120 for a transform but 117 for a frisket.
    static const int16_t transform[8] = {120, 118, 117, 119, 116, 118, 121, 119};
    static const int16_t frisket[8] = {117, 118, 120, 119, 121, 118, 116, 119};
    return sub_tool == 0 ? transform[handle] : frisket[handle];
}

int16_t item_tool_cursor(int16_t tool) {
    switch (tool) {
    case 9:
    case 13: return pen_tool_cursor;
    case 10: return tool10_variant() == 0 ? 0 : point_tool_cursor;
    case 11: return shape_make_cursor;
    case tool_text: return text_tool_cursor;
    case 14:
        switch (tool14_variant()) {
        case 0: return shape_edit_cursor_a;
        case 1: return shape_edit_cursor_b;
        default: return shape_make_cursor;
        }
    default: return 0;
    }
}

void document_cursor(window_object* self, EventRecord* event) {
    if (!self || !event) return;
    picture* p = self->picture;
    WindowPtr w = self->window;
    if (!p || !w) {
        SetCursor(&kArrowCursor);
        return;
    }
    Point local = event->where;
    if (p == current_picture && w == document_windows().current_document_window) {
        // The rulers are taken off here, so the arrow shows over them as it does over the scroll
        // bars.
        if (in_rect(local, document_view_area(p, w, true)))
            current_view_cursor(p, local, event);
        else
            SetCursor(&kArrowCursor);
        return;
    }
    // Another document: only the colour pick works there without bringing it forward.
    const int16_t tool = current_tool();
    const uint16_t m = event->modifiers;
    bool pick = tool == 5 || ((tool == tool_brush || tool == 6 || tool == 8) && command_alone(m));
    // The rulers are counted in here, because a press in another document can start a pick over
    // them too.
    if (pick && in_rect(local, document_view_area(p, w, false)))
        show(pick_cursor);
    else
        SetCursor(&kArrowCursor);
}

int16_t document_cursor_region(window_object* self, Point local, bool over_this_window,
                               RgnHandle region) {
    if (!self || !self->picture || !self->window || !region) return 0;
    if (self->picture != current_picture || self->window != document_windows().current_document_window)
        return 0;
    Rect area = document_view_area(self->picture, self->window, false);
    RectRgn(region, &area);
    // 2 means the mouse is inside the area of this window, 1 that the area exists but the mouse is
    // elsewhere, and 0 that there is no area to report.
    int16_t result = (over_this_window && in_rect(local, area)) ? 2 : 1;
    // Clipping to the visible region takes out what other windows cover; a view wholly covered
    // ends up empty and reports 0.
    SectRgn(region, self->window->visRgn, region);
    return EmptyRgn(region) ? 0 : result;
}

void install_document_cursor_handlers(window_methods& d) {
    d.adjust_cursor = document_cursor;
    d.cursor_region = document_cursor_region;
}
