/*
 * Draws and runs a floating dialog that shows the frames around the current one and steps, plays
 * or stops the movie. Clicks reach frame_palette_click, which tracks the button, calls the
 * movement commands on the current stack, and then refreshes numbers and pieces. Drawing goes the
 * other way: the dialog's user items and redraw_item both end in draw_item, which reads the stack
 * and pressed_item afresh. Items 1 and 2 hold the frame number and the count, 3 to 8 the buttons,
 * and from 9 on each slot takes three items: thumbnail, number, marker. The dialog is built for a
 * fixed number of slots, so a different number means closing and rebuilding it.
 */
#include "document/movie/frame_stack_palette.h"

#include <algorithm>

#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_player.h"
#include "platform/core/rects.h"
#include "platform/draw/copybits.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/dialog_drawing.h"
#include "ui/document_windows.h"
#include "shell/windows/palette_layout.h"
#include "shell/windows/window_objects.h"

namespace {

DialogPtr palette = nullptr;
window_object* palette_object = nullptr;
// Slots the open dialog was built with, 0 while it is closed. It is kept apart from the stack's
// own value so that show_frame_stack_palette can notice a difference.
int16_t palette_visible = 0;
int16_t pressed_item = 0;  // the button drawn pressed while tracked

// The pieces: buttons (normal, pressed), the thumbnail frame and the current-slot marker.
constexpr ResType piece_type = 0x4D565043;  // 'MVPC'
// These are dialog item numbers, and button_piece indexes its table by their distance from
// item_first, so the order here and the table's order must change together.
enum : int16_t { item_first = 3, item_previous, item_stop, item_play, item_next, item_last };
constexpr int16_t play_running_piece = 21;
constexpr int16_t marker_piece = 6;

// The pressed form of a button is the piece after its normal one: item_next is entry 4, piece 13,
// or 14 when pressed. Play has a third form while the player runs, but being pressed takes
// precedence over it.
int16_t button_piece(int16_t item, bool pressed) {
    static const int16_t normal[] = {17, 15, 11, 9, 13, 19};
    if (item == item_play && !pressed && frame_stack_player().playing) return play_running_piece;
    return int16_t(normal[item - item_first] + (pressed ? 1 : 0));
}

Rect structure_of(WindowPtr w) { return (**peek(w)->strucRgn).rgnBBox; }

// Where it was left, while that is on the screen and clear of the movie's window and of the
// palettes; else beside the movie's window, to its right where there is room.
void place_beside_movie_window(WindowPtr frames) {
    WindowPtr movie = document_windows().current_document_window;
    const Rect me = structure_of(frames);
    const Rect area = floating_area();
    Rect movie_rect{0, 0, 0, 0}, common;
    if (movie) movie_rect = structure_of(movie);
    // Clear means wholly inside the floating area and touching neither the movie's window nor
    // another shown palette. Structure regions are compared, so title bars and borders count too.
    bool clear = me.top >= area.top && me.left >= area.left && me.bottom <= area.bottom && me.right <= area.right &&
                 !(movie && SectRect(&me, &movie_rect, &common));
    for (const Rect& r : shown_floating_rects(frames)) clear = clear && !SectRect(&me, &r, &common);
    // With no movie window there is nothing to stand beside, so the palette stays put even if it
    // overlaps another one.
    if (clear || !movie) return;
    const Point beside{movie_rect.top, int16_t(movie_rect.right + 4)};
    if (place_clear_of_floating_windows(frames, beside, &movie_rect)) return;
    // No room beside it: inside its top right corner, under its title bar.
    const Rect content = (**peek(movie)->contRgn).rgnBBox;
    MoveWindow(frames, int16_t(content.right - (me.right - me.left) - 20), int16_t(content.top + 20), false);
}

void draw_piece(int16_t id, const Rect& r) {
    if (Handle h = GetResource(piece_type, id)) DrawPicture(reinterpret_cast<PicHandle>(h), &r);
}

// The rectangle is in the palette's local coordinates, and empty when there is no palette.
Rect item_rect(int16_t item) {
    int16_t type = 0;
    Handle h = nullptr;
    Rect r{};
    if (palette) GetDItem(palette, item, &type, &h, &r);
    return r;
}

// A number that is not shown is set to empty text, which clears what an earlier frame left in the
// item.
void set_number(int16_t item, int32_t n, bool shown) {
    if (!palette) return;
    Handle h = dialog_item_handle(palette, item);
    if (!h) return;
    Str255 text{};
    if (shown) NumToString(n, text);
    SetIText(h, text);
}

// A slot's thumbnail inside a frame of pieces: corners 1 to 4, edge 5 repeated.
void draw_thumbnail(frame_stack* s, int k, const Rect& r) {
    // The current frame sits in current_slot and the others count from it: with current 4 and
    // current_slot 1, slot 0 shows frame 3 and slot 2 shows frame 5. Slots before frame 0 or past
    // the last frame are erased.
    const int32_t f = s->current - s->current_slot + k;
    if (f < 0 || f >= int32_t(s->header.frame_count) || !s->thumbnails[k] || s->thumb_height <= 0) {
        EraseRect(&r);
        return;
    }
    const int16_t th = s->thumb_height, tw = s->thumb_width;
    const int16_t top = int16_t(r.top + (r.bottom - r.top - th) / 2), left = int16_t(r.left + (r.right - r.left - tw) / 2);
    const Rect inside{top, left, int16_t(top + th), int16_t(left + tw)};
    draw_rgb_pixels(s->thumbnails[k], th, tw, &inside);
    // The border lies outside the thumbnail: corners are 3 by 3 pixels, and the edge is a
    // one-pixel line touching the image, laid one pixel at a time between the corners.
    const int16_t t = int16_t(inside.top - 3), l = int16_t(inside.left - 3), b = inside.bottom, rr = inside.right;
    for (int16_t x = int16_t(l + 3); x < rr; ++x) {
        draw_piece(5, Rect{int16_t(t + 2), x, int16_t(t + 3), int16_t(x + 1)});
        draw_piece(5, Rect{b, x, int16_t(b + 1), int16_t(x + 1)});
    }
    for (int16_t y = int16_t(t + 3); y < b; ++y) {
        draw_piece(5, Rect{y, int16_t(l + 2), int16_t(y + 1), int16_t(l + 3)});
        draw_piece(5, Rect{y, rr, int16_t(y + 1), int16_t(rr + 1)});
    }
    draw_piece(1, Rect{t, l, int16_t(t + 3), int16_t(l + 3)});
    draw_piece(2, Rect{t, rr, int16_t(t + 3), int16_t(rr + 3)});
    draw_piece(3, Rect{b, l, int16_t(b + 3), int16_t(l + 3)});
    draw_piece(4, Rect{b, rr, int16_t(b + 3), int16_t(rr + 3)});
}

// Serves as the dialog's user item procedure as well as being called directly, hence the test that
// the dialog is this palette. It draws into the current port, which redraw_item sets first.
void draw_item(DialogPtr d, int16_t item) {
    frame_stack* s = frame_stacks().current;
    if (d != palette || !s || !frame_stack_is_current()) return;
    const Rect r = item_rect(item);
    if (item >= item_first && item <= item_last) {
        draw_piece(button_piece(item, pressed_item == item), r);
        return;
    }
    // Items from 9 on split into slot and part: item 14 gives 5 / 3 = slot 1 and remainder 2, its
    // marker. Remainder 1 is the number, a text item the dialog draws itself.
    const int k = (item - 9) / 3;
    if (k < 0 || k >= s->visible) return;
    if ((item - 9) % 3 == 0) {
        draw_thumbnail(s, k, r);
    } else if ((item - 9) % 3 == 2) {
        EraseRect(&r);
        if (k == s->current_slot) draw_piece(marker_piece, r);
    }
}

void redraw_item(int16_t item) {
    if (!palette) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(palette);
    draw_item(palette, item);
    SetPort(saved);
}

void redraw_palette() {
    if (!palette) return;
    for (int16_t item = item_first; item <= int16_t(8 + 3 * palette_visible); ++item) redraw_item(item);
}

// GetMouse answers in the current port's coordinates, so the palette is made the port for the
// call, to match item_rect.
bool mouse_in(const Rect& r) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(palette);
    Point m;
    GetMouse(&m);
    SetPort(saved);
    return PtInRect(m, &r);
}

// Tracks a button: pressed while the mouse is inside; true when let go inside. `step` runs
// once per pass inside while held (previous and next repeat), and at the release when no
// pass ran it.
bool track_button(int16_t item, void (*step)()) {
    const Rect r = item_rect(item);
    bool stepped = false;
    while (StillDown()) {
        const bool inside = mouse_in(r);
        const int16_t want = inside ? item : 0;
        // Redraws only when the mouse crosses the button's edge, not on each pass.
        if (want != pressed_item) {
            pressed_item = want;
            redraw_item(item);
        }
        if (inside && step) {
            step();
            stepped = true;
            redraw_palette();
        }
    }
    const bool inside = mouse_in(r);
    pressed_item = 0;
    redraw_item(item);
    // A click so short that the loop never ran a pass inside still has to move one frame; after a
    // held repeat, the release adds no extra step.
    if (inside && step && !stepped) {
        step();
        redraw_palette();
    }
    return inside;
}

void next_step() { frame_stack_next_frame(1); }

// Makes the clicked slot the current one, so the row of frames stays where it is. With current 4
// in slot 1, clicking slot 2 gives frame 5 in slot 2, and slot 0 still shows frame 3.
void thumbnail_clicked(frame_stack* s, int k) {
    const int32_t f = s->current - s->current_slot + k;
    if (f == s->current || f < 0 || f > int32_t(s->header.frame_count) - 1) return;
    // The frame being left is stored before slot or frame changes; if that fails, the click has no
    // effect.
    if (!frame_stack_store_frame(s)) return;
    s->current_slot = int16_t(k);
    attach_frame_stack(s, s->owner);
    frame_stack_move_to(f, false, true);
    draw_frame_stack_numbers();
    redraw_palette();
}

}  // namespace

DialogPtr frame_stack_palette_dialog() { return palette; }

void frame_palette_click(int16_t item) {
    frame_stack* s = frame_stacks().current;
    if (!palette || !s || !frame_stack_is_current()) return;
    switch (item) {
    case item_first:
        if (track_button(item, nullptr)) frame_stack_first_frame();
        break;
    case item_last:
        if (track_button(item, nullptr)) frame_stack_last_frame();
        break;
    // The result is not needed here: track_button has already run the step, repeatedly while held.
    case item_previous: track_button(item, frame_stack_previous_frame); break;
    case item_next: track_button(item, next_step); break;
    // Only shows the button going down and up; stopping goes through frame_stack_stop_pressed.
    case item_stop: track_button(item, nullptr); break;
    case item_play:
        if (track_button(item, nullptr)) play_frame_stack();
        break;
    default:
        if (item >= 9 && (item - 9) % 3 == 0 && (item - 9) / 3 < s->visible) thumbnail_clicked(s, (item - 9) / 3);
        // thumbnail_clicked does its own redrawing, so the shared refresh below is skipped.
        return;
    }
    draw_frame_stack_numbers();
    redraw_palette();
}

// Only tests the event and tracks nothing. The event's position is global and is converted in the
// palette's port before it is compared with the item.
bool frame_stack_stop_hit(const EventRecord& e) {
    if (!palette || e.what != mouseDown) return false;
    WindowPtr hit = nullptr;
    if (FindWindow(e.where, &hit) != inContent || hit != palette) return false;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(palette);
    Point local = e.where;
    GlobalToLocal(&local);
    SetPort(saved);
    const Rect r = item_rect(item_stop);
    return PtInRect(local, &r);
}

// True only when the mouse is also let go inside the button; `stay` is written only then. It
// reflects the Option key as recorded in the mouse-down event, not at the release.
bool frame_stack_stop_pressed(const EventRecord& e, bool* stay) {
    if (!frame_stack_stop_hit(e) || !track_button(item_stop, nullptr)) return false;
    *stay = (e.modifiers & optionKey) != 0;
    return true;
}

void redraw_frame_stack_buttons() {
    redraw_item(item_stop);
    redraw_item(item_play);
}

namespace {
void item_hit(window_object*, int16_t item, EventRecord*) { frame_palette_click(item); }
}  // namespace

void show_frame_stack_palette() {
    frame_stack* s = frame_stacks().current;
    if (!s) return;
    // Closing saves the position, which the rebuilt dialog starts from below.
    if (palette && palette_visible != s->visible) close_frame_stack_palette();
    if (palette) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(palette);
        Rect all = palette->portRect;
        InvalRect(&all);
        EraseRect(&all);
        SetPort(saved);
        draw_frame_stack_numbers();
        return;
    }
    const int16_t id = int16_t(169 - s->visible);  // 5 frames: 164 ... 2 frames: 167
    palette = GetNewDialog(id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!palette) return;
    palette_visible = s->visible;
    MoveWindow(palette, frame_stacks().palette_position.h, frame_stacks().palette_position.v, false);
    // Buttons, thumbnails and markers become user items drawn by draw_item, keeping the rectangles
    // from the dialog resource.
    for (int16_t item = item_first; item <= int16_t(8 + 3 * s->visible); ++item) {
        if (item > item_last && (item - 9) % 3 == 1) continue;  // the numbers are texts
        int16_t type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(palette, item, &type, &h, &r);
        SetDItem(palette, item, userItem, reinterpret_cast<Handle>(&draw_item), &r);
    }
    kind_handlers().frame_stack_item_hit = item_hit;
    palette_object = new window_object;
    init_window_object(palette_object, kind_frame_stack);
    palette_object->methods.attach(palette_object, palette);
    // Placed only after the move to the remembered position, since that position is the first one
    // tested, and before the window is shown.
    place_beside_movie_window(palette);
    ShowWindow(palette);
    draw_frame_stack_numbers();
}

void close_frame_stack_palette() {
    if (!palette) return;
    if (palette_object) {
        palette_object->methods.close(palette_object);
        delete palette_object;
        palette_object = nullptr;
    }
    // Has to come before the dialog is disposed, because the position is read from its port.
    frame_stacks().palette_position = frame_stack_palette_place();
    DisposeDialog(palette);
    palette = nullptr;
    palette_visible = 0;
    pressed_item = 0;
    // The disposed palette may have been the current port, so drawing is pointed at a window that
    // still exists.
    if (WindowPtr front = FrontWindow()) SetPort(front);
}

Point frame_stack_palette_place() {
    if (!palette) return frame_stacks().palette_position;
    // The content's top left corner in global coordinates, the same point MoveWindow takes when
    // the palette is opened again.
    Point corner{palette->portRect.top, palette->portRect.left};
    GrafPtr saved;
    GetPort(&saved);
    SetPort(palette);
    LocalToGlobal(&corner);
    SetPort(saved);
    return corner;
}

// Updates only the frame number text, without redrawing thumbnails and buttons as
// draw_frame_stack_numbers does.
void draw_current_frame_number() {
    if (frame_stack* s = frame_stacks().current) set_number(1, s->current + 1, true);
}

void draw_frame_stack_numbers() {
    frame_stack* s = frame_stacks().current;
    if (!s || !palette) return;
    const int32_t count = int32_t(s->header.frame_count);
    for (int k = 0; k < s->visible; ++k) {
        int32_t f = s->current - s->current_slot + k + 1;
        // Numbers here count from 1. The current frame may stand one past the last: with 3 frames
        // and current 3 in slot 1, that slot shows 4 although no such frame is counted yet, and
        // the total below reads 4 as well.
        bool exists = (f >= 1 && f <= count) || (k == s->current_slot && s->current == count);
        set_number(int16_t(10 + 3 * k), f, exists);
    }
    set_number(1, s->current + 1, true);
    set_number(2, s->current == count ? count + 1 : count, true);
    redraw_palette();
}
