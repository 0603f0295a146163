/*
 * Turns 16.16 values into thumb positions on a track and back, and draws and tracks the sliders
 * that show them. A press goes through track_dialog_slider to move_to, where the position sets the
 * value, or to step_box, where the value sets the position. Both then redraw a clipped strip
 * around the thumb, and the read-out. The sliders hang on one list, whose head is kept in a shared
 * state beside the read-out character width and the widest label. That label width decides the
 * left edge in dialog items, so labels are measured before sliders are laid out.
 */
#include "palette/dialog_slider.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "palette/runtime/palette_windows.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/draw/quickdraw.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"

namespace {

struct slider_state {
    dialog_slider* first = nullptr;
    int16_t digit_width = 7;
    int16_t label_width = 0;
};

slider_state& st() {
    static slider_state s;
    return s;
}

constexpr RGBColor kLightGrey{0xDDDD, 0xDDDD, 0xDDDD};
constexpr RGBColor kMidGrey{0x7777, 0x7777, 0x7777};
constexpr RGBColor kDarkBlue{0x3333, 0x3333, 0x6666};
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Gives pixels from the track's left end, rounded to the nearest by adding half of 65536 before
// the shift. With 0 to 100.0 on a 90 pixel track, 25.0 gives f = 16384, then 16384 x 90 + 32768 =
// 1507328, which shifts down to 23.
int16_t position_of(const dialog_slider* s, Fixed value) {
    if (s->range <= 0 || s->track_width <= 0) return 0;
    value = std::clamp(value, s->minimum, s->maximum);  // a bound value may lie outside
    Fixed f = FixDiv(value - s->minimum, s->range);
    int32_t pos = int32_t((int64_t(f) * s->track_width + 0x8000) >> 16);
    return int16_t(std::clamp<int32_t>(pos, 0, s->track_width));
}

Fixed value_of(const dialog_slider* s, int16_t position) {
    if (s->track_width <= 0) return s->minimum;
    Fixed v = s->minimum + FixMul(s->range, FixRatio(position, s->track_width));
    return std::clamp(v, s->minimum, s->maximum);
}

// The frame is the rectangle inset by 1 with its bottom raised by 2 more; the track leaves a
// square step box at each end.
void lay_out(dialog_slider* s, const Rect& rect) {
    Rect f = rect;
    InsetRect(&f, 1, 1);
    f.bottom = int16_t(f.bottom - 2);
    s->frame = f;
    // One more than the frame's height, since the boxes stop 1 pixel short of the track. A
    // rectangle with top 10, left 20, bottom 24 and right 140 gives a frame from 21 to 139, 10
    // high, so box is 11 and the track runs from 32 to 128, 96 wide.
    const int16_t box = int16_t(f.bottom - f.top + 1);
    s->track = Rect{f.top, int16_t(f.left + box), f.bottom, int16_t(f.right - box)};
    s->track_width = int16_t(std::max(0, s->track.right - s->track.left));
}

// A 7 by 7 square centred on the last filled pixel of the track and reaching 3 below it. Position
// 0 has no filled pixel and shares the place of position 1.
Rect thumb_rect(const dialog_slider* s) {
    int16_t x = s->position == 0 ? s->track.left : int16_t(s->track.left + s->position - 1);
    return Rect{int16_t(s->track.bottom - 4), int16_t(x - 3), int16_t(s->track.bottom + 3), int16_t(x + 4)};
}

Rect left_box(const dialog_slider* s) {
    Rect r = s->frame;
    r.right = int16_t(s->track.left - 1);
    return r;
}

Rect right_box(const dialog_slider* s) {
    Rect r = s->frame;
    r.left = int16_t(s->track.right + 1);
    return r;
}

// Draws in the current port, which the caller has to set, and leaves the foreground black. The
// arrow is three upright lines, 1, 3 and 5 pixels high, with the tip on the side it points to.
void draw_box(const Rect& box, bool pressed, bool pointing_left) {
    RGBForeColor(pressed ? &kMidGrey : &kLightGrey);
    PaintRect(&box);
    RGBForeColor(&kBlack);
    FrameRect(&box);
    int16_t cy = int16_t((box.top + box.bottom) / 2), cx = int16_t((box.left + box.right) / 2);
    for (int16_t i = 0; i < 3; ++i) {
        int16_t x = pointing_left ? int16_t(cx - 1 + i) : int16_t(cx + 1 - i);
        MoveTo(x, int16_t(cy - i));
        LineTo(x, int16_t(cy + i));
    }
}

// A slider on a palette gets the palette's backdrop back under it; a dialog's is erased.
void erase_under_slider(dialog_slider* s, const Rect& r) {
    auto* o = static_cast<palette_object*>(s->owner);
    if (s->palette && o && o->palette) {
        redraw_palette_background(o->palette, &r);
        SetPort(s->port);
    } else {
        EraseRect(&r);
    }
}

// Works from the stored position, thumb and covered flag without reading the bound value, so those
// have to be up to date first. Port, pen, colours, font and size are put back afterwards.
void draw_slider(dialog_slider* s) {
    if (!s->port) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(s->port);
    PenState pen;
    GetPenState(&pen);
    RGBColor fg, bg;
    GetForeColor(&fg);
    GetBackColor(&bg);
    PenNormal();
    // The thumb hangs below the frame: clear its strip first.
    Rect strip{s->frame.top, int16_t(s->frame.left - 4), int16_t(s->track.bottom + 4), int16_t(s->frame.right + 4)};
    erase_under_slider(s, strip);
    RGBForeColor(&kBlack);
    FrameRect(&s->frame);
    Rect bar = s->track;
    RGBForeColor(s->covered ? &kWhite : &kLightGrey);
    PaintRect(&bar);
    Rect filled = s->track;
    filled.right = int16_t(s->track.left + s->position);
    if (s->covered) {
        RGBForeColor(&kBlack);
        FillRect(&filled, &qd.gray);
    } else {
        RGBForeColor(&kMidGrey);
        PaintRect(&filled);
    }
    draw_box(left_box(s), false, true);
    draw_box(right_box(s), false, false);
    // The thumb: a small pointer, outlined in black, shaded in dark blue.
    const Rect& t = s->thumb;
    RGBForeColor(&kDarkBlue);
    // The rows are 1, 3, 5 and then four times 7 pixels wide, because half stops growing at 3.
    for (int16_t row = 0; row < 7; ++row) {
        int16_t half = std::min<int16_t>(row, 3);
        MoveTo(int16_t(t.left + 3 - half), int16_t(t.top + row));
        LineTo(int16_t(t.left + 3 + half), int16_t(t.top + row));
    }
    RGBForeColor(&kBlack);
    MoveTo(int16_t(t.left + 3), t.top);
    LineTo(t.left, int16_t(t.top + 3));
    LineTo(t.left, int16_t(t.bottom - 1));
    LineTo(int16_t(t.right - 1), int16_t(t.bottom - 1));
    LineTo(int16_t(t.right - 1), int16_t(t.top + 3));
    LineTo(int16_t(t.left + 3), t.top);
    if (s->has_label) {
        int16_t font = s->port->txFont, size = s->port->txSize;
        TextFont(slider_label_font);
        TextSize(slider_label_size);
        const int16_t left = int16_t(s->frame.left - 3 - StringWidth(s->label));
        if (!s->palette) {
            // Drawn again over itself its smoothed edges would darken.
            FontInfo fi;
            GetFontInfo(&fi);
            const Rect under{int16_t(s->frame.bottom + 1 - fi.ascent), left, int16_t(s->frame.bottom + 1 + fi.descent),
                             int16_t(s->frame.left - 3)};
            EraseRect(&under);
        }
        MoveTo(left, int16_t(s->frame.bottom + 1));
        DrawString(s->label);
        TextFont(font);
        TextSize(size);
    }
    RGBForeColor(&fg);
    RGBBackColor(&bg);
    SetPenState(&pen);
    SetPort(saved);
}

// Draws only when the bound value differs from last_shown. Code that needs the read-out drawn
// again sets last_shown to something else first, as new_dialog_slider does with the value less 1.
void draw_readout(dialog_slider* s) {
    if (!s->readout || !s->bound || *s->bound == s->last_shown || !s->port) return;
    s->last_shown = *s->bound;
    unsigned char text[256]{};
    s->readout(*s->bound, text);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(s->port);
    int16_t font = s->port->txFont, size = s->port->txSize;
    TextFont(4);
    TextSize(9);
    // readout_width still counts the characters drawn last time, so a long old text is cleared
    // under a shorter new one. With 4 characters of 7 pixels the area runs from 3 to 3 + 28 + 5 =
    // 36 pixels right of the frame.
    Rect area{int16_t(s->frame.top - 3), int16_t(s->frame.right + 3), int16_t(s->frame.bottom + 3),
              int16_t(s->frame.right + 3 + s->readout_width * st().digit_width + 5)};
    erase_under_slider(s, area);
    SetPort(s->port);
    MoveTo(int16_t(s->frame.right + 5), int16_t(s->frame.bottom + 1));
    DrawString(text);
    s->readout_width = text[0];
    TextFont(font);
    TextSize(size);
    SetPort(saved);
}

// Only the strip between the old and the new thumb is drawn again: from 3 pixels left of the
// leftmost to 4 right of the rightmost, from the track's top to 3 below its bottom.
void draw_thumb_strip(dialog_slider* s, const Rect& old_thumb) {
    const Rect strip{s->track.top, int16_t(std::min(old_thumb.left, s->thumb.left) - 3),
                     int16_t(s->track.bottom + 3), int16_t(std::max(old_thumb.right, s->thumb.right) + 4)};
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(s->port);
    RgnHandle clip = NewRgn();
    if (clip) GetClip(clip);
    ClipRect(&strip);
    draw_slider(s);
    SetPort(s->port);
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    SetPort(saved);
}

// The thumb moved to a position: stored, the value follows, redrawn.
void move_to(dialog_slider* s, int16_t position, bool call_change) {
    position = int16_t(std::clamp<int32_t>(position, 0, s->track_width));
    // Holding the mouse still calls this over and over; leaving here spares the redraw and keeps
    // the change procedure from being called without a change.
    if (position == s->position) return;
    const Rect old_thumb = s->thumb;
    s->position = position;
    s->thumb = thumb_rect(s);
    // The value moves in whole pixels: on a 96 pixel track over 0 to 100.0 one pixel is about
    // 1.04. place_dialog_slider keeps the exact value instead.
    if (s->bound) *s->bound = value_of(s, position);
    draw_thumb_strip(s, old_thumb);
    draw_readout(s);
    if (call_change && s->change) s->change();
}

int16_t mouse_x(const dialog_slider* s) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, and the track is in the slider's.
    SetPort(s->port);
    Point p{};
    GetMouse(&p);
    SetPort(saved);
    return p.h;
}

// Steps at once, again after 30 ticks of holding, about half a second, then every 5 ticks while
// the mouse stays in the box. Outside it the box is drawn unpressed and the stepping pauses until
// the mouse comes back.
void step_box(dialog_slider* s, const Rect& box, int64_t delta, bool pointing_left) {
    auto step_once = [&] {
        // Added in 64 bits, so a step past the 32-bit range is cut off instead of wrapping round;
        // set_dialog_slider_value then limits it to the slider's own bounds.
        int64_t base = s->bound ? *s->bound : value_of(s, s->position);
        set_dialog_slider_value(s, Fixed(std::clamp<int64_t>(base + delta, INT32_MIN, INT32_MAX)));
        if (s->change) s->change();
    };
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(s->port);
    draw_box(box, true, pointing_left);
    step_once();
    uint32_t next = TickCount() + 30;
    while (WaitMouseUp()) {
        Point p{};
        GetMouse(&p);
        bool inside = PtInRect(p, &box);
        draw_box(box, inside, pointing_left);
        if (inside && TickCount() >= next) {
            step_once();
            next = TickCount() + 5;
        }
        uint32_t t;
        Delay(1, &t);
    }
    draw_box(box, false, pointing_left);
    SetPort(saved);
}

}  // namespace

dialog_slider* dialog_slider_list() { return st().first; }

// The memory comes from NewPtrClear, so it has to be released by dispose_dialog_slider and not by
// delete. The bound variable stays the caller's and must outlive the slider, since drawing and
// dragging go through the pointer.
dialog_slider* new_dialog_slider(const Rect* rect, Fixed minimum, Fixed maximum, Fixed* bound, GrafPtr port,
                                 slider_change_proc change, const char* label, slider_readout_proc readout,
                                 Fixed step) {
    if (!rect) return nullptr;
    Ptr mem = NewPtrClear(sizeof(dialog_slider));
    if (!mem) return nullptr;
    auto* s = new (mem) dialog_slider{};
    lay_out(s, *rect);
    s->minimum = minimum;
    s->maximum = maximum;
    s->range = maximum - minimum;
    s->bound = bound;
    s->port = port;
    s->change = change;
    s->readout = readout;
    s->step = step;
    if (label) {
        size_t n = std::min<size_t>(std::strlen(label), 15);
        s->label[0] = uint8_t(n);
        std::memcpy(s->label + 1, label, n);
        s->has_label = 1;
    }
    s->readout_width = 4;
    s->last_shown = bound ? *bound - 1 : 0;
    // Linked at the end of the list.
    if (!st().first) {
        st().first = s;
    } else {
        dialog_slider* last = st().first;
        while (last->next) last = last->next;
        last->next = s;
        s->previous = last;
    }
    if (port) {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(port);
        int16_t font = port->txFont, size = port->txSize;
        TextFont(4);
        TextSize(9);
        st().digit_width = CharWidth('M');
        TextFont(font);
        TextSize(size);
        SetPort(saved);
    }
    s->thumb = thumb_rect(s);
    // Comes before the first drawing, which picks its colours by the covered flag. The palette
    // flag and the owner are still unset here, so that drawing erases the way a dialog's slider
    // does.
    mark_covered_sliders();
    if (bound) update_dialog_slider(s);
    return s;
}

void dispose_dialog_slider(dialog_slider* s) {
    if (!s) return;
    if (s->previous) s->previous->next = s->next;
    else if (st().first == s) st().first = s->next;
    if (s->next) s->next->previous = s->previous;
    s->~dialog_slider();
    DisposePtr(reinterpret_cast<Ptr>(s));
}

// The thumb is tested apart because it hangs 3 pixels below the frame.
bool dialog_slider_hit(Point where, const dialog_slider* s) {
    return s && (PtInRect(where, &s->frame) || PtInRect(where, &s->thumb));
}

void track_dialog_slider(dialog_slider* s, Point where) {
    if (!s || !s->port) return;
    if (PtInRect(where, &s->thumb) || (where.h >= s->track.left - 1 && where.h <= s->track.right)) {
        InitCursor();
        int16_t grab = 0;
        if (PtInRect(where, &s->thumb)) {
            // Keeps the thumb from jumping when it is picked up. With the track at 32, position 40
            // and a press at 73, grab is -1; dragging to 83 gives 83 - 1 - 32 = 50, ten further,
            // like the mouse.
            grab = int16_t(s->position - where.h + s->track.left);
        } else {
            move_to(s, int16_t(where.h - s->track.left), true);
        }
        while (WaitMouseUp()) {
            move_to(s, int16_t(mouse_x(s) + grab - s->track.left), true);
            uint32_t t;
            Delay(1, &t);
        }
        move_to(s, int16_t(mouse_x(s) + grab - s->track.left), true);
        return;
    }
    if (where.h < s->track.left - 1) {
        step_box(s, left_box(s), -int64_t(s->step), true);
    } else if (where.h > s->track.right) {
        step_box(s, right_box(s), s->step, false);
    }
}

// Stores the value as given within the bounds, not rounded to a pixel. last_shown is left alone,
// so the next draw_readout notices the difference.
void place_dialog_slider(dialog_slider* s, Fixed value) {
    if (!s) return;
    value = std::clamp(value, s->minimum, s->maximum);
    s->position = position_of(s, value);
    s->thumb = thumb_rect(s);
    if (s->bound) *s->bound = value;
}

void set_dialog_slider_value(dialog_slider* s, Fixed value) {
    if (!s) return;
    const Rect old_thumb = s->thumb;
    place_dialog_slider(s, value);
    draw_thumb_strip(s, old_thumb);
    draw_readout(s);
}

// For a value the program has changed by itself: the position follows the bound variable, which is
// not written even when it lies outside the bounds.
void update_dialog_slider(dialog_slider* s) {
    if (!s) return;
    if (s->bound) s->position = position_of(s, *s->bound);
    s->thumb = thumb_rect(s);
    draw_slider(s);
    draw_readout(s);
}

int16_t& slider_label_width() { return st().label_width; }

Rect slider_rect_in_item(const Rect& item, int16_t readout_characters) {
    // The label ends 3 pixels left of the frame, which lies 1 inside the rectangle; the
    // read-out is cleared from 3 right of the frame over its characters and 5 more. Both sit
    // on the frame's bottom + 1, 2 above the rectangle's: one row more keeps the descenders in.
    const int16_t label = slider_label_width() > 0 ? int16_t(slider_label_width() + 4) : 0;
    // With a label width of 40, 5 characters of 7 pixels and an item from 10 to 210, 44 pixels go
    // on either side and the slider runs from 54 to 166.
    const int16_t readout = readout_characters > 0 ? int16_t(9 + readout_characters * readout_digit_width()) : 0;
    Rect r = item;
    r.bottom = int16_t(std::max<int32_t>(item.bottom - 1, item.top));
    r.left = int16_t(std::min<int32_t>(item.left + label, item.right));
    r.right = int16_t(std::max<int32_t>(item.right - readout, r.left));
    return r;
}

int16_t readout_digit_width() {
    static const unsigned char m[] = "\x01M";
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port) return st().digit_width;
    const int16_t font = port->txFont, size = port->txSize;
    const int16_t width = dialog_string_width(m, 4, 9);
    TextFont(font);
    TextSize(size);
    return width;
}

dialog_slider* new_item_slider(GrafPtr d, const Rect& item, const char* label, Fixed minimum, Fixed maximum,
                               Fixed* bound, slider_change_proc change, slider_readout_proc readout, Fixed step,
                               int16_t readout_characters) {
    // Has to come before the layout, which reads the width. A wider label measured later moves
    // only the sliders made after it, so sliders meant to line up need their labels measured
    // beforehand.
    measure_slider_text(label);
    const Rect bar = slider_rect_in_item(item, readout ? readout_characters : 0);
    return new_dialog_slider(&bar, minimum, maximum, bound, d, change, label, readout, step);
}

dialog_slider* new_item_slider(GrafPtr d, const Rect& item, int16_t list, int16_t label, Fixed minimum,
                               Fixed maximum, Fixed* bound, slider_change_proc change, slider_readout_proc readout,
                               Fixed step, int16_t readout_characters) {
    Str255 text{};
    if (label > 0) GetIndString(text, list, label);
    char name[256];
    std::memcpy(name, text + 1, text[0]);
    name[text[0]] = 0;
    return new_item_slider(d, item, text[0] ? name : nullptr, minimum, maximum, bound, change, readout, step,
                           readout_characters);
}

void place_dialog_slider_rect(dialog_slider* s, const Rect* rect) {
    if (!s || !rect) return;
    // Read before lay_out, since without a bound variable the value comes from the position on the
    // old track width.
    const Fixed value = s->bound ? *s->bound : value_of(s, s->position);
    lay_out(s, *rect);
    s->position = position_of(s, value);
    s->thumb = thumb_rect(s);
    s->last_shown = value - 1;  // the read-out is drawn again where it now stands
}

int16_t dialog_string_width(ConstStr255Param text, int16_t font, int16_t size) {
    TextFont(font);
    TextSize(size);
    const int16_t width = text ? StringWidth(text) : 0;
    TextFont(0);
    TextSize(12);
    return width;
}

void measure_slider_text(const char* label) {
    if (!label || !*label) return;
    Str255 text{};
    c_to_pstring(label, text);
    slider_label_width() = std::max(slider_label_width(), dialog_string_width(text, slider_label_font, slider_label_size));
}

void measure_slider_label(int16_t list, int16_t item, int16_t font, int16_t size) {
    Str255 label;
    GetIndString(label, list, item);
    slider_label_width() = std::max(slider_label_width(), dialog_string_width(label, font, size));
}

void mark_covered_sliders() {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    for (dialog_slider* s = st().first; s; s = s->next) {
        const uint8_t was = s->covered;
        s->covered = 0;
        if (!s->port) continue;
        SetPort(s->port);
        // Points are given as vertical, then horizontal. LocalToGlobal works from the current
        // port, hence the SetPort above.
        Point corners[2] = {{s->track.top, s->track.left}, {s->track.bottom, s->track.right}};
        for (Point& c : corners) LocalToGlobal(&c);
        const Rect global{corners[0].v, corners[0].h, corners[1].v, corners[1].h};
        // A palette's slider is covered only by windows in front of its own palette.
        const WindowPeek own = peek(reinterpret_cast<WindowPtr>(s->port));
        // Goes from front to back. For a palette's slider the walk ends at its own window; for a
        // dialog's it runs through the whole list, so a floating window counts wherever it stands
        // in the order.
        for (WindowPeek w = peek(FrontWindow()); w && !(s->palette && w == own); w = w->nextWindow) {
            if (w == own) continue;
            if (!w->visible || (w->procID != floatProc && w->procID != floatZoomProc) || !w->strucRgn) continue;
            Rect meet;
            if (SectRect(&global, &(*w->strucRgn)->rgnBBox, &meet)) s->covered = 1;
        }
        // A palette draws its slider again at its next update.
        if (s->palette && s->covered != was) InvalRect(&s->frame);
    }
    SetPort(saved);
}

void reset_dialog_sliders() {
    while (st().first) dispose_dialog_slider(st().first);
}
