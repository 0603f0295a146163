/*
 * Changes the current tool and its variant, keeps the toolbox icons in step and records each
 * change for scripts. A button press sets the palette's state, makes the tool current and, while
 * the mouse stays down, opens a strip from which a variant can be picked. The current tool in
 * tool_selection() and the variant in each tool's slot are the shared state. Work that ends the
 * old choice must run before these are overwritten, and work that starts the new one after.
 */
#include "shell/commands/tool_selection.h"

#include "colour/paint_bucket.h"

#include "shape/text_typing.h"

#include "floater/floater_services.h"
#include "shape/shape_hit_test.h"

#include "palette/palette_table.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_tool.h"
#include "picture/tiles/picture.h"
#include "platform/events/events.h"
#include "ui/current_document.h"
#include "shell/windows/window_objects.h"
#include "shell/windows/view_tools.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/document_scroll.h"
#include "selection/selection_state.h"
#include "palette/runtime/palette_refresh.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/stroke_playback.h"
#include "shell/commands/menu_enabling.h"
#include "palette/model/palette_records.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/rects.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/windows/windows.h"
#include "picture/display/pixel_maps.h"

namespace {

// A tool without a slot counts as being on variant 0.
int16_t variant_of(int16_t tool) {
    const tool_variant_slot* s = tool_slot(tool);
    return s ? s->variant : 0;
}

}  // namespace

// Choosing the present variant or one out of range does nothing, so no record is written. Variant
// 0's icon is kept aside when the button first gives it up: going 0 to 2 saves it, 2 to 1 swaps
// without saving because the button then wears variant 2's icon, and 1 to 0 puts the saved one
// back.
void set_tool_variant_now(int16_t tool, int16_t k) {
    tool_variant_slot* s = tool_slot(tool);
    if (!s || k == s->variant || k < 0 || k >= s->count) return;
    record_sub_tool(tool, k);
    if (k == 0) {
        if (s->default_saved) {
            Handle old_icon;
            int16_t old_value;
            swap_radio_button_icon(tool_radio_group, s->button, s->default_icon, s->default_value,
                                   &old_icon, &old_value);
        }
    } else {
        Handle icon;
        int16_t value;
        get_radio_button_icon(s->icon_group, k, &icon, &value);
        Handle old_icon;
        int16_t old_value;
        swap_radio_button_icon(tool_radio_group, s->button, icon, value, &old_icon, &old_value);
        // Only when leaving variant 0 is the icon coming off the button the default one. Saving it
        // at other times would lose the default.
        if (s->variant == 0) {
            s->default_icon = old_icon;
            s->default_value = old_value;
            s->default_saved = true;
        }
    }
    s->variant = k;
}

namespace {

bool shows_shapes(int16_t tool) { return is_shape_tool(tool) || tool == 12; }

// Handles appear with the shape tools and the text tool and vanish with the others.
void switch_shape_display(int16_t from, int16_t to) {
    picture* p = current_picture;
    // Moving between two tools that both show shapes, or two that both do not, needs no redraw.
    if (!p || shows_shapes(from) == shows_shapes(to)) return;
    if (shows_shapes(to)) {
        bool is_rect = false, floating = false;
        // A plain rectangle selection that does not float is dropped when the shapes appear; other
        // selections stay.
        if (get_selection_kind(p, &is_rect, &floating) && is_rect && !floating) deselect_picture(p);
        invalidate_all_shapes(p);
        update_floater_selection();
    } else {
        invalidate_all_shapes(p);
    }
}

}  // namespace

// The steps before the assignment compare `n` with the tool still current, so they must stay above
// it: playback marker, text entry, shape display and record. Choosing the same tool again skips
// the record and the endings but still adjusts the menus.
void set_current_tool_now(int16_t n) {
    if (n != tool_selection().current_tool && tool_selection().current_tool == tool_brush) clear_stroke_playback_marker();
    if (n != tool_selection().current_tool && tool_selection().current_tool == tool_text) end_text_entry();
    switch_shape_display(tool_selection().current_tool, n);
    if (n != tool_selection().current_tool) record_new_tool(n);
    // The frisket tool is tool_layer on variant 1, not a tool number of its own. Going from it to
    // the brush makes the first flag true and the second false: frisket_tool_left runs while the
    // old tool is current, and the frisket list is refreshed afterwards.
    const bool was_frisket_tool = tool_selection().current_tool == tool_layer && variant_of(tool_layer) == 1;
    const bool is_frisket_tool = n == tool_layer && variant_of(tool_layer) == 1;
    if (was_frisket_tool && !is_frisket_tool) frisket_tool_left();
    tool_selection().current_tool = n;
    if (is_frisket_tool && !was_frisket_tool) frisket_tool_chosen();
    if (was_frisket_tool != is_frisket_tool) refresh_frisket_buttons_and_list();
    adjust_menus();
}

// The tool palette shows the choice when it is there; the tool is chosen either way, so that
// letters and scripts choose tools before any palette is built.
void select_tool_now(int16_t n) {
    if (palette_record* tools = palette_table_entry(tool_palette_entry)) set_palette_state(tools, n, false);
    set_current_tool(n);
}

// The same tool can become or stop being the frisket tool by its variant alone, so the leaving and
// choosing steps of set_current_tool_now are repeated here around the change. A tool without a
// slot has nothing to set.
void set_sub_tool_now(int16_t k) {
    tool_variant_slot* s = tool_slot(tool_selection().current_tool);
    if (!s) return;
    const bool frisket_tool = s->tool == tool_layer && variant_of(tool_layer) == 1;
    if (s->tool == tool_layer && frisket_tool && k != 1) frisket_tool_left();
    set_tool_variant_now(s->tool, k);
    refresh_radio_group(s->icon_group, false);
    if (s->tool == tool_layer) {
        if (!frisket_tool && k == 1) frisket_tool_chosen();
        adjust_menus();
        refresh_frisket_buttons_and_list();
    }
}

namespace {

// Side of a square cell in the variant strip, in pixels. Cell k runs from 28k to 28(k + 1), so
// cell 2 covers 56 to 84.
constexpr int16_t strip_cell = 28;
constexpr int toolbox_entry = 1;

palette_object* find_tool_button(int16_t index) { return radio_group_button(registered_group(tool_radio_group), index); }

void frame_variant_cell(int16_t k, bool red) {
    const Rect cell{0, int16_t(k * strip_cell), strip_cell, int16_t((k + 1) * strip_cell)};
    const RGBColor colour = red ? RGBColor{0xFFFF, 0, 0} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor black{0, 0, 0};
    RGBForeColor(&colour);
    FrameRect(&cell);
    // The foreground goes back to black because CopyBits colours what it copies with the port's
    // foreground, and the next cell's icon would otherwise be tinted red or white.
    RGBForeColor(&black);
}

// The variant's icon, centred in its cell of the strip window (the current port).
void draw_variant_cell(WindowPtr strip, const tool_variant_slot& s, int16_t k) {
    const Rect cell{0, int16_t(k * strip_cell), strip_cell, int16_t((k + 1) * strip_cell)};
    EraseRect(&cell);
    Handle icon = nullptr;
    int16_t value = 0;
    get_radio_button_icon(s.icon_group, k, &icon, &value);
    // Variant 0 is drawn with the saved default icon once there is one, as that is the icon its
    // button wore.
    if (k == 0 && s.default_saved) icon = s.default_icon;
    if (!icon || !*icon) return;
    Rect b;
    quick_pic_bounds(icon, &b);
    const int16_t rows = int16_t(b.bottom - b.top), columns = int16_t(b.right - b.left);
    // An empty icon or one larger than the cell is left out, so that drawing cannot spill into the
    // neighbouring cells.
    if (rows <= 0 || columns <= 0 || rows > strip_cell || columns > strip_cell) return;
    PixMapHandle map = new_pixmap_32_empty();
    if (!map) return;
    if (set_pixmap_size_and_base(map, rows, columns, *icon + quick_pic_header_bytes)) {
        const Rect source{0, 0, rows, columns};
        Rect to{0, 0, rows, columns};
        // Half the spare room goes on each side. An icon 20 rows by 24 columns in cell 1 lands at
        // left 28 + 2 = 30 and top 4.
        OffsetRect(&to, int16_t(cell.left + (strip_cell - columns) / 2), int16_t((strip_cell - rows) / 2));
        CopyBits(reinterpret_cast<const BitMap*>(*map), GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(strip)),
                 &source, &to, srcCopy, nullptr);
    }
    // DisposePixMap frees the map and its colour table but not the pixels it points at, so the
    // icon itself remains.
    DisposePixMap(map);
}

// The cell under the mouse, -1 outside the strip.
int16_t cell_under_mouse(WindowPtr strip, int16_t count) {
    Point m;
    GetMouse(&m);
    if (!PtInRect(m, &strip->portRect)) return -1;
    const int16_t k = int16_t(m.h / strip_cell);
    return k >= 0 && k < count ? k : -1;
}

// Beside the current tool's toolbox button while the press lasts: the variant released on
// becomes the tool's variant.
void open_variant_strip() {
    tool_variant_slot* s = tool_slot(tool_selection().current_tool);
    palette_record* tools = palette_table_entry(toolbox_entry);
    palette_object* button = s ? find_tool_button(s->button) : nullptr;
    // Nothing opens for a tool with fewer than two variants, without a toolbox window or button,
    // or once the mouse is up, so a quick click only chooses the tool.
    if (!s || s->count < 2 || !tools || !tools->window || !button || !StillDown()) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(tools->window);
    Point at{button->rect.top, int16_t(button->rect.right + 2)};
    Point left_of{button->rect.top, int16_t(button->rect.left - 2)};
    // The button's rectangle is local to the toolbox window, which is why that window was made the
    // port first. The strip is placed in screen coordinates.
    LocalToGlobal(&at);
    LocalToGlobal(&left_of);
    const int16_t width = int16_t(s->count * strip_cell);
    Rect bounds{at.v, at.h, int16_t(at.v + strip_cell), int16_t(at.h + width)};
    if (RgnHandle gray = GetGrayRgn(); gray && *gray) {
        const Rect desk = (**gray).rgnBBox;
        // With no room at the button's right (the toolbox at the screen's edge) it opens at its
        // left rather than over the toolbox.
        if (bounds.right > desk.right && left_of.h - width >= desk.left)
            bounds = Rect{at.v, int16_t(left_of.h - width), int16_t(at.v + strip_cell), left_of.h};
        // The strip is pushed back onto the desk, right edge before left and bottom before top. If
        // it is larger than the desk, the later steps win and its left and top edges stay in view.
        if (bounds.right > desk.right) OffsetRect(&bounds, int16_t(desk.right - bounds.right), 0);
        if (bounds.left < desk.left) OffsetRect(&bounds, int16_t(desk.left - bounds.left), 0);
        if (bounds.bottom > desk.bottom) OffsetRect(&bounds, 0, int16_t(desk.bottom - bounds.bottom));
        if (bounds.top < desk.top) OffsetRect(&bounds, 0, int16_t(desk.top - bounds.top));
    }
    const unsigned char no_title[1] = {0};
    WindowPtr strip = NewCWindow(nullptr, &bounds, no_title, true, plainDBox, reinterpret_cast<WindowPtr>(-1), false, 0);
    if (!strip) {
        SetPort(saved);
        return;
    }
    SetPort(strip);
    for (int16_t k = 0; k < s->count; ++k) {
        draw_variant_cell(strip, *s, k);
        frame_variant_cell(k, k == s->variant);
    }
    int16_t under = -1;
    while (StillDown()) {
        const int16_t k = cell_under_mouse(strip, s->count);
        // Frames are redrawn only when the mouse enters another cell. The cell left behind turns
        // white unless it holds the tool's present variant, whose red frame stays.
        if (k == under) continue;
        if (under >= 0 && under != s->variant) frame_variant_cell(under, false);
        if (k >= 0) frame_variant_cell(k, true);
        under = k;
    }
    // The release point is read while the strip is still open and still the port. The window is
    // closed and the old port restored before set_sub_tool, so that what it redraws does not meet
    // a disposed port.
    const int16_t chosen = cell_under_mouse(strip, s->count);
    DisposeWindow(strip);
    SetPort(saved);
    if (chosen >= 0 && chosen != s->variant) set_sub_tool(chosen);
}

}  // namespace

// Button indexes start at 0 and tool numbers at 1: button 4 chooses tool 5.
void tool_button_pressed_now(int16_t i) {
    set_palette_state(palette_table_entry(tool_palette_entry), int16_t(i + 1), false);
    set_current_tool(int16_t(i + 1));
    open_variant_strip();
}

// The palette state is moved to this button, but the tool is not changed here. The strip opens
// only if the button's tool is already the current one, because it lists the current tool's
// variants.
void tool_button_held_now(int16_t i) {
    palette_record* tools = palette_table_entry(tool_palette_entry);
    if (tools && tools->current_state != i + 1) set_palette_state(tools, int16_t(i + 1), false);
    if (tool_selection().current_tool == i + 1) open_variant_strip();
}

void tool_button_double_clicked_now(int16_t i) {
    picture* p = current_picture;
    auto show_in_state = [](int entry, int16_t n, int16_t group) {
        palette_record* palette = palette_table_entry(entry);
        if (!palette || !palette->window) return;
        // `toggle` is called only on a hidden palette, as it would hide one already shown. The
        // palette is then switched to state `n` and the matching buttons are redrawn.
        if (window_object* o = get_window_object(palette->window); o && !o->shown && o->methods.toggle)
            o->methods.toggle(o);
        set_palette_state(palette, n, false);
        refresh_radio_group(group, false);
    };
    switch (i) {
        case 0:
            if (!p) return;
            if (p->zoom != 0) set_document_zoom(0, nullptr);
            center_view_on_picture();
            break;
        case 1:
            if (!p) return;
            fit_to_screen();
            center_view_on_picture();
            break;
        case 2:
            if (p && remove_view_rotation(p)) refresh_text_object(50, false);
            break;
        case 3:
            // Here the window is toggled whether or not it is shown, unlike in show_in_state.
            if (palette_record* brushes = palette_table_entry(2); brushes && brushes->window)
                if (window_object* o = get_window_object(brushes->window); o && o->methods.toggle) o->methods.toggle(o);
            break;
        case 4:
            show_in_state(3, 1, 3);
            break;
        case 5:
            if (!p) return;
            // With a selection the double click drops it; without one it commits the marquee
            // selection.
            if (get_selection_kind(p, nullptr, nullptr))
                deselect_picture(p);
            else
                commit_marquee_selection();
            break;
        case 6:
            // Opens the palette in state 1 when tool7_variant() is 1 and in state 2 otherwise.
            show_in_state(6, tool7_variant() == 1 ? 1 : 2, 18);
            break;
        case 8:
        case 9:
            show_in_state(6, 2, 18);
            break;
        case 10:
        case 11:
            SysBeep(3);
            break;
        case 7:
            paint_bucket_options_dialog();
            break;
        default:
            break;
    }
}

void record_new_tool(int16_t n) {
    record_header(id_new_tool, 0, 10);
    record_bytes(&n, 2, bo_short);
}

// Writes tool and variant as two 16-bit values, in the order sub_tool_command reads them.
// set_tool_variant_now calls this only after its checks, so a recorded variant is a valid and new
// one.
void record_sub_tool(int16_t tool, int16_t k) {
    record_header(id_sub_tool, 0, 12);
    int16_t fields[2] = {tool, k};
    record_bytes(fields, 4, bo_short);
}
