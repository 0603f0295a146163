/*
 * Draws palette objects according to their kind and follows the mouse when one is clicked;
 * install_kind_handlers enters these routines in the binding tables under the kind's number.
 * Drawing goes by pass: passes 1 and 2 put shadows, fills and pictures into a destination picture
 * whose origin is the update rectangle's top-left, while pass 3 draws with QuickDraw in palette
 * coordinates. Click routines keep control while the mouse button is down, change the object,
 * redraw it and then call the procedure bound to the object's or its group's instance. The drawing
 * routines share one set of looks, and the last radio press is remembered so that the next can
 * count as a double click.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/palette_kinds.h"

#include <algorithm>
#include <cstring>

#include "palette/dialog_slider.h"
#include "palette/model/interface_resources.h"
#include "palette/palette_table.h"
#include "palette/runtime/icon_cache.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "palette/runtime/soft_shading.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_resources.h"
#include "platform/controls/controls.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/preferences.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/palette_layout.h"

namespace {

// Amounts, opacities and colours used by the drawing routines. look() hands it out by reference,
// so a change shows when an object is next redrawn.
palette_look looks;

// Release time and press position of the last tracked radio button. While `any` is false no press
// can count as a double click, whatever the other fields hold.
struct click_memory {
    uint32_t when = 0;
    Point where{-1000, -1000};
    bool any = false;
} last_click;

// The part of `r` (palette coordinates) inside the update rectangle, in the picture's
// coordinates (origin the update's top-left); false when they do not meet.
bool dest_rect(const Rect& r, const Rect* update, Rect* dest, Rect* source) {
    // The overlap is still in palette coordinates and is then shifted twice. With r {10,20,42,52}
    // and update {30,0,100,40} (top, left, bottom, right) it is {30,20,42,40}, which gives dest
    // {0,20,12,40} and source {20,0,32,20}.
    Rect s{std::max(r.top, update->top), std::max(r.left, update->left), std::min(r.bottom, update->bottom),
           std::min(r.right, update->right)};
    // Bottom and right are exclusive, so rectangles that merely touch do not meet. The outputs are
    // left unset then, and callers must test the result first.
    if (s.top >= s.bottom || s.left >= s.right) return false;
    *dest = s;
    OffsetRect(dest, int16_t(-update->left), int16_t(-update->top));
    *source = s;
    OffsetRect(source, int16_t(-r.left), int16_t(-r.top));
    return true;
}

// Shifts without clipping. The soft-shading routines need the object's whole rectangle to place
// their edges, and take the limit separately from clip_of.
Rect local(const Rect& r, const Rect* update) {
    Rect l = r;
    OffsetRect(&l, int16_t(-update->left), int16_t(-update->top));
    return l;
}

// The update area moved to origin 0,0, which is the destination picture's coordinate system.
Rect clip_of(const Rect* update) { return Rect{0, 0, int16_t(update->bottom - update->top), int16_t(update->right - update->left)}; }

// A picture may have been purged from memory, so it is brought back before its bounds or pixels
// are read. False for a null handle or a failed load.
bool picture_ready(Handle h) { return h && load_purged_handle(h); }

// The source rectangle must lie wholly within the picture's bounds, so that the pixel routines are
// not asked for pixels the picture does not have.
bool picture_fits(Handle h, const Rect& source) {
    Rect b;
    quick_pic_bounds(h, &b);
    return source.top >= b.top && source.left >= b.left && source.bottom <= b.bottom && source.right <= b.right;
}

// How put_picture combines picture and destination. The opacity argument matters to blend and
// composite_opacity and is ignored by the other two.
enum class paint { copy, composite, blend, composite_opacity };

// Puts the object's picture (origin its top-left) over its rectangle; white without one.
void put_picture(Handle picture, const Rect& r, Handle dest, const Rect* update, paint how, uint16_t opacity = 0) {
    Rect d, s;
    if (!dest_rect(r, update, &d, &s)) return;
    // A missing picture paints white, but one that cannot be loaded leaves the destination as it
    // was. Callers with an optional picture must therefore test the handle themselves.
    if (!picture) {
        quick_pic_fill_rect(dest, &d, 0xFFFFFF);
        return;
    }
    if (!picture_ready(picture)) return;
    if (!picture_fits(picture, s)) {
        // A picture smaller than its rectangle (a 30-pixel drawer icon on a 32-pixel button)
        // stands in its middle.
        Rect b;
        quick_pic_bounds(picture, &b);
        // Half the spare room goes on either side: a 30-pixel picture on a 32-pixel button gives
        // 1, so it covers pixels 1 to 30 of the button.
        const int16_t dh = int16_t(((r.right - r.left) - (b.right - b.left)) / 2);
        const int16_t dv = int16_t(((r.bottom - r.top) - (b.bottom - b.top)) / 2);
        // A picture larger than the rectangle in one direction but too small in the other cannot
        // be centred, and nothing is drawn.
        if (dh < 0 || dv < 0) return;
        const Rect inner{int16_t(r.top + dv), int16_t(r.left + dh), int16_t(r.top + dv + (b.bottom - b.top)),
                         int16_t(r.left + dh + (b.right - b.left))};
        // The source must now be measured from the centred rectangle, so both rectangles are
        // worked out again. An update that meets just the margin draws nothing.
        if (!dest_rect(inner, update, &d, &s) || !picture_fits(picture, s)) return;
    }
    switch (how) {
        case paint::copy: quick_pic_copy_rect(picture, &s, dest, &d); break;
        case paint::composite: quick_pic_composite_rect(picture, &s, dest, &d); break;
        case paint::blend: quick_pic_blend_rect(picture, &s, dest, &d, opacity); break;
        case paint::composite_opacity: quick_pic_composite_rect_opacity(picture, &s, dest, &d, opacity); break;
    }
}

// The amount is 16.16 fixed point, with 0x10000 as the whole.
void tint(Handle dest, const Rect& r, const Rect* update, uint32_t colour, Fixed amount) {
    Rect d, s;
    if (dest_rect(r, update, &d, &s)) quick_pic_tint_rect(dest, &d, colour, amount);
}

// Goes by the shifted rectangle and a clip instead of dest_rect, because a shadow falls outside
// its object and may reach an update that misses the object itself.
void drop_shadow(const palette_object* o, Handle dest, const Rect* update) {
    const interface_settings& st = interface_resources().settings;
    const Rect r = local(o->rect, update), clip = clip_of(update);
    render_soft_rect(&r, st.shadow_dh, st.shadow_dv, st.shadow_width, looks.shadow_amount, dest, &clip, false);
}

// Takes the same path as drop_shadow, but with the emphasis offsets and width and the relief
// amount.
void relief(const palette_object* o, Handle dest, const Rect* update) {
    const interface_settings& st = interface_resources().settings;
    const Rect r = local(o->rect, update), clip = clip_of(update);
    render_soft_relief(&r, st.emphasis_dh, st.emphasis_dv, st.emphasis_width, looks.relief_amount, dest, &clip);
}

// Shades the inner edges and then darkens the whole rectangle. It works on what is already in the
// destination, so it must follow the object's picture.
void pressed_look(const palette_object* o, Handle dest, const Rect* update) {
    const interface_settings& st = interface_resources().settings;
    const Rect r = local(o->rect, update), clip = clip_of(update);
    render_soft_inner_edges(&r, st.shadow_width, looks.shadow_amount, dest, &clip, false);
    tint(dest, o->rect, update, 0x000000, looks.pressed_amount);
}

// Four bars of width w in the colour around the outside of the rectangle.
void square(const Rect& r, int16_t w, uint32_t colour, Handle dest, const Rect* update) {
    // The top and bottom bars take the corners and the side bars run between them. With w 2 around
    // {10,10,20,20} the top bar is {8,8,10,22} and the left one {10,8,20,10}. The frame lies
    // outside r, so redrawing r alone would not cover it.
    const Rect bars[4] = {
        {int16_t(r.top - w), int16_t(r.left - w), r.top, int16_t(r.right + w)},
        {r.bottom, int16_t(r.left - w), int16_t(r.bottom + w), int16_t(r.right + w)},
        {r.top, int16_t(r.left - w), r.bottom, r.left},
        {r.top, r.right, r.bottom, int16_t(r.right + w)},
    };
    for (const Rect& b : bars) {
        Rect d, s;
        if (dest_rect(b, update, &d, &s)) quick_pic_fill_rect(dest, &d, colour);
    }
}

void fill(Handle dest, const Rect& r, const Rect* update, uint32_t colour) {
    Rect d, s;
    if (dest_rect(r, update, &d, &s)) quick_pic_fill_rect(dest, &d, colour);
}

void line_tint(Handle dest, int16_t top, int16_t left, int16_t bottom, int16_t right, const Rect* update, bool light,
               Fixed amount) {
    // On a very small object the bevel arithmetic can give ends that cross, and such a line is
    // dropped.
    if (top >= bottom || left >= right) return;
    tint(dest, Rect{top, left, bottom, right}, update, light ? 0xFFFFFF : 0x000000, amount);
}

// Pass 1 or 2 for objects drawn in the under-layer when flagged.
int main_pass(const palette_object* o) { return (o->flags & object_under_layer) ? 1 : 2; }

void draw_masked(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != main_pass(o)) return;
    // The backdrop pattern is tiled into the object's own picture, at the object's palette
    // position, before that picture is composited. The stored picture is therefore changed by
    // drawing.
    if ((o->flags & object_tile_pattern) && backdrop(0).picture && picture_ready(o->pictures[0])) {
        if (backdrop(0).eight_bit)
            quick_pic_tile_gray(o->pictures[0], o->rect.left, o->rect.top, backdrop(0).picture);
        else
            quick_pic_tile(o->pictures[0], o->rect.left, o->rect.top, backdrop(0).picture);
    }
    put_picture(o->pictures[0], o->rect, dest, update, paint::composite);
    // The handle is tested here and for the overlay below because put_picture would paint a white
    // rectangle for a null one.
    if ((o->flags & object_indicator) && o->pictures[1]) put_picture(o->pictures[1], o->rect3, dest, update, paint::composite);
    if (o->pictures[2]) put_picture(o->pictures[2], o->emphasis_rect, dest, update, paint::composite_opacity, looks.overlay_opacity);
}

void draw_radio(palette_object* o, Handle dest, const Rect* update, int pass) {
    // Bit 0x80 leaves the button undrawn in both passes. Bit 1, tested below, draws it dimmed and
    // also makes radio_button_click refuse it.
    if (o->in_use & 0x80) return;
    if (pass == 1) {
        // Shadow and relief go into the earlier pass so that the button's face, drawn in pass 2,
        // lies over them.
        if (o->raised) drop_shadow(o, dest, update);
        if (o->flags & object_relief) relief(o, dest, update);
        return;
    }
    if (pass != 2) return;
    if (o->in_use & 1)
        put_picture(o->pictures[0], o->rect, dest, update, paint::blend, looks.dimmed_opacity);
    else
        put_picture(o->pictures[0], o->rect, dest, update, paint::copy);
    if (o->pressed) pressed_look(o, dest, update);
    // The low byte of the inset is the frame's width. The same word is tested for group flags
    // elsewhere, so it has to be masked.
    if (o->highlighted && o->group)
        square(o->rect, int16_t(o->group->inset & 0xFF), interface_resources().settings.highlight_colour, dest, update);
    if (o->flags & object_lock_mark) {
        // The lock mark is a 2 by 2 green square, two pixels below the button and centred: with
        // left 10 and right 42 the middle is 26 and the mark covers columns 25 and 26.
        const int16_t mid = int16_t((o->rect.left + o->rect.right) / 2);
        fill(dest, Rect{int16_t(o->rect.bottom + 2), int16_t(mid - 1), int16_t(o->rect.bottom + 4), int16_t(mid + 1)}, update, 0x00FF00);
    }
}

void draw_eight_bit(palette_object* o, Handle dest, const Rect* update, int pass) {
    // The picture is used as a shading mask at full strength in the under-layer. Unlike
    // put_picture, this neither centres a smaller picture nor paints white for a missing one.
    if (pass != 1 || !picture_ready(o->pictures[0])) return;
    Rect d, s;
    if (dest_rect(o->rect, update, &d, &s) && picture_fits(o->pictures[0], s))
        quick_pic_shade_rect(o->pictures[0], &s, dest, &d, 0xFFFF);
}

void draw_grooves(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != 2) return;
    const Rect& r = o->rect;
    // Kind 4 is a vertical groove and the other kind a horizontal one: a darkened line with a
    // lightened line beside it. 0x9800 is about 0.59 of the full amount.
    if (o->kind == 4) {
        line_tint(dest, r.top, r.left, r.bottom, int16_t(r.left + 1), update, false, 0x9800);
        line_tint(dest, r.top, int16_t(r.left + 1), r.bottom, int16_t(r.left + 2), update, true, 0x9800);
    } else {
        line_tint(dest, r.top, r.left, int16_t(r.top + 1), r.right, update, false, 0x9800);
        line_tint(dest, int16_t(r.top + 1), r.left, int16_t(r.top + 2), r.right, update, true, 0x9800);
    }
}

void draw_two_state(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass == 1) {
        if (o->raised) drop_shadow(o, dest, update);
        if (o->flags & object_relief) relief(o, dest, update);
        return;
    }
    if (pass != 2) return;
    // Pictures 0 and 1 are the off and on faces, and pictures 2 and 3 the overlays that go with
    // them.
    Handle pic = o->on ? o->pictures[1] : o->pictures[0];
    if ((o->flags & object_tile_pattern) && backdrop(0).picture && picture_ready(pic)) {
        if (backdrop(0).eight_bit)
            quick_pic_tile_gray(pic, o->rect.left, o->rect.top, backdrop(0).picture);
        else
            quick_pic_tile(pic, o->rect.left, o->rect.top, backdrop(0).picture);
        // The tint is written into the stored face, so it belongs to the branch that has just
        // tiled it. Tinting without fresh tiling would grow stronger with each redraw.
        if (o->flags & object_tint) {
            Rect all;
            quick_pic_bounds(pic, &all);
            quick_pic_tint_rect(pic, &all, looks.tint_colour, looks.tint_amount);
        }
    }
    if (o->dimmed)
        put_picture(pic, o->rect, dest, update, paint::blend, looks.dimmed_opacity);
    else
        put_picture(pic, o->rect, dest, update, paint::copy);
    // The overlay is composited at full strength even on a dimmed button, and before the pressed
    // look so that it darkens together with the face.
    Handle overlay = o->on ? o->pictures[3] : o->pictures[2];
    if (overlay) put_picture(overlay, o->rect, dest, update, paint::composite);
    if (o->pressed) pressed_look(o, dest, update);
    // An on-overlay takes the place of the frame. click_two_state follows the same rule and leaves
    // `highlighted` alone when picture 3 exists.
    if (o->highlighted && !o->pictures[3]) square(o->rect, o->frame_width, looks.two_state_frame, dest, update);
}

void draw_rect_program(palette_object* o, Handle dest, const Rect* update, int pass) {
    // Pattern-backed objects are drawn entirely in pass 1 and the others in pass 2. Both ways fill
    // the object's own picture first and then share the copy at the end.
    const bool patterned = (o->flags & object_pattern_backed) != 0;
    if (pass == 1) {
        if (o->raised) drop_shadow(o, dest, update);
        if (o->flags & object_relief) relief(o, dest, update);
        if (!patterned) return;
        backdrop_pattern& b = backdrop(7);
        if (!b.picture || !o->pictures[0]) {
            fill(dest, o->rect, update, 0xFFFFFF);
            return;
        }
        if (b.eight_bit)
            quick_pic_tile_gray(o->pictures[0], o->rect.left, o->rect.top, b.picture);
        else
            quick_pic_tile(o->pictures[0], o->rect.left, o->rect.top, b.picture);
    } else if (pass == 2 && !patterned) {
        // The bound procedure draws the whole picture at its own bounds, however small the update
        // is; the copy below takes just the part that is needed. Without a procedure or a picture
        // the rectangle turns white.
        pixels_draw_proc draw = table_entry(binding_tables().rect_program_draw, o->instance);
        if (!draw || !o->pictures[0]) {
            fill(dest, o->rect, update, 0xFFFFFF);
            return;
        }
        Rect all;
        quick_pic_bounds(o->pictures[0], &all);
        draw(o->pictures[0], &all);
    } else {
        return;
    }
    if (o->dimmed)
        put_picture(o->pictures[0], o->rect, dest, update, paint::blend, looks.dimmed_opacity);
    else
        put_picture(o->pictures[0], o->rect, dest, update, paint::copy);
}

void draw_slider(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass == 1) {
        if (!o->slider) return;
        const interface_settings& st = interface_resources().settings;
        // The relief goes round the slider's track, not round the object's whole rectangle.
        const Rect r = local(o->slider->track, update), clip = clip_of(update);
        render_soft_relief(&r, st.emphasis_dh, st.emphasis_dv, st.emphasis_width, looks.relief_amount, dest, &clip);
    } else if (pass == 3 && o->slider) {
        Rect meet;
        if (SectRect(&o->extent, update, &meet)) {
            // The palette's band was drawn afresh under the read-out: it is drawn again too.
            if (o->slider->bound) o->slider->last_shown = *o->slider->bound - 1;
            update_dialog_slider(o->slider);
        }
    }
}

void draw_popup(palette_object* o, Handle, const Rect* update, int pass) {
    if (pass != 3) return;
    // A pop-up whose box text comes from its own formatter (the font pop-up) draws it here.
    if (!table_entry(binding_tables().popup_text, o->instance)) {
        draw_palette_popup(o, update);
        return;
    }
    Rect meet;
    if (!SectRect(&o->rect, update, &meet)) return;
    Rect box = o->rect;
    // One pixel at the bottom and right is kept for the shadow line. For a rectangle 100 wide and
    // 20 high at 0,0 the box is 99 by 19, and the line runs along y 19 from x 1 to 99 and up to y
    // 1.
    box.bottom = int16_t(box.bottom - 1);
    box.right = int16_t(box.right - 1);
    TextFont(0);
    TextSize(12);
    EraseRect(&box);
    PenNormal();
    FrameRect(&box);
    MoveTo(int16_t(box.left + 1), box.bottom);
    LineTo(box.right, box.bottom);
    LineTo(box.right, int16_t(box.top + 1));
    if (text_format_proc text = table_entry(binding_tables().popup_text, o->instance)) {
        // Cleared first, so a formatter that writes nothing leaves an empty Pascal string.
        unsigned char label[256] = {0};
        text(label);
        // The text starts 4 pixels in, so taking 6 from the width leaves 2 free on the right.
        truncate_pstr_with_ellipsis(label, int16_t(box.right - box.left - 6));
        MoveTo(int16_t(box.left + 4), int16_t(box.bottom - 4));
        DrawString(label);
    }
}

void draw_bevel(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != 2) return;
    const int16_t T = o->rect.top, L = o->rect.left, B = o->rect.bottom, R = o->rect.right;
    const Fixed half = looks.bevel_amount / 2, full = looks.bevel_amount;
    // row and col draw lines one pixel thick. The outer two rings are dark at the top and left and
    // light at the bottom and right, and the inner two the reverse. The first and last rings use
    // half strength.
    auto row = [&](int16_t y, int16_t a, int16_t b, bool light, Fixed amt) { line_tint(dest, y, a, int16_t(y + 1), b, update, light, amt); };
    auto col = [&](int16_t x, int16_t a, int16_t b, bool light, Fixed amt) { line_tint(dest, a, x, b, int16_t(x + 1), update, light, amt); };
    // In the outer two rings the top and left lines turn light shortly before their far corner.
    // The ranges meet without overlapping, because a tint adds to what is there and a shared pixel
    // would be tinted twice.
    row(T, L, int16_t(R - 4), false, half);
    row(T, int16_t(R - 4), R, true, half);
    col(L, int16_t(T + 1), int16_t(B - 4), false, half);
    col(L, int16_t(B - 4), int16_t(B - 1), true, half);
    row(int16_t(B - 1), L, R, true, half);
    col(int16_t(R - 1), int16_t(T + 1), int16_t(B - 1), true, half);
    row(int16_t(T + 1), int16_t(L + 1), int16_t(R - 3), false, full);
    row(int16_t(T + 1), int16_t(R - 3), int16_t(R - 1), true, full);
    col(int16_t(L + 1), int16_t(T + 2), int16_t(B - 3), false, full);
    col(int16_t(L + 1), int16_t(B - 3), int16_t(B - 2), true, full);
    row(int16_t(B - 2), int16_t(L + 1), int16_t(R - 1), true, full);
    col(int16_t(R - 2), int16_t(T + 2), int16_t(B - 2), true, full);
    row(int16_t(T + 2), int16_t(L + 2), int16_t(R - 3), true, full);
    col(int16_t(L + 2), int16_t(T + 3), int16_t(B - 3), true, full);
    row(int16_t(B - 3), int16_t(L + 2), int16_t(R - 2), false, full);
    col(int16_t(R - 3), int16_t(T + 2), int16_t(B - 3), false, full);
    row(int16_t(T + 3), int16_t(L + 3), int16_t(R - 4), true, half);
    col(int16_t(L + 3), int16_t(T + 4), int16_t(B - 4), true, half);
    row(int16_t(B - 4), int16_t(L + 3), int16_t(R - 3), false, half);
    col(int16_t(R - 4), int16_t(T + 3), int16_t(B - 4), false, half);
}

void draw_text(palette_object* o, Handle, const Rect* update, int pass) {
    if (pass != 3) return;
    Rect meet;
    // The text may be wider than its rectangle, so either the extent or the rectangle meeting the
    // update is enough to draw it.
    if (!SectRect(&o->extent, update, &meet) && !SectRect(&o->rect, update, &meet)) return;
    TextFont(o->alternate_font ? 4 : 3);
    TextSize(9);
    // srcOr draws the letters alone and leaves the palette's background between them.
    TextMode(srcOr);
    const RGBColor black{0, 0, 0};
    const uint32_t c = o->colour;
    // Multiplying by 0x101 repeats the byte to fill QuickDraw's 16-bit component: 0x80 becomes
    // 0x8080 and 0xFF becomes 0xFFFF.
    const RGBColor own{uint16_t(((c >> 16) & 0xFF) * 0x101), uint16_t(((c >> 8) & 0xFF) * 0x101), uint16_t((c & 0xFF) * 0x101)};
    RGBForeColor((o->flags & object_marked) ? &own : &black);
    const int16_t h = int16_t(o->rect.bottom - o->rect.top);
    // The baseline lies 8 pixels below the top for rectangles 8 or 10 high, and 7 for other
    // heights.
    MoveTo(o->rect.left, int16_t(o->rect.top + (h == 8 || h == 10 ? 8 : 7)));
    DrawString(o->label);
    // The port is shared with whatever is drawn next, so colour, mode, font and size go back to
    // black, srcCopy, font 0 and 12 points.
    RGBForeColor(&black);
    TextMode(srcCopy);
    TextFont(0);
    TextSize(12);
}

void draw_push_button(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass == 1) {
        // Picture 1 is the shadow's mask, placed at rect3. A button that is held down or dimmed
        // casts no shadow.
        if (!o->up || o->dimmed || !picture_ready(o->pictures[1])) return;
        Rect d, s;
        // The amount is limited before it is cut to 16 bits, since 0x10000, the full amount, would
        // otherwise become 0 and the shadow would vanish.
        if (dest_rect(o->rect3, update, &d, &s) && picture_fits(o->pictures[1], s))
            quick_pic_shade_rect(o->pictures[1], &s, dest, &d, uint16_t(looks.shadow_amount >= 0x10000 ? 0xFFFF : looks.shadow_amount));
    } else if (pass == 2) {
        if (o->dimmed)
            put_picture(o->pictures[0], o->rect, dest, update, paint::composite_opacity, looks.dimmed_opacity);
        else
            put_picture(o->pictures[0], o->rect, dest, update, paint::composite);
    } else {
        Rect meet;
        if (!SectRect(&o->rect, update, &meet) || o->label[0] == 0) return;
        TextFont(3);
        TextSize(9);
        TextMode(srcOr);
        // Centres the label one pixel to the right for the dark copy. With a button 60 wide and
        // text 40 wide the dark copy starts 11 pixels in and the white one, drawn over it one
        // pixel up and left, 10.
        const int16_t x = int16_t(o->rect.left + (o->rect.right - o->rect.left - StringWidth(o->label)) / 2 + 1);
        const RGBColor dark{0x4040, 0x4040, 0x4040}, white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
        RGBForeColor(&dark);
        MoveTo(x, int16_t(o->rect.bottom - 6));
        DrawString(o->label);
        RGBForeColor(&white);
        MoveTo(int16_t(x - 1), int16_t(o->rect.bottom - 7));
        DrawString(o->label);
        RGBForeColor(&black);
        TextMode(srcCopy);
        TextFont(0);
        TextSize(12);
    }
}

void draw_ridge(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != 2) return;
    const Rect& r = o->rect;
    const uint32_t colours[4] = {0x808080, 0xFFFFFF, 0x808080, 0x000000};
    for (int i = 0; i < 4; ++i) {
        // Kind 13 is four full-height columns. Otherwise the four rows widen downwards: with a
        // width of 20 they are 14, 16, 18 and 20 pixels long, so the ends slant.
        if (o->kind == 13) {
            fill(dest, Rect{r.top, int16_t(r.left + i), r.bottom, int16_t(r.left + i + 1)}, update, colours[i]);
        } else {
            const int16_t cut = int16_t(3 - i);
            fill(dest, Rect{int16_t(r.top + i), int16_t(r.left + cut), int16_t(r.top + i + 1), int16_t(r.right - cut)}, update,
                 colours[i]);
        }
    }
}

void draw_soft_bar(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != 2) return;
    const Rect r = local(o->rect, update), clip = clip_of(update);
    // Kind 14 is the horizontal bar; the other kind sharing this routine is the vertical one.
    if (o->kind == 14)
        render_soft_hbar(&r, looks.shadow_amount, dest, &clip);
    else
        render_soft_vbar(&r, looks.shadow_amount, dest, &clip);
}

void draw_raised_bevel(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != 2) return;
    // Two rings, the outer at full and the inner at half strength, light at the top and left and
    // dark at the bottom and right, so the object looks raised. The lines again share no corner
    // pixel.
    for (int ring = 0; ring < 2; ++ring) {
        const Fixed amt = ring == 0 ? looks.bevel_amount : looks.bevel_amount / 2;
        const int16_t T = int16_t(o->rect.top + ring), L = int16_t(o->rect.left + ring), B = int16_t(o->rect.bottom - ring),
                      R = int16_t(o->rect.right - ring);
        line_tint(dest, T, L, int16_t(T + 1), int16_t(R - 1), update, true, amt);
        line_tint(dest, int16_t(T + 1), L, int16_t(B - 1), int16_t(L + 1), update, true, amt);
        line_tint(dest, int16_t(B - 1), L, B, R, update, false, amt);
        line_tint(dest, T, int16_t(R - 1), int16_t(B - 1), R, update, false, amt);
    }
}

void draw_picture_object(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass != 2) return;
    if (o->dimmed)
        put_picture(o->pictures[0], o->rect, dest, update, paint::blend, looks.dimmed_opacity);
    else
        put_picture(o->pictures[0], o->rect, dest, update, paint::copy);
    if (o->pressed) pressed_look(o, dest, update);
}

void draw_flat_colour(palette_object* o, Handle dest, const Rect* update, int pass) {
    // An under-layer object gets both its relief and its fill in pass 1. The relief comes first so
    // that the fill covers what falls inside the rectangle.
    if (pass == 1 && (o->flags & object_relief)) relief(o, dest, update);
    if (pass != main_pass(o)) return;
    if (!(o->flags & object_marked)) {
        fill(dest, o->rect, update, o->colour);
        return;
    }
    // A negative split means the whole rectangle in the second colour, and one at or left of the
    // left edge the whole in the first.
    if (o->split < 0 || o->split <= o->rect.left) {
        fill(dest, o->rect, update, o->split >= 0 && o->split <= o->rect.left ? o->colour : o->second_colour);
        return;
    }
    // The split is a palette x coordinate. With left 10, right 50 and split 30, pixels 10 to 29
    // take the second colour and 30 to 49 the first. A split beyond the right edge leaves no first
    // colour.
    fill(dest, Rect{o->rect.top, o->rect.left, o->rect.bottom, std::min(o->split, o->rect.right)}, update, o->second_colour);
    if (o->split < o->rect.right) fill(dest, Rect{o->rect.top, o->split, o->rect.bottom, o->rect.right}, update, o->colour);
}

void draw_relief_picture(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass == 1 && (o->flags & object_relief)) relief(o, dest, update);
    if (pass == 2) put_picture(o->pictures[0], o->rect, dest, update, paint::copy);
}

void draw_quickdraw_rect(palette_object* o, Handle dest, const Rect* update, int pass) {
    if (pass == 1 && (o->flags & object_relief)) {
        // Works on a copy, so the 16 pixels that one flag adds on the right affect the relief and
        // not the object's stored rectangle.
        palette_object wide = *o;
        if (o->flags & 0x00800000) wide.rect.right = int16_t(wide.rect.right + 16);
        relief(&wide, dest, update);
    } else if (pass == 3) {
        if (rect_draw_proc draw = table_entry(binding_tables().quickdraw_draw, o->instance)) draw(o, update);
    }
}

void draw_scroll_bar(palette_object* o, Handle, const Rect*, int pass) {
    // The control draws itself whole, so the update rectangle is not consulted.
    if (pass == 3 && o->control) Draw1Control(o->control);
}

// run_words[0] is the step and run_words[1] the pixels dragged away from it: step 3 at pitch 12
// with offset -5 puts the thumb 31 pixels below the top.
int16_t thumb_top(const palette_object* o) {
    return int16_t(o->rect.top + o->run_words[0] * narrow_slider_pitch(o) + o->run_words[1]);
}

void draw_narrow_slider(palette_object* o, Handle dest, const Rect* update, int pass) {
    interface_resources_state& ir = interface_resources();
    // Without this test put_picture would paint a white block where the thumb belongs.
    if (!ir.narrow_thumb) return;
    int16_t top = thumb_top(o);
    // Keeps the whole thumb inside the slider, whatever step and offset are stored.
    top = std::clamp<int16_t>(top, o->rect.top, int16_t(o->rect.bottom - ir.thumb_height));
    const Rect thumb{top, o->rect.left, int16_t(top + ir.thumb_height), int16_t(o->rect.left + ir.thumb_width)};
    if (pass == 1 && !o->dragging) {
        // drop_shadow works from an object's rectangle, so a copy carries the thumb's place. While
        // it is being dragged the thumb has no shadow.
        palette_object t = *o;
        t.rect = thumb;
        drop_shadow(&t, dest, update);
    } else if (pass == 2) {
        put_picture(ir.narrow_thumb, thumb, dest, update, paint::copy);
    }
}

// Sets the port's colour and leaves it set, so the caller has to return it to black.
void frame_colour(const palette_object* o) {
    const RGBColor black{0, 0, 0}, grey{0xB0B0, 0xB0B0, 0xB0B0};
    RGBForeColor(o->dimmed ? &grey : &black);
}

// The 10 x 10 box (or round button) at the rectangle's top-left with the label beside it.
template <class Frame, class Paint>
void draw_labelled_box(palette_object* o, const Rect* update, Frame frame, Paint paint, bool marked,
                       void (*mark)(const Rect&)) {
    Rect meet;
    if (!SectRect(&o->rect, update, &meet)) return;
    PenNormal();
    Rect box{o->rect.top, o->rect.left, int16_t(o->rect.top + 10), int16_t(o->rect.left + 10)};
    const RGBColor face{0xD2D2, 0xD2D2, 0xD2D2};
    RGBForeColor(&face);
    paint(&box);
    frame_colour(o);
    frame(&box);
    // While held, the box shows a second frame inside the first in place of its mark, so a checked
    // box loses its cross until the button is released.
    if (o->pressed) {
        Rect inner = box;
        InsetRect(&inner, 1, 1);
        frame(&inner);
    } else if (marked) {
        mark(box);
    }
    TextFont(3);
    TextSize(9);
    TextMode(srcOr);
    MoveTo(int16_t(o->rect.left + 13), int16_t(o->rect.top + 9));
    DrawString(o->label);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    TextMode(srcCopy);
    TextFont(0);
    TextSize(12);
}

void cross(const Rect& box) {
    MoveTo(box.left, box.top);
    // The pen draws below and to the right of its coordinates, so the last pixel inside the box is
    // at right - 1 and bottom - 1.
    LineTo(int16_t(box.right - 1), int16_t(box.bottom - 1));
    MoveTo(int16_t(box.right - 1), box.top);
    LineTo(box.left, int16_t(box.bottom - 1));
}

void dot(const Rect& box) {
    Rect d = box;
    // Three pixels off each side of the 10-pixel box leave a dot 4 pixels across.
    InsetRect(&d, 3, 3);
    PaintOval(&d);
}

void draw_check_box(palette_object* o, Handle, const Rect* update, int pass) {
    if (pass == 3) draw_labelled_box(o, update, FrameRect, PaintRect, o->checked != 0, cross);
}

void draw_text_radio(palette_object* o, Handle, const Rect* update, int pass) {
    if (pass == 3) draw_labelled_box(o, update, FrameOval, PaintOval, o->chosen != 0, dot);
}

void draw_menu_bar(palette_object* o, Handle, const Rect* update, int pass) {
    if (pass != 3) return;
    Rect meet;
    if (!SectRect(&o->extent, update, &meet)) return;
    const RGBColor bar{0xE0E0, 0xE0E0, 0xE0E0}, black{0, 0, 0};
    RGBForeColor(&bar);
    // The whole bar is painted again for an update that touches any part of it, so the headings
    // below need no clipping of their own.
    PaintRect(&o->extent);
    RGBForeColor(&black);
    MoveTo(o->extent.left, int16_t(o->extent.bottom - 1));
    LineTo(int16_t(o->extent.right - 1), int16_t(o->extent.bottom - 1));
    TextFont(3);
    TextSize(9);
    for (int i = 0; i < 5 && i < o->heading_count; ++i) {
        MenuHandle m = GetMHandle(o->headings[i]);
        // A menu that is not installed leaves its cell empty, and the later headings keep their
        // places.
        if (!m) continue;
        unsigned char title[256];
        // The menu's data begins with its title as a Pascal string, so the length byte plus one is
        // copied. Shortening the copy leaves the menu's own title alone.
        std::memcpy(title, (**m).menuData, size_t((**m).menuData[0]) + 1);
        // The last heading is not shortened, as no other heading stands to its right.
        if (i + 1 < o->heading_count && StringWidth(title) >= o->bar_pitch - 2)
            truncate_pstr_with_ellipsis(title, int16_t(o->bar_pitch - 2));
        MoveTo(int16_t(o->rect.left + o->bar_offset + i * o->bar_pitch), int16_t(o->rect.bottom - 4));
        DrawString(title);
    }
    TextFont(0);
    TextSize(12);
}

// Redraws the object now.
void show(palette_object* o) { redraw_palette_rect(o->palette, &o->extent); }

// Tracks the mouse over the object: `inside` follows it, redrawn on each change; true when the
// button is released inside.
template <class F>
bool track_inside(palette_object* o, F set_inside) {
    // The press is taken to have begun inside, so the object shows as pressed before the mouse is
    // first read.
    bool inside = true;
    set_inside(true);
    show(o);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const bool now = PtInRect(p, &o->rect);
        if (now != inside) {
            inside = now;
            set_inside(inside);
            show(o);
        }
    }
    // The mouse may have moved between the last check in the loop and the release, so its position
    // is read again and that reading decides the result.
    Point p;
    GetMouse(&p);
    inside = PtInRect(p, &o->rect);
    // The pressed look is cleared without a redraw. Callers must call show() afterwards, once they
    // have set the object's new value.
    set_inside(false);
    return inside;
}

bool click_two_state(palette_object* o, EventRecord*) {
    // A dimmed button still reports the click as handled, whereas the push button, check box and
    // text radio return false when dimmed.
    if (o->dimmed) return true;
    const bool released_inside = track_inside(o, [&](bool in) { o->pressed = in ? 1 : 0; });
    if (released_inside) {
        o->on = o->on ? 0 : 1;
        // Without an on-overlay the on state is shown by losing the shadow and gaining a frame.
        // With one the picture alone shows it, and these fields stay as they are.
        if (!o->pictures[3]) {
            o->raised = o->on ? 0 : 1;
            o->highlighted = o->on;
        }
    }
    // Redrawn before the bound procedure runs, so the button does not look held down while that
    // procedure works.
    show(o);
    if (released_inside)
        if (toggle_proc toggle = table_entry(binding_tables().two_state_toggle, o->instance)) toggle(o->instance, o->on);
    return true;
}

bool click_slider(palette_object* o, EventRecord* event) {
    if (!o->slider) return true;
    track_dialog_slider(o->slider, event->where);
    // The release procedure runs after tracking has ended, when the slider holds its final value.
    if (action_proc release = table_entry(binding_tables().slider_release, o->instance)) release();
    return true;
}

// A pop-up that formats its own box text (the font pop-up) also pops its own menu up.
bool click_popup(palette_object* o, EventRecord* event) {
    if (table_entry(binding_tables().popup_text, o->instance)) {
        if (action_proc change = table_entry(binding_tables().popup_change, o->instance)) change();
        return true;
    }
    return click_palette_popup(o, event);
}

bool click_push_button(palette_object* o, EventRecord*) {
    if (o->dimmed) return false;
    // `up` is the reverse of the pressed state other kinds keep, and draw_push_button takes the
    // shadow away while it is 0.
    const bool inside = track_inside(o, [&](bool in) { o->up = in ? 0 : 1; });
    o->up = 1;
    show(o);
    if (inside)
        if (action_proc act = table_entry(binding_tables().push_button_action, o->instance)) act();
    return true;
}

bool click_picture_object(palette_object* o, EventRecord*) {
    if (o->dimmed) return false;
    const bool inside = track_inside(o, [&](bool in) { o->pressed = in ? 1 : 0; });
    show(o);
    if (inside)
        if (action_proc act = table_entry(binding_tables().kind17_action, o->instance)) act();
    return true;
}

// Returns whether the box was switched, so a press dragged off it reports false even though it was
// tracked.
bool click_check_box(palette_object* o, EventRecord*) {
    if (o->dimmed) return false;
    const bool inside = track_inside(o, [&](bool in) { o->pressed = in ? 1 : 0; });
    if (inside) o->checked = o->checked ? 0 : 1;
    show(o);
    if (inside)
        if (toggle_proc toggle = table_entry(binding_tables().check_box_toggle, o->instance)) toggle(o->instance, o->checked);
    return inside;
}

bool click_text_radio(palette_object* o, EventRecord*) {
    if (o->dimmed) return false;
    const bool inside = track_inside(o, [&](bool in) { o->pressed = in ? 1 : 0; });
    show(o);
    if (!inside) return false;
    radio_group* g = o->group;
    o->chosen = 1;
    // Clicking the button already chosen leaves the group alone and does not call its change
    // procedure.
    if (g && g->chosen_button != o) {
        if (palette_object* old = g->chosen_button) {
            old->chosen = 0;
            show(old);
        }
        // The group names the new button before the change procedure runs, so a procedure that
        // reads the group finds the new choice. An instance of -1 means no procedure is bound.
        g->chosen_index = o->choice;
        g->chosen_button = o;
        if (g->instance != -1)
            if (value_change_proc change = table_entry(binding_tables().group_change, g->instance)) change(o->choice);
    }
    show(o);
    return true;
}

bool click_narrow_slider(palette_object* o, EventRecord* event) {
    interface_resources_state& ir = interface_resources();
    const int16_t pitch = narrow_slider_pitch(o);
    const int16_t top = thumb_top(o);
    Rect thumb{top, o->rect.left, int16_t(top + ir.thumb_height), int16_t(o->rect.left + ir.thumb_width)};
    // Widened by 4 pixels on each side to make the thumb easier to grab. A press elsewhere on the
    // slider is not taken.
    InsetRect(&thumb, -4, -4);
    if (!PtInRect(event->where, &thumb)) return false;
    const int16_t start = o->run_words[0];
    const int16_t centre = int16_t((thumb.left + thumb.right) / 2);
    palette_state* s = o->state;
    // Marks the highlight groups for the drag: one for the slider as a whole and one for the
    // current step, numbered from hilite_horizontal. Marks set here must be taken back after the
    // release.
    mark_flat_colour_group(s, o->hilite_vertical, -1, true, true);
    mark_flat_colour_group(s, int16_t(o->hilite_horizontal + start), centre, true, true);
    o->dragging = 1;
    int16_t step = start;
    // The furthest the thumb may travel: pitch 12 with 5 states gives 48.
    const int16_t range = int16_t(pitch * (o->state_count - 1));
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const int16_t offset = int16_t(p.v - event->where.v);
        // Measured from where the press began, so the thumb keeps its distance from the mouse
        // wherever it was grabbed.
        const int16_t position = std::clamp<int16_t>(int16_t(start * pitch + offset), 0, range);
        // run_words[0] keeps the starting step during the drag, so the offset is counted from
        // there. Starting at step 2 with pitch 12, a move 9 pixels up gives position 15, offset -9
        // and nearest step 1.
        o->run_words[1] = int16_t(position - start * pitch);
        const int16_t now = narrow_slider_step_at(o, position);
        if (now != step) {
            mark_flat_colour_group(s, int16_t(o->hilite_horizontal + step), -1, false, true);
            step = now;
            mark_flat_colour_group(s, int16_t(o->hilite_horizontal + step), centre, true, true);
        }
        show(o);
    }
    Point p;
    GetMouse(&p);
    const int16_t position = std::clamp<int16_t>(int16_t(start * pitch + p.v - event->where.v), 0, range);
    step = narrow_slider_step_at(o, position);
    o->dragging = 0;
    // Without an offset the thumb jumps from where it was let go to the exact place of its step.
    o->run_words[1] = 0;
    o->run_words[0] = step;
    mark_flat_colour_group(s, o->hilite_vertical, -1, false, true);
    // Both the starting step's group and the final one are cleared. They may be the same group
    // when the thumb comes back to where it began.
    mark_flat_colour_group(s, int16_t(o->hilite_horizontal + start), -1, false, true);
    mark_flat_colour_group(s, int16_t(o->hilite_horizontal + step), -1, false, true);
    show(o);
    // The change procedure hears of a drag just when it ends on another step.
    if (step != start)
        if (value_change_proc change = table_entry(binding_tables().narrow_slider_change, o->instance)) change(step);
    return true;
}

bool click_menu_bar(palette_object* o, EventRecord* event) {
    // The pitch divides the mouse position below, so a zero or negative one is refused first.
    if (o->bar_pitch <= 0) return false;
    int installed = 0;
    // One more than the index of the last installed menu. A gap before it still counts, and the
    // loop below checks the menu again.
    for (int i = 0; i < 5 && i < o->heading_count; ++i)
        if (GetMHandle(o->headings[i])) installed = i + 1;
    // With left 10, offset 5 and pitch 40, a press at 95 gives 80 / 40, heading 2.
    int heading = (event->where.h - o->rect.left - o->bar_offset) / o->bar_pitch;
    if (installed == 0 || heading < 0 || heading >= installed) return false;
    // Browsed as a menu bar is: leaving the heading and its open menu closes it and opens the
    // neighbour on that side (left of the heading's centre the left one), while there is one.
    for (;;) {
        MenuHandle m = GetMHandle(o->headings[heading]);
        if (!m) return true;
        const Rect cell{o->rect.top, int16_t(o->rect.left + o->bar_offset + heading * o->bar_pitch), o->rect.bottom,
                        int16_t(o->rect.left + o->bar_offset + (heading + 1) * o->bar_pitch)};
        // Inverting lights the heading while its menu is open, and the same call after the menu
        // closes puts the pixels back.
        InvertRect(&cell);
        // The menu opens at the heading's bottom-left. The points are converted because the pop-up
        // call and the `stay` rectangle work in global coordinates.
        Point below{cell.bottom, cell.left}, top_left{cell.top, cell.left}, bottom_right{cell.bottom, cell.right};
        LocalToGlobal(&below);
        LocalToGlobal(&top_left);
        LocalToGlobal(&bottom_right);
        const Rect stay{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
        const int16_t centre = int16_t((stay.left + stay.right) / 2);
        int next = heading;
        // Answers whether the mouse's new place should switch menus, and notes the neighbour in
        // `next`. At either end of the bar, or beside a missing menu, it refuses and the present
        // menu stays open.
        auto leave = [&](Point at) {
            const int k = at.h < centre ? heading - 1 : heading + 1;
            if (k < 0 || k >= installed || !GetMHandle(o->headings[k])) return false;
            next = k;
            return true;
        };
        Point left_at{};
        const int32_t choice = PopUpMenuSelectWithin(m, below.v, below.h, 0, stay, leave, &left_at);
        InvertRect(&cell);
        // -1 means the menu was left for a neighbour, so the loop opens that one. 0 means nothing
        // was chosen, and the click still counts as handled.
        if (choice == -1) {
            heading = next;
            continue;
        }
        if (choice) do_menu_command(choice, 0);
        return true;
    }
}

}  // namespace

palette_look& look() { return looks; }

bool is_radio_double_click(uint32_t when, Point where) {
    if (!last_click.any) return false;
    const int dv = where.v - last_click.where.v, dh = where.h - last_click.where.h;
    // The time runs from the last release to this press: at most 15 ticks, a quarter of a second,
    // and at most 2 pixels each way. The unsigned subtraction stays right when the tick count
    // wraps.
    return when - last_click.when <= 15 && dv > -3 && dv < 3 && dh > -3 && dh < 3;
}

// Forgets the last press, so the next one cannot complete a double click.
void reset_radio_click_memory() { last_click = click_memory{}; }

// The thumb's travel divided by the gaps between states: height 100, thumb 20 and 5 states give 80
// / 4 = 20. A single state gives 0, which also avoids dividing by zero.
int16_t narrow_slider_pitch(const palette_object* o) {
    const int16_t h = int16_t(o->rect.bottom - o->rect.top - interface_resources().thumb_height);
    return o->state_count > 1 ? int16_t(h / (o->state_count - 1)) : 0;
}

int16_t narrow_slider_step_at(const palette_object* o, int16_t position) {
    const int16_t pitch = narrow_slider_pitch(o);
    if (pitch <= 0) return 0;
    // Adding half a pitch rounds to the nearest step: at pitch 20, position 29 gives step 1 and 30
    // gives step 2. The result is held within the existing states.
    return std::clamp<int16_t>(int16_t((position + pitch / 2) / pitch), 0, int16_t(o->state_count - 1));
}

namespace {

// The drawer a button belongs to (its front group or its item group), null for none.
drawer_record* drawer_of_button(const palette_object* b, bool* front) {
    *front = false;
    palette_record* p = b->palette;
    if (!p || !b->group) return nullptr;
    auto check = [&](drawer_record* d) -> drawer_record* {
        if (!d) return nullptr;
        // A button of the drawer's own group counts as a front button when its number lies from 3
        // to number_on_front + 2. With 4 on the front that is 3 to 6; others in the group still
        // return the drawer, with `front` false.
        if (d->group == b->group) {
            *front = b->number >= 3 && b->number <= d->number_on_front + 2;
            return d;
        }
        // Buttons inside the open strip are recognised as the runtime object of one of the
        // drawer's items.
        for (drawer_item* i : d->items)
            if (i->runtime == b) return d;
        return nullptr;
    };
    // The palette's own drawer is tried before those of its states, and the first match wins.
    if (drawer_record* d = check(p->drawer)) return d;
    for (palette_state* s : p->states)
        if (drawer_record* d = check(s->drawer)) return d;
    return nullptr;
}

// Such a group acts as the palette's tabs. A group of text buttons is excluded even when it
// carries the selecting flag.
bool group_selects_palette_state(const radio_group* g) { return g && (g->inset & group_selects_state) && !(g->inset & group_text_buttons); }

// The state a tab opens; the colour palette's first tab opens the state of its colour model.
palette_state* tab_state(palette_record* p, int16_t choice) {
    // Choices count from 0 and states from 1, so choice 2 opens state 3.
    int16_t n = int16_t(choice + 1);
    if (p == palette_table_entry(3) && n == 1) {
        // Bits 5 and 6 of the preferences as a number from 0 to 3: 1 opens state 6, 2 opens state
        // 7, and 0 or 3 keep state 1.
        const int mode = (prefs().prefs_flags & 0x60) >> 5;
        n = mode == 1 ? 6 : mode == 2 ? 7 : 1;
    }
    for (palette_state* s : p->states)
        if (s->number == n) return s;
    return nullptr;
}

Point global_mouse() {
    Point p;
    GetGlobalMouse(&p);
    return p;
}

bool inside_window(WindowPtr w, Point global) {
    WindowPtr hit = nullptr;
    const int16_t part = FindWindow(global, &hit);
    return hit == w && part != inDesk;
}

// Draws in the Window Manager's port so that the outline can cross windows and the desktop. A
// second call with the same rectangle erases it, so each showing must be matched by one erasing
// call.
void xor_outline(const Rect& r) {
    GrafPtr saved;
    GetPort(&saved);
    GrafPtr desk;
    GetWMgrPort(&desk);
    SetPort(desk);
    PenNormal();
    PenPat(&qd.gray);
    PenMode(patXor);
    FrameRect(&r);
    PenNormal();
    SetPort(saved);
}

}  // namespace

// Follows one press to its end. Released inside, the button is chosen, or acts again if it already
// was; dragged out, it may drop a drawer item or tear off a palette state; held, a front button
// toggles its lock. True is returned just for a release inside that was not on a drawer item.
bool radio_button_click(palette_object* b, EventRecord* event) {
    palette_binding_tables& t = binding_tables();
    if (b->in_use & 1) return false;
    radio_group* g = b->group;
    palette_record* p = b->palette;
    if (!g || !p) return false;
    // Button and index must both agree, since the group keeps them as two separate fields.
    const bool was_chosen = g->chosen_button == b && g->chosen_index == b->choice;
    bool front = false;
    drawer_record* d = drawer_of_button(b, &front);
    // A button for an item in the drawer strip, as opposed to one of the palette's buttons that
    // stand for the drawer.
    const bool item_button = d && !front && d->group != g;
    b->pressed = 1;
    if (!was_chosen) b->raised = 0;
    show(b);
    const uint32_t press = event->when;
    uint32_t entered = press;
    const bool tab = !d && group_selects_palette_state(g);
    palette_state* torn_state = tab ? tab_state(p, b->choice) : nullptr;
    const drawer_drag_proc drag_proc = d ? table_entry(t.drawer_drag, d->number) : nullptr;
    const drawer_drop_proc drop_proc = d ? table_entry(t.drawer_drop, d->number) : nullptr;
    // The item is looked up just for drawers that bind a drag procedure. Without it the drag
    // cannot be accepted further down.
    drawer_item* dragged_item = drag_proc ? item_shown_by(d, b) : nullptr;
    bool drag_accepted = false, drag_asked = false;
    const bool can_drag = (d && ((d->options & drawer_tear_off) || d->number >= 0)) || (tab && torn_state);
    // A tab whose state the palette does not have is given its former look back and the press is
    // dropped.
    if (tab && !torn_state) {
        b->pressed = 0;
        b->raised = was_chosen ? 0 : 1;
        show(b);
        return false;
    }
    // Worked out before tracking, because the release below overwrites the remembered press.
    const bool double_click = is_radio_double_click(press, event->where);
    bool dragging = false, outline_shown = false, locked_once = false;
    Rect outline{};
    const int16_t tool_group = 22;
    while (StillDown()) {
        Point local;
        GetMouse(&local);
        const Point global = global_mouse();
        const bool in = PtInRect(local, &b->rect);
        // After 20 ticks these choices end the tracking with the button still down. The code below
        // then goes on as if it had been released at the mouse's present place.
        if (g->instance == tool_group && in && TickCount() - press > 20) {
            const int16_t v = b->choice;
            if (v == 5 || v == 6 || v == 8 || v == 9 || v == 10 || v == 13) break;  // tools with variants
        }
        if (in) {
            // Leaving a button that cannot be dragged clears `pressed`, so coming back restarts
            // the time that counts towards the lock.
            if (!b->pressed) {
                b->pressed = 1;
                entered = TickCount();
                show(b);
            }
            // Holding a front button for more than 60 ticks, one second, toggles its lock. The
            // flag keeps a longer hold from toggling it back.
            if (front && !locked_once && TickCount() - entered > 60) {
                toggle_item_lock(d, b);
                locked_once = true;
            }
            // Back over the button the outline goes, and a release here counts as a click even
            // after a drag.
            if (outline_shown) {
                xor_outline(outline);
                outline_shown = false;
            }
            continue;
        }
        if (can_drag && drag_proc && !drag_asked) {
            // The drawer decides once whether its item leaves the drawer.
            drag_asked = true;
            Point size{};
            drag_accepted = dragged_item && drag_proc(b, d, dragged_item, &size);
        }
        if (can_drag) {
            dragging = true;
            const bool over_palette = inside_window(p->window, global);
            Rect next;
            if (tab) {
                // The torn-off window loses the parent's band of tabs, so the outline is lower by
                // that height.
                const int16_t w = torn_state->width, h = int16_t(torn_state->height - tear_off_lift(p));
                // The mouse stays 35 pixels below the outline's top and at its middle. At v 200, h
                // 300 a state 100 wide and 120 high is outlined as {165,250,285,350}.
                next = Rect{int16_t(global.v - 35), int16_t(global.h - w / 2), int16_t(global.v - 35 + h), int16_t(global.h - w / 2 + w)};
            } else {
                const int16_t w = int16_t(b->rect.right - b->rect.left), h = int16_t(b->rect.bottom - b->rect.top);
                next = Rect{int16_t(global.v - h / 2), int16_t(global.h - w / 2), int16_t(global.v - h / 2 + h), int16_t(global.h - w / 2 + w)};
            }
            // The old outline must be erased with its own rectangle before a new one is stored.
            // When the mouse has not moved it is left standing, which avoids flicker.
            if (outline_shown && (over_palette || std::memcmp(&next, &outline, sizeof next) != 0)) {
                xor_outline(outline);
                outline_shown = false;
            }
            // Over the palette itself no outline is shown. After the release this is what tells a
            // drop on the palette from one outside it.
            if (!over_palette && !outline_shown) {
                outline = next;
                xor_outline(outline);
                outline_shown = true;
            }
        } else if (b->pressed) {
            b->pressed = 0;
            show(b);
        }
    }
    // The time kept is that of the release but the place is that of the press, and
    // is_radio_double_click measures from both.
    last_click.when = TickCount();
    last_click.where = event->where;
    last_click.any = true;
    // Erases the outline but leaves the flag set, because the code below reads it as a release
    // outside the palette.
    if (outline_shown) xor_outline(outline);
    Point local;
    GetMouse(&local);
    const bool released_in = PtInRect(local, &b->rect);
    b->pressed = 0;
    if (!released_in) {
        b->raised = was_chosen ? 0 : 1;
        if (dragging && outline_shown) {
            // An accepted item goes to the drawer's drop procedure, which comes before tearing
            // off.
            if (d && drop_proc && drag_accepted) {
                drop_proc(global_mouse(), b, d, dragged_item);
            } else if (tab || (d && (d->options & drawer_tear_off))) {
                const int16_t state = int16_t(b->choice + 1);
                // The outline stands for the whole window, and its content begins 16 pixels below
                // the outline's top.
                Rect where{int16_t(outline.top + 16), outline.left, outline.bottom, outline.right};
                // The button is marked in use, so it is drawn dimmed and refuses further clicks.
                b->in_use |= 1;
                if (palette_record* torn = tear_off_palette_state(p, state, &where)) keep_on_screen(torn->window);
            }
        } else if (dragging && d && !outline_shown) {
            // Dropped back over the palette, the item is loaded into the front button under the
            // mouse. The buttons searched are those of the current state, or the palette's own
            // when there is none.
            for (palette_object* o : p->current ? p->current->objects : p->objects)
                if (o->kind == 2 && o->group == d->group && PtInRect(local, &o->rect))
                    if (drawer_item* target = item_of_front_button(d, o)) load_item_into_slot(p, b, d, target);
        }
        show(b);
        return false;
    }
    if (item_button) {
        // An item click loads the item into the drawer's front and leaves the group handling below
        // untouched.
        load_item_by_click(p, b, d);
        show(b);
        return false;
    }
    // Done for each completed click on a front button, also when it was chosen already.
    if (front) age_drawer_items(d, b->choice);
    if (!was_chosen) {
        if (palette_object* old = g->chosen_button; old && old != b) {
            old->highlighted = 0;
            old->raised = 1;
            show(old);
        }
        b->raised = 0;
        b->highlighted = 1;
        // The old button is cleared and the group updated before the change procedure is called,
        // so that procedure sees one chosen button.
        g->chosen_index = b->choice;
        g->chosen_button = b;
        show(b);
        if (g->instance != -1)
            if (value_change_proc change = table_entry(t.group_change, g->instance)) change(b->choice);
        if (front) {
            drawer_item* item = item_of_front_button(d, b);
            if (item) {
                if (drawer_item_proc proc = table_entry(t.drawer_item, d->number)) proc(d, item);
                // Just drawers 0 to 13 record their choice here; the bound item procedure above
                // runs first.
                if (d->number >= 0 && d->number < 14) t.drawer_choice[d->number] = item->shown_item();
            }
            if (d->open) refresh_popup(d->title_id, false);
        }
    } else {
        b->raised = 0;
        b->highlighted = 1;
        show(b);
        value_change_proc change = g->instance != -1 ? table_entry(t.group_change, g->instance) : nullptr;
        // Clicking the tab that is already chosen calls the change procedure again in state 0, and
        // otherwise takes the palette back to state 0.
        if (group_selects_palette_state(g) && change) {
            if (p->current_state == 0)
                change(b->choice);
            else {
                // State 103 is state 3 with its drawer open and 100 the palette's own drawer,
                // which the second argument tells apart. The drawer is closed before the state
                // changes.
                if (p->current_state >= drawer_open_state) close_drawer(p, p->current_state == drawer_open_state);
                set_palette_state(p, 0, false);
            }
        } else if (g->instance != -1) {
            // For other groups a click on the chosen button runs the alternate procedure instead
            // of the change procedure.
            if (value_change_proc alt = table_entry(t.group_alternate, g->instance)) alt(b->choice);
        }
    }
    // Runs in addition to the procedures above, so a double click has already had its single-click
    // effect.
    if (double_click && g->instance != -1)
        if (value_change_proc twice = table_entry(t.group_double_click, g->instance)) twice(b->choice);
    return true;
}

void install_kind_handlers() {
    palette_binding_tables& t = binding_tables();
    // The position in this list is the object's kind, so an entry moved or inserted would give
    // later kinds the wrong routine. Kind 0 draws nothing.
    const kind_draw_proc draws[27] = {
        nullptr,          draw_masked,         draw_radio,       draw_eight_bit,       draw_grooves,
        draw_grooves,     draw_two_state,      draw_rect_program, draw_slider,         draw_popup,
        draw_bevel,       draw_text,           draw_push_button, draw_ridge,           draw_soft_bar,
        draw_soft_bar,    draw_raised_bevel,   draw_picture_object, draw_flat_colour,  draw_relief_picture,
        draw_quickdraw_rect, draw_scroll_bar,  draw_narrow_slider, draw_check_box,     draw_text_radio,
        draw_ridge,       draw_menu_bar,
    };
    std::copy(std::begin(draws), std::end(draws), t.kind_draw);
    // Just these kinds get a click routine here; the other entries of the table are left as they
    // stand.
    t.kind_click[2] = radio_button_click;
    t.kind_click[6] = click_two_state;
    t.kind_click[8] = click_slider;
    t.kind_click[9] = click_popup;
    t.kind_click[12] = click_push_button;
    t.kind_click[17] = click_picture_object;
    t.kind_click[22] = click_narrow_slider;
    t.kind_click[23] = click_check_box;
    t.kind_click[24] = click_text_radio;
    t.kind_click[26] = click_menu_bar;
}
