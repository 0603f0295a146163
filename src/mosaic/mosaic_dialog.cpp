/*
 * Runs the mosaic tool's modeless dialog in its own event loop, which handles keys, presses in the
 * document and dialog items and passes other events to the menus or the standard filter. What
 * belongs to one opening sits in one record, cleared on closing, while mode, grout, pop-up choices
 * and position are remembered for the next. The sliders are bound straight to the current tile
 * settings, so a change needs no copying back. Presses act by mode and modifier keys, and an
 * erasing or recolouring drag gathers its changes into one undo record.
 */
#include "mosaic/mosaic_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brush/variant/brush_variant.h"
#include "colour/colour_editing.h"
#include "colour/current_colors.h"
#include "mosaic/lay_by_hand.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_display.h"
#include "mosaic/tile_render.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "palette/dialog_slider.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/quickdraw.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "script/records.h"
#include "selection/color_range.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/view_tools.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t dialog_id = 301;
constexpr int16_t commands_menu = 301, sliders_menu = 302, method_menu = 303;
// Items 6 to 9 are the four mode buttons in mode order; the code converts by item - item_lay + 1,
// so they must stay consecutive.
constexpr int16_t item_done = 1, item_first_slider = 2, item_lay = 6, item_select = 9, item_grout = 10,
                  item_commands = 11, item_set_label = 12, item_set = 13, item_count = 14, item_tracing = 15,
                  item_method = 16;
constexpr int16_t mode_pictures[4] = {130, 131, 132, 162};
constexpr int16_t reset_alert = 302, memory_alert = 11, grout_prompt = 534;
constexpr uint16_t one_tenth = 6554;  // of 65536
constexpr int16_t cross_cursor = 2, pick_cursor = 204, hand_cursor = 205, zoom_in_cursor = 208,
                  zoom_out_cursor = 209;

// The commands of pop-up 11.
enum : int16_t {
    command_reset = 1,
    command_rerender = 2,
    command_mask = 3,
    command_pointed = 5,
    command_edge = 6,
    command_along = 8,
    command_fill = 9,
};

struct slider_spec {
    int16_t label;
    // A member of tile_settings rather than an address, so the table can be constant and is tied
    // to the live settings when the sliders are built.
    Fixed tile_settings::*field;
    Fixed maximum;
    Fixed step;
    bool degrees;
};
constexpr Fixed tenth_px = 6554, hundredth = 655;
// Maximum and step are in 16.16 throughout. The cut is an angle in radians: 102944 / 65536 =
// 1.5708, and a step of 1143 is 0.01744, one degree.
const slider_spec slider_sets[2][4] = {
    {{122, &tile_settings::width, 32 << 16, tenth_px, false},
     {123, &tile_settings::length, 32 << 16, tenth_px, false},
     {124, &tile_settings::pressure, 1 << 16, hundredth, false},
     {125, &tile_settings::grout, 32 << 16, tenth_px, false}},
    {{126, &tile_settings::random_length, 1 << 16, hundredth, false},
     {127, &tile_settings::random_width, 1 << 16, hundredth, false},
     {128, &tile_settings::random_cut, 102944, 1143, true},  // a quarter turn, a degree a step
     {129, &tile_settings::random_grout, 1 << 16, hundredth, false}},
};

// A non-null dialog marks the dialog as up. The pop-ups are given an address inside this record,
// so it may be replaced only before they are installed or after they are disposed of.
struct open_dialog {
    DialogPtr dialog = nullptr;
    picture* p = nullptr;
    uint32_t grout = 0;  // the grout colour being edited
    dialog_slider* sliders[4] = {};
    dialog_popup commands{}, set{}, method{};
    uint16_t command_value = 0;  // pop-up 11 shows its title, never a choice
    bool closing = false;
};

mosaic_dialog_memory memory;
open_dialog open;

void pstring_of(const char* s, unsigned char* out) {
    const size_t n = std::min<size_t>(std::strlen(s), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s, n);
}

void decimal_readout(Fixed v, unsigned char* text) {
    char s[16];
    std::snprintf(s, sizeof s, "%.2f", v / 65536.0);
    pstring_of(s, text);
}

void degree_readout(Fixed v, unsigned char* text) {
    char s[16];
    // From radians in 16.16 to the nearest whole degree: 102944 becomes about 90.0 * 65536, and
    // the half added before the division makes the truncation round.
    std::snprintf(s, sizeof s, "%d", int((v * 180.0 / 3.14159265358979 + 32768) / 65536.0));
    pstring_of(s, text);
}

// Compares addresses and does not read through p, so it can be asked about a picture that has been
// disposed of. The list node must be the first thing in a picture for the cast to hold.
bool picture_alive(const picture* p) {
    for (list_node* n = picture_list.next; n && n != &picture_list; n = n->next)
        if (reinterpret_cast<const picture*>(n) == p) return true;
    return false;
}

size_t tile_count(const picture* p) {
    size_t n = 0;
    // The list is a ring closed by its head; a null next means it was never set up, and it counts
    // as empty.
    if (!p || !p->tile_list.next) return 0;
    for (list_node* t = p->tile_list.next; t != &p->tile_list; t = t->next) ++n;
    return n;
}

template <typename F>
void each_tile(picture* p, F f) {
    if (!p || !p->tile_list.next) return;
    for (list_node* n = p->tile_list.next; n != &p->tile_list;) {
        // The next node is read before the call, so f may unlink the tile it is given.
        list_node* next = n->next;
        f(as_tile(n));
        n = next;
    }
}

WindowPtr document_window_of(const picture* p) { return p && p->window ? p->window->window : nullptr; }

// The view of the document: its content less the scroll bars.
Rect view_area(WindowPtr w) {
    Rect r = w->portRect;
    r.bottom = int16_t(r.bottom - 15);
    r.right = int16_t(r.right - 15);
    return r;
}

FixedPoint picture_point(picture* p, Point local) {
    FixedPoint at{};
    window_to_image_fixed(p, FixedPoint{Fixed(local.h) << 16, Fixed(local.v) << 16}, &at);
    return at;
}

// The mouse in the document, in picture coordinates.
FixedPoint mouse_point(picture* p) {
    // GetMouse answers in the current port's coordinates, so the document's port has to be set
    // first; callers are left with it set.
    SetPort(document_window_of(p));
    Point local{};
    GetMouse(&local);
    return picture_point(p, local);
}

void invalidate_outline(picture* p, const tile_outline* o) {
    if (!o) return;
    Point a{}, b{};
    image_fixed_to_window_pt(p, FixedPoint{o->min_x, o->min_y}, &a);
    image_fixed_to_window_pt(p, FixedPoint{o->max_x, o->max_y}, &b);
    // The min and max keep the rectangle valid whichever corner comes out first. Right and bottom
    // are exclusive in a Rect, so 3 there matches the 2 pixels of margin at the other sides.
    Rect r{int16_t(std::min(a.v, b.v) - 2), int16_t(std::min(a.h, b.h) - 2), int16_t(std::max(a.v, b.v) + 3),
           int16_t(std::max(a.h, b.h) + 3)};
    SetPort(document_window_of(p));
    InvalRect(&r);
}

// The colour a recolour method gives a tile.
uint32_t method_color(int16_t method, uint32_t tile) {
    const method_block& m = current_method();
    const uint32_t current = current_colors().current_color & 0xFFFFFF;
    // Method 1 varies the current colour and the default varies the tile's own; 2, 3 and 4 move
    // the tile a tenth towards black, white or the current colour, so repeated calls go further.
    // The keys c, t and v pass 1, 4 and 5.
    switch (method) {
    case 1: return vary_tile_color(current, m.hue_variability, m.saturation_variability, m.value_variability);
    case 2: return blend_rgb_dithered(tile, 0x000000, one_tenth);
    case 3: return blend_rgb_dithered(tile, 0xFFFFFF, one_tenth);
    case 4: return blend_rgb_dithered(tile, current, one_tenth);
    default: return vary_tile_color(tile, m.hue_variability, m.saturation_variability, m.value_variability);
    }
}

void set_current_color(uint32_t rgb) {
    current_colors().current_color = rgb & 0xFFFFFF;
    color_changed();
}

// ---- Drawing -----------------------------------------------------------------------------------

void draw_slider_item(DialogPtr, int16_t item) {
    const int16_t i = int16_t(item - item_first_slider);
    if (i >= 0 && i < 4 && open.sliders[i]) {
        // The remembered value is made to differ from the bound one, so the update cannot take the
        // read-out as already drawn.
        open.sliders[i]->last_shown = *open.sliders[i]->bound - 1;  // the read-out too
        update_dialog_slider(open.sliders[i]);
    }
}

void draw_commands_item(DialogPtr d, int16_t) {
    dialog_popup* pop = &open.commands;
    // The box of a pop-up with the menu's title in it.
    const uint16_t saved = open.command_value;
    open.command_value = 0;
    draw_dialog_popup(pop);
    open.command_value = saved;
    if (!pop->menu) return;
    GrafPtr port = nullptr;
    GetPort(&port);
    SetPort(d);
    TextFont(0);
    TextSize(12);
    FontInfo fi{};
    GetFontInfo(&fi);
    const Rect& r = pop->item_rect;
    // Centres the line of text: a box from 0 to 20 with ascent 12 and descent 3 puts the baseline
    // at (20 - 1 - 15) / 2 + 12 = 14.
    MoveTo(int16_t(r.left + 5), int16_t((r.top + r.bottom - 1 - fi.ascent - fi.descent) / 2 + fi.ascent));
    DrawString((**pop->menu).menuData);
    SetPort(port);
}

void redraw_item(int16_t item) {
    if (!open.dialog) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(open.dialog);
    draw_mosaic_item(open.dialog, item);
    SetPort(saved);
}

void check_command_items() {
    if (MenuHandle m = open.commands.menu) {
        CheckItem(m, command_pointed, mosaic().pointed_start);
        CheckItem(m, command_edge, mosaic().respect_edge);
    }
}

void show_tracing_check() {
    if (open.dialog) set_item_control(open.dialog, item_tracing, display_flags().tracing_view ? 1 : 0);
}

void set_mode(int16_t mode) {
    const int16_t old = memory.mode;
    // The mode changes before the redraws, since draw_mosaic_item picks the frame colour from it:
    // the old button loses its red frame and the new one gains it.
    memory.mode = mode;
    redraw_item(int16_t(item_lay + old - 1));
    redraw_item(int16_t(item_lay + mode - 1));
    if (mode == mosaic_recolor) enable_dialog_popup(&open.method);
    else disable_dialog_popup(&open.method);
    draw_dialog_popup(&open.method);
}

void redraw_sliders() {
    for (int i = 0; i < 4; ++i) draw_slider_item(open.dialog, int16_t(item_first_slider + i));
}

// ---- Presses in the document ---------------------------------------------------------------------

void erase_press(picture* p) {
    undo_record* r = nullptr;
    // The body runs before the button is asked, so a quick click still acts on a tile. The tiles
    // erased along the drag gather in r and make one undo step; edge tiles are passed over.
    do {
        mosaic_tile* t = tile_at_point(mouse_point(p));
        if (t && !is_edge_tile(t)) {
            erase_mosaic_tile(p, t, &r);
            update_tile_count();
        }
    } while (StillDown());
    if (r) record_erase_tiles(r);
}

void recolor_press(picture* p) {
    undo_record* r = nullptr;
    do {
        // Every pass over a tile applies the method again: a held button darkens step by step.
        if (mosaic_tile* t = tile_at_point(mouse_point(p))) {
            recolor_mosaic_tile(p, t, method_color(int16_t(memory.recolor_method), t->color), &r);
            const tile_outline* o = t->outline;
            rerender_mosaic_rect(p, o->min_x, o->min_y, o->max_x, o->max_y, false);
        }
    } while (StillDown());
    if (r) record_color_tiles(r);
}

void select_press(picture* p, mosaic_tile* first) {
    if (!first) return;
    // The first tile decides for the whole drag: starting on a selected tile deselects, otherwise
    // the drag selects. Tiles already in the wanted state are skipped, so lingering over one does
    // not flip it back.
    const bool selecting = !(first->flags & tile_selected);
    SetPort(document_window_of(p));
    mosaic_tile* t = first;
    do {
        if (t && bool(t->flags & tile_selected) != selecting) {
            if (selecting) {
                t->flags |= tile_selected;
                draw_selected_tile(p, t);
            } else {
                t->flags &= uint16_t(~tile_selected);
                draw_unselected_tile(p, t);
                invalidate_outline(p, t->outline);
            }
        }
        if (!StillDown()) break;
        t = tile_at_point(mouse_point(p));
    } while (true);
}

void lay_press(picture* p, EventRecord* e, mosaic_tile* t) {
    const uint16_t m = e->modifiers;
    // Shift is tested first, then command, then option, so of several held keys the first in this
    // order wins.
    if (m & shiftKey) {
        erase_press(p);
    } else if (m & cmdKey) {
        if (t) set_current_color(t->color);
    } else if (m & optionKey) {
        if (!t) return;
        if (const tile_style* s = find_style_in(p, t->style)) {
            // The sliders point into these settings, so copying a tile's style in needs only a
            // redraw. A style that is not found leaves them alone.
            mosaic().settings = settings_of(s);
            redraw_sliders();
        }
    } else if (mosaic().settings.width != 0 && mosaic().settings.length != 0) {
        lay_tiles_by_hand(e);
        update_tile_count();
    }
}

void document_press(picture* p, EventRecord* e) {
    WindowPtr w = document_window_of(p);
    SetPort(w);
    Point local = e->where;
    GlobalToLocal(&local);
    const uint16_t m = e->modifiers;
    // The space bar takes the press for zooming or scrolling whatever the mode, so no tile is
    // touched by it.
    if (space_bar_down()) {
        if (m & cmdKey) {
            const int16_t level = int16_t(p->zoom + ((m & optionKey) ? -1 : 1));
            // At the ends of the range, -8 and 8, a further step is ignored, but the press is
            // still used up.
            if (level >= -8 && level <= 8) {
                EventRecord at = *e;
                at.where = local;
                set_document_zoom(level, &at);
            }
            return;
        }
        EventRecord at = *e;
        at.where = local;
        grabber_start(get_window_object(w), &at);
        while (StillDown()) {
            grabber_track();
            uint32_t t;
            Delay(1, &t);
        }
        grabber_end();
        return;
    }
    // Looked up before the mode is considered. It may be null, and the branches that use it test
    // for that.
    mosaic_tile* t = tile_at_point(picture_point(p, local));
    switch (memory.mode) {
    case mosaic_lay:
        lay_press(p, e, t);
        break;
    case mosaic_erase:
        erase_press(p);
        break;
    case mosaic_recolor:
        if (m & cmdKey) {
            if (t) set_current_color(t->color);
        } else {
            recolor_press(p);
        }
        break;
    case mosaic_select:
        if (m & cmdKey) select_connected_tiles(p, e);
        else select_press(p, t);
        break;
    default:
        break;
    }
}

void set_document_cursor(picture* p, const EventRecord& e) {
    WindowPtr w = document_window_of(p);
    WindowPtr hit = nullptr;
    if (FindWindow(e.where, &hit) != inContent || hit != w) return;
    SetPort(w);
    Point local = e.where;
    GlobalToLocal(&local);
    const Rect view = view_area(w);
    if (!PtInRect(local, &view)) return;
    const uint16_t m = e.modifiers;
    // The space bar outranks the mode here as in document_press; command shows the picker in the
    // two modes where it takes up a tile's colour.
    if (space_bar_down()) set_cursor_by_id((m & cmdKey) ? ((m & optionKey) ? zoom_out_cursor : zoom_in_cursor) : hand_cursor);
    else if ((m & cmdKey) && (memory.mode == mosaic_lay || memory.mode == mosaic_recolor)) set_cursor_by_id(pick_cursor);
    else set_cursor_by_id(cross_cursor);
}

// ---- Items ---------------------------------------------------------------------------------------

void grout_item() {
    Str255 prompt{};
    GetIndString(prompt, 1, grout_prompt);
    const uint32_t g = open.grout;
    // Times 257 spreads a byte over 16 bits: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF, and the
    // shift by 8 below takes it back exactly.
    const RGBColor in{uint16_t(((g >> 16) & 0xFF) * 257), uint16_t(((g >> 8) & 0xFF) * 257), uint16_t((g & 0xFF) * 257)};
    RGBColor out{};
    if (!GetColor(Point{-1, -1}, prompt, &in, &out)) return;
    const uint32_t rgb = uint32_t(out.red >> 8) << 16 | uint32_t(out.green >> 8) << 8 | uint32_t(out.blue >> 8);
    // The stored colour has its top byte set, while change_grout_color gets the bare RGB. Keeping
    // it in memory too makes it the grout of the next mosaic started from this dialog.
    open.grout = rgb | 0xFF000000u;
    memory.grout = open.grout;
    redraw_item(item_grout);
    change_grout_color(rgb);
}

void commands_item() {
    dialog_popup* pop = &open.commands;
    if (!pop->menu) return;
    check_command_items();
    SetPort(open.dialog);
    Point corner{pop->item_rect.top, pop->item_rect.left};
    LocalToGlobal(&corner);
    // The low word of the result is the entry, the high word the menu; 0 means nothing was chosen
    // and falls to the default case.
    const int16_t chosen = int16_t(PopUpMenuSelect(pop->menu, corner.v, corner.h, 0) & 0xFFFF);
    mosaic_state& m = mosaic();
    switch (chosen) {
    case command_reset:
        if (caution_alert_centered(reset_alert) != 2) break;
        reset_mosaic();
        update_tile_count();
        break;
    case command_rerender:
        rerender_whole_mosaic();
        break;
    case command_mask:
        render_mosaic_into_mask_recorded();
        break;
    case command_pointed:
        m.pointed_start = !m.pointed_start;
        break;
    case command_edge:
        set_respect_edge(m.respect_edge ? 0 : 1);
        update_tile_count();
        break;
    case command_along:
        lay_tiles_along_selection();
        update_tile_count();
        break;
    case command_fill:
        fill_selection_with_tiles();
        update_tile_count();
        break;
    default:
        break;
    }
    check_command_items();
}

void dialog_item(int16_t item, const EventRecord& e) {
    if (item == item_done) {
        open.closing = true;
    } else if (item >= item_first_slider && item < item_lay) {
        dialog_slider* s = open.sliders[item - item_first_slider];
        SetPort(open.dialog);
        Point local = e.where;
        GlobalToLocal(&local);
        if (s && dialog_slider_hit(local, s)) track_dialog_slider(s, local);
    } else if (item >= item_lay && item <= item_select) {
        set_mode(int16_t(item - item_lay + 1));
    } else if (item == item_grout) {
        grout_item();
    } else if (item == item_commands) {
        commands_item();
    } else if (item == item_set) {
        // The pop-up is bound to memory.slider_set, so its value already holds the new choice
        // here; the sliders are then replaced by those of the chosen set.
        if (track_dialog_popup(&open.set)) build_mosaic_sliders(open.dialog, open.set.value ? *open.set.value : 1);
    } else if (item == item_tracing) {
        tracing_paper_click(open.p);
        show_tracing_check();
    } else if (item == item_method) {
        track_dialog_popup(&open.method);
    }
}

// ---- Keys ----------------------------------------------------------------------------------------

void recolor_selected(picture* p, int16_t method) {
    undo_record* r = nullptr;
    Fixed min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    each_tile(p, [&](mosaic_tile* t) {
        if (!(t->flags & tile_selected)) return;
        // The first tile recoloured fills r, so a null r tells that the box still has to be
        // started. Growing it from the zeros would stretch it to the picture's origin.
        const bool first = !r;
        recolor_mosaic_tile(p, t, method_color(method, t->color), &r);
        const tile_outline* o = t->outline;
        if (first) {
            min_x = o->min_x, min_y = o->min_y, max_x = o->max_x, max_y = o->max_y;
        } else {
            min_x = std::min(min_x, o->min_x), min_y = std::min(min_y, o->min_y);
            max_x = std::max(max_x, o->max_x), max_y = std::max(max_y, o->max_y);
        }
    });
    if (!r) return;
    // One rendering of the union of the outlines, after the selected tiles have their new colours,
    // instead of one for each tile.
    rerender_mosaic_rect(p, min_x, min_y, max_x, max_y, true);
    if (WindowPtr w = document_window_of(p)) {
        SetPort(w);
        InvalRect(&w->portRect);
    }
    record_color_tiles(r);
}

// True when the key closes the dialog.
bool dialog_key(picture* p, const EventRecord& e) {
    const uint8_t ch = uint8_t(e.message & charCodeMask);
    if (ch == 13 || ch == 3) return true;
    // With command held the plain letters below are not reached, so command-C does not recolour.
    if (e.modifiers & cmdKey) {
        if (ch == 'z' || ch == 'Z') apply_undo(false);
        else if (ch == 'y' || ch == 'Y') apply_redo();
        else return false;
        update_tile_count();
        return false;
    }
    switch (ch) {
    case '$': draw_grout_outlines(p); break;
    case '#': draw_tile_outlines(p); break;
    case '%': regrout_tiles(); break;
    case 'a': select_all_tiles(p); break;
    case 'd': deselect_all_tiles(p); break;
    case 'c': recolor_selected_tiles(p); break;
    case 't': tint_selected_tiles(p); break;
    case 'v': vary_selected_tiles(p); break;
    default: break;  // backspace and delete among them
    }
    return false;
}

// ---- Opening and closing -------------------------------------------------------------------------

void install_popups(DialogPtr d) {
    clear_dialog_popups(d);
    // Each pop-up is bound to the address of its value: slider_set and recolor_method lie in
    // memory and so outlive the dialog, while command_value does not.
    install_dialog_popup(&open.commands, d, 0, item_commands, kNoPopupItem, commands_menu, nullptr,
                         &open.command_value, draw_commands_item, false);
    install_dialog_popup(&open.set, d, 0, item_set, item_set_label, sliders_menu, nullptr, &memory.slider_set,
                         nullptr, true);
    install_dialog_popup(&open.method, d, 0, item_method, kNoPopupItem, method_menu, nullptr, &memory.recolor_method,
                         nullptr, true);
    update_dialog_popup(&open.set);
    update_dialog_popup(&open.method);
}

void dispose_sliders() {
    for (dialog_slider*& s : open.sliders) {
        if (s) dispose_dialog_slider(s);
        s = nullptr;
    }
}

// Everything the dialog holds goes; the document is redrawn without the dialog's marks.
void close_dialog() {
    picture* p = open.p;
    mosaic_state& m = mosaic();
    // Asked once, before anything is released; a picture closed under the dialog gets no edge-tile
    // removal, no grout and no redraw.
    const bool alive = picture_alive(p);
    if (alive && m.respect_edge) {
        // remove_edge_tiles takes no picture, so the dialog's picture is made current for the call
        // and the former one put back.
        picture* saved = current_picture;
        current_picture = p;
        remove_edge_tiles();
        current_picture = saved;
    }
    if (alive) p->grout_color = open.grout;
    if (open.dialog) {
        // The position must be read while the window exists, and the sliders and pop-ups go before
        // the dialog that holds them.
        SetPort(open.dialog);
        Point corner{0, 0};
        LocalToGlobal(&corner);
        memory.position = corner;
        memory.placed = true;
        dispose_sliders();
        dispose_dialog_popups(open.dialog);
        DisposeDialog(open.dialog);
    }
    free_tile_buffers();
    if (alive) {
        if (WindowPtr w = document_window_of(p)) {
            SetPort(w);
            InvalRect(&w->portRect);
        }
    }
    open = open_dialog{};
    mosaic_pool().dialog_up = false;
    adjust_menus();
}

// The picture ready for the dialog: its coverage map, or a new mosaic. False when it could
// not be had (the picture as it was).
bool prepare_picture(picture* p) {
    if (!list_is_empty(&p->tile_list)) {
        if (!alloc_coverage_map(p)) {
            message_alert(memory_alert);
            return false;
        }
        record_command(id_alloc_fd);
        return true;
    }
    // After a failure, the newest record from before tells whether the attempt left a record of
    // its own; only then is there something to undo. Undoing without that test could take back the
    // user's earlier step.
    undo_record* before = newest_undo_record(p);
    if (init_mosaic_with(memory.grout)) return true;
    // A cancel of the saving dropped the record; a canvas that could not be had is undone.
    undo_record* r = newest_undo_record(p);
    if (r && r != before && r->kind == 30) apply_undo(true);
    return false;
}

}  // namespace

mosaic_dialog_memory& mosaic_dialog_settings() { return memory; }

void reset_mosaic_dialog() {
    // Closing comes first: clearing the records alone would leave the window and its sliders
    // without an owner.
    if (open.dialog) close_dialog();
    memory = mosaic_dialog_memory{};
    open = open_dialog{};
}

// Installed as the drawing procedure of the dialog's user items, so it can be called during
// updates as well as from redraw_item.
void draw_mosaic_item(DialogPtr d, int16_t item) {
    if (item >= item_first_slider && item < item_lay) {
        draw_slider_item(d, item);
        return;
    }
    if (item < item_lay || item > item_grout) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    const Rect box = dialog_item_box(d, item);
    if (item == item_grout) {
        PenNormal();
        ForeColor(blackColor);
        FrameRect(&box);
        Rect inner = box;
        InsetRect(&inner, 1, 1);
        const uint32_t g = open.grout;
        const RGBColor c{uint16_t(((g >> 16) & 0xFF) * 257), uint16_t(((g >> 8) & 0xFF) * 257),
                         uint16_t((g & 0xFF) * 257)};
        RGBForeColor(&c);
        PaintRect(&inner);
        ForeColor(blackColor);
    } else {
        const int16_t mode = int16_t(item - item_lay + 1);
        Rect inner = box;
        InsetRect(&inner, 4, 4);
        if (PicHandle pic = GetPicture(mode_pictures[mode - 1])) DrawPicture(pic, &inner);
        PenNormal();
        PenSize(2, 2);
        const RGBColor red{0xFFFF, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        // The other buttons get a white frame instead of none, which wipes the red one left by an
        // earlier mode. The picture is inset by 4 and so stays clear of the 2-pixel frame.
        RGBForeColor(mode == memory.mode ? &red : &white);
        FrameRect(&box);
        PenNormal();
        ForeColor(blackColor);
    }
    SetPort(saved);
}

void slider_area(const dialog_slider* s, Rect* out) {
    Rect r = s->frame;
    // With a label width of 50 the area reaches 3 + 50 + 3 = 56 pixels left of the frame and 40 +
    // 3 = 43 right of it.
    r.left = int16_t(r.left - 3 - slider_label_width());
    r.right = int16_t(r.right + 40);  // the read-out
    InsetRect(&r, -3, -3);
    *out = r;
}

void build_mosaic_sliders(DialogPtr d, uint16_t which) {
    if (!d) return;
    dispose_sliders();
    slider_label_width() = 0;
    // The labels of both sets are measured, not just those of the set shown, so the label column
    // keeps its width when the user changes sets.
    for (const auto& set : slider_sets)
        for (const slider_spec& s : set) measure_slider_label(2, s.label, slider_label_font, slider_label_size);
    const slider_spec* set = slider_sets[which == 2 ? 1 : 0];
    tile_settings& settings = mosaic().settings;
    SetPort(d);
    for (int i = 0; i < 4; ++i) {
        const int16_t item = int16_t(item_first_slider + i);
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // For a user item the handle slot carries the drawing procedure, hence the casts.
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_mosaic_item)), &box);
        EraseRect(&box);
        // The slider gets the address of the field itself, picked through the table's member
        // pointer. The settings must therefore stay in place as long as the slider exists.
        open.sliders[i] = new_item_slider(d, box, 2, set[i].label, 0, set[i].maximum, &(settings.*set[i].field),
                                          nullptr, set[i].degrees ? degree_readout : decimal_readout, set[i].step);
    }
    redraw_sliders();
}

void update_tile_count() {
    if (!open.dialog) return;
    set_item_number(open.dialog, item_count, int32_t(std::min<size_t>(tile_count(open.p), INT32_MAX)));
}

void select_all_tiles(picture* p) {
    each_tile(p, [](mosaic_tile* t) { t->flags |= tile_selected; });
    if (WindowPtr w = document_window_of(p)) {
        SetPort(w);
        InvalRect(&w->portRect);
    }
}

void deselect_all_tiles(picture* p) {
    each_tile(p, [](mosaic_tile* t) { t->flags &= uint16_t(~tile_selected); });
    if (WindowPtr w = document_window_of(p)) {
        SetPort(w);
        InvalRect(&w->portRect);
    }
}

void recolor_selected_tiles(picture* p) { recolor_selected(p, 1); }
void tint_selected_tiles(picture* p) { recolor_selected(p, 4); }
void vary_selected_tiles(picture* p) { recolor_selected(p, 5); }

void select_connected_tiles(picture* p, const EventRecord* e) {
    WindowPtr w = document_window_of(p);
    SetPort(w);
    Point local = e->where;
    GlobalToLocal(&local);
    mosaic_tile* pressed = tile_at_point(picture_point(p, local));
    if (!pressed) return;
    start_color_range(pressed->color);
    // While the button stays down, the colours of the tiles passed over are added to the range, so
    // a drag picks several shades.
    while (StillDown())
        if (mosaic_tile* t = tile_at_point(mouse_point(p))) add_color_to_range(t->color);
    // The range has to be closed and its tables built before color_in_range is asked below.
    close_hue_range();
    build_color_range_tables();
    each_tile(p, [](mosaic_tile* t) { t->flags &= uint16_t(~(tile_selected | tile_marked)); });
    pressed->flags |= tile_selected;
    // Bounding boxes of the grout outlines are compared, edges included, so tiles that just meet
    // count as touching; slanted tiles whose boxes overlap pass as well.
    auto touch = [](const tile_outline* a, const tile_outline* b) {
        return a && b && a->min_x <= b->max_x && b->min_x <= a->max_x && a->min_y <= b->max_y && b->min_y <= a->max_y;
    };
    // Neighbours found in a pass are marked first and selected after it, so a pass adds one ring.
    // In a row A, B, C with A pressed, the first pass takes B, the second C, and the third finds
    // nothing. A further pass needs a newly selected tile, so the loop must end.
    for (bool changed = true; changed;) {
        changed = false;
        each_tile(p, [&](mosaic_tile* t) {
            if (t->flags & tile_selected || !color_in_range(t->color)) return;
            each_tile(p, [&](mosaic_tile* s) {
                if ((s->flags & tile_selected) && !(t->flags & tile_marked) && touch(t->grout, s->grout))
                    t->flags |= tile_marked;
            });
        });
        each_tile(p, [&](mosaic_tile* t) {
            if (!(t->flags & tile_marked)) return;
            t->flags = uint16_t((t->flags & ~tile_marked) | tile_selected);
            changed = true;
        });
    }
    each_tile(p, [&](mosaic_tile* t) {
        if (t->flags & tile_selected) invalidate_outline(p, t->outline);
    });
}

void mosaic_dialog() {
    picture* p = current_picture;
    if (!p || !document_window_of(p) || open.dialog) return;
    InitCursor();
    DialogPtr d = show_new_dialog(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    if (memory.placed)
        MoveWindow(d, memory.position.h, memory.position.v, true);
    else
        move_clear_of_palettes(d);  // its Done button never under a palette
    open = open_dialog{};
    open.dialog = d;
    open.p = p;
    mosaic_pool().dialog_up = true;
    install_popups(d);
    build_mosaic_sliders(d, memory.slider_set);
    for (int16_t item = item_lay; item <= item_grout; ++item) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_mosaic_item)), &box);
    }
    // Set before prepare_picture because close_dialog writes it back to the picture: a failed
    // preparation then leaves the grout as it was.
    open.grout = p->grout_color;
    check_command_items();
    if (memory.mode == mosaic_recolor) enable_dialog_popup(&open.method);
    else disable_dialog_popup(&open.method);
    show_tracing_check();
    adjust_menus();

    if (!prepare_picture(p)) {
        close_dialog();
        return;
    }
    open.grout = p->grout_color;
    redraw_item(item_grout);
    alloc_tile_buffers(p);
    mosaic_state& m = mosaic();
    // Pointers from an earlier session must not be taken for tiles of this picture.
    for (mosaic_tile*& t : m.edge_tiles) t = nullptr;
    if (m.respect_edge) {
        lay_edge_tiles();
        record_respect_edge(1);
    }
    update_tile_count();

    int idle = 0;
    while (!open.closing) {
        // Handling an event can close the document, so this is asked at the start of each pass,
        // before p is used.
        if (!picture_alive(p)) {
            open.p = nullptr;  // closed under the dialog: nothing of it is touched
            break;
        }
        EventRecord e{};
        const dialog_loop_pass pass = next_dialog_loop_event(&e, &idle);
        if (pass == dialog_loop_pass::gave_up) break;  // a headless run
        if (pass == dialog_loop_pass::none) {
            set_document_cursor(p, e);
            continue;
        }
        // Keys are taken before the Dialog Manager sees them, as they are commands here.
        if (e.what == keyDown || e.what == autoKey) {
            if (dialog_key(p, e)) break;
            continue;
        }
        if (e.what == mouseDown) {
            WindowPtr hit = nullptr;
            const int16_t part = FindWindow(e.where, &hit);
            WindowPtr w = document_window_of(p);
            if (part == inMenuBar) {
                // The menus stay live beside the modeless dialog (File > Quit is refused).
                SetCursor(&kArrowCursor);
                adjust_edit_menu();
                do_menu_command(MenuSelect(e.where), e.modifiers);
                update_tile_count();  // Edit > Undo among them
                continue;
            }
            // The scroll bars lie outside the view, so presses on them pass on to the standard
            // filter below.
            if (part == inContent && hit && hit == w) {
                SetPort(w);
                Point local = e.where;
                GlobalToLocal(&local);
                const Rect view = view_area(w);
                if (PtInRect(local, &view)) {
                    document_press(p, &e);
                    continue;
                }
            }
        }
        // Updates, the dialog's own among them, are left to the standard filter.
        if (IsDialogEvent(&e) && e.what != updateEvt) {
            DialogPtr which = nullptr;
            int16_t item = 0;
            if (DialogSelect(&e, &which, &item) && which == d) dialog_item(item, e);
            continue;
        }
        // Other windows: a colour or clone-colour change there shows in the dialog.
        const uint32_t colour = current_colors().current_color;
        const uint8_t clone = current_method().use_clone_color;
        standard_dialog_filter(&e, d, 0, nullptr);
        if (open.dialog && (colour != current_colors().current_color || clone != current_method().use_clone_color)) {
            SetPort(d);
            InvalRect(&d->portRect);
        }
    }
    if (!picture_alive(p)) open.p = nullptr;
    close_dialog();
}
