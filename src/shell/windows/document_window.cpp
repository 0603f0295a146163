/*
 * Opens, draws, switches and closes document windows, and keeps the geometry that ties a picture
 * to its view. A picture and its window record point at each other, and document_windows() holds
 * the current window and the open pictures. Coordinates pass through image pixels, window pixels
 * at the current zoom and rotation, and scroll space, where the picture lies inside margins.
 * Extents are computed first, then positions, then the visible rectangle; scroll bars and drawing
 * read the results. Opening and closing both end by updating the current document and the controls
 * that show it.
 */
#include "shell/windows/document_window.h"

#include "shape/annotations.h"
#include "ui/display_flags.h"
#include "shape/text_typing.h"

#include "shape/shape_outlines.h"
#include "shell/commands/tool_selection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "brush/stores/clone_source.h"
#include "floater/floater_services.h"
#include "materials/material_libraries.h"
#include "palette/runtime/palette_refresh.h"
#include "selection/frisket_palette.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "document/document_setup.h"
#include "document/movie/frame_stack.h"
#include "mosaic/auto_tiling.h"
#include "mosaic/tile_display.h"
#include "network/ring_session.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/events/events.h"
#include "platform/draw/regions.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/playback.h"
#include "script/stroke_playback.h"
#include "shell/commands/menu_enabling.h"
#include "floater/floater_handles.h"
#include "shell/windows/document_actions.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_cursor.h"
#include "shell/windows/document_frame.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_placement.h"
#include "shell/windows/document_readouts.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/rulers.h"
#include "shell/windows/view_tools.h"

namespace {

document_window_state& state = document_windows();

constexpr uint32_t margin_colour = 0x606060;
constexpr int16_t bar = 15;  // the scroll bars' strip at the bottom and right
constexpr int16_t rotation_readout = 50;  // the interface's text object of the view rotation

int16_t level_of(const picture* p) { return (p->zoom >= -8 && p->zoom <= 8) ? p->zoom : 0; }

// The picture points at the record's window object, so the cast holds only while that object is
// the record's first member. A picture without a window gives null.
document_window_record* record_of(picture* p) {
    return p && p->window ? reinterpret_cast<document_window_record*>(p->window) : nullptr;
}

Rect content_of(WindowPtr w) { return w->portRect; }

int16_t height_of(const Rect& r) { return int16_t(r.bottom - r.top); }
int16_t width_of(const Rect& r) { return int16_t(r.right - r.left); }

// The view of `height` by `width` window pixels, with the picture's centre at its centre.
void set_view_size(view_mapping& v, int16_t height, int16_t width) {
    v.view_rect = Rect{0, 0, height, width};
    v.offset_x = Fixed((int32_t(width) / 2) << 16);
    v.offset_y = Fixed((int32_t(height) / 2) << 16);
    v.view_height = height;
    v.view_width = width;
}

// A 16.16 picture coordinate in window pixels (16.16) at the zoom level.
int64_t fixed_to_window(int64_t v, int16_t level) {
    int64_t f = zoom_factor(level);
    return level < 0 ? v / f : v * f;
}

// Magnified levels divide rounding down, so that mapping the result forward again never
// passes the window point it came from.
int64_t fixed_to_image(int64_t v, int16_t level) {
    int64_t f = zoom_factor(level);
    if (level < 0) return v * f;
    // With a factor of 3, -7 gives -3, which maps forward to -9, short of -7; plain division would
    // give -2 and then -6, past it.
    return v >= 0 ? v / f : -((-v + f - 1) / f);
}

int32_t round_fixed(int64_t v) { return int32_t(v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16)); }

// A picture vector (16.16) in window units: the forward matrix of a rotated view, else the
// zoom table.
void map_to_window(const picture* p, int64_t x, int64_t y, int64_t* wx, int64_t* wy) {
    // The matrix already holds the zoom as well as the rotation, since refresh_view_geometry_ex
    // scales it. Only a vector is mapped: neither the scroll origin nor the view's offset takes
    // part.
    if (p->view_rotated) {
        const Fixed2x2& m = p->view.forward;
        *wx = (int64_t(m.a) * x + int64_t(m.b) * y) >> 16;
        *wy = (int64_t(m.c) * x + int64_t(m.d) * y) >> 16;
        return;
    }
    int16_t level = level_of(p);
    *wx = fixed_to_window(x, level);
    *wy = fixed_to_window(y, level);
}

void map_to_image(const picture* p, int64_t wx, int64_t wy, int64_t* x, int64_t* y) {
    if (p->view_rotated) {
        const Fixed2x2& m = p->view.inverse;
        *x = (int64_t(m.a) * wx + int64_t(m.b) * wy) >> 16;
        *y = (int64_t(m.c) * wx + int64_t(m.d) * wy) >> 16;
        return;
    }
    int16_t level = level_of(p);
    *x = fixed_to_image(wx, level);
    *y = fixed_to_image(wy, level);
}

// The bounds of the picture in window units (whole pixels, before the margins are added).
struct pixel_bounds {
    int64_t top, left, bottom, right;
};

// Bounds are widened to whole pixels: the shift rounds down, also below zero (-0.5 gives -1), and
// ceil_pixel rounds up (0.25 gives 1).
int64_t floor_pixel(int64_t v) { return v >> 16; }
int64_t ceil_pixel(int64_t v) { return (v + 0xFFFF) >> 16; }

pixel_bounds picture_window_bounds(const picture* p) {
    const int64_t w = int64_t(p->width) << 16, h = int64_t(p->height) << 16;
    // A rotated corner can land left of or above the origin, so all four are mapped. A quarter
    // turn of a picture 100 wide and 50 high can span -50 to 0 across and 0 to 100 down.
    const int64_t xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = INT64_MIN, max_y = INT64_MIN;
    for (int i = 0; i < 4; ++i) {
        int64_t wx, wy;
        map_to_window(p, xs[i], ys[i], &wx, &wy);
        min_x = std::min(min_x, wx);
        min_y = std::min(min_y, wy);
        max_x = std::max(max_x, wx);
        max_y = std::max(max_y, wy);
    }
    return pixel_bounds{floor_pixel(min_y), floor_pixel(min_x), ceil_pixel(max_y), ceil_pixel(max_x)};
}

// The picture's rectangle in scroll space.
void picture_scroll_rect(const picture* p, const document_view& v, int32_t* top, int32_t* left,
                         int32_t* bottom, int32_t* right) {
    // The edges stop at a quarter of the 32-bit range, so that adding the margins later cannot
    // overflow. Rotated bounds that begin below zero are moved to begin at the margin.
    pixel_bounds b = picture_window_bounds(p);
    *top = v.v_margin;
    *left = v.h_margin;
    *bottom = int32_t(std::min<int64_t>(v.v_margin + (b.bottom - b.top), INT32_MAX / 4));
    *right = int32_t(std::min<int64_t>(v.h_margin + (b.right - b.left), INT32_MAX / 4));
}

void set_identity(Fixed2x2& m) { m = Fixed2x2{0x10000, 0, 0, 0x10000}; }

// The outlines and handles of the shapes over the current picture while a shape tool is current.
void draw_shape_layer(picture* p) {
    if (p == current_picture && is_shape_tool(current_tool())) draw_shape_outlines(p);
}

// The margins and the picture are drawn first, then outlines, frame, rulers and guides over them.
// These overlays are left out when the drawing was interrupted; the invalidated tiles bring
// another update that can add them.
void document_draw(window_object* self, EventRecord*) {
    picture* p = self->picture;
    if (!p) return;
    // The caret is drawn in XOR: taken off the old image first and put back over the new one.
    const bool caret = p == current_picture && text_typing().caret_shown && text_tool_editing(p);
    if (caret) toggle_text_caret(p);
    erase_view_margins(p);
    // A grabber drag shows the picture as it moves: never interrupted.
    bool interrupted = false;
    RgnHandle pending = grabber_dragging() ? nullptr : NewRgn();
    if (!pending) {
        draw_picture(p, nullptr, nullptr);
    } else {
        // An interrupted drawing leaves the undrawn tiles invalid for a later update.
        interrupted = draw_picture(p, nullptr, pending);
        if (interrupted) InvalRgn(pending);
        DisposeRgn(pending);
    }
    if (!interrupted) {
        draw_mosaic_tile_outlines(p);
        if (auto_tiling().triangulation_shown) draw_mosaic_triangulation(p);
        if (display_flags().annotations_shown) draw_annotations(p, p);
        draw_shape_layer(p);
        if (p == current_picture && p->selection_floating && !is_shape_tool(current_tool()) &&
            current_tool() != tool_text)
            draw_transform_frame(p);
        draw_rulers(p);
        draw_guides(p);
        if (self->window) draw_window_icon_strip(self->window);
    }
    if (caret) toggle_text_caret(p);
}

// Brings the document of an activated window forward and makes it current.
void activate_document(WindowPtr w) {
    document_window_record* r = document_record(w);
    if (!r || !r->object.picture || w == state.current_document_window) return;
    restore_maximised_document();
    select_document_window(w);
    // The state still names the old window here; make_document_current replaces it only at the
    // end, so the old window can be found and its strip redrawn.
    if (WindowPtr old = state.current_document_window) {
        HiliteWindow(old, false);
        draw_window_icon_strip(old);
    }
    HiliteWindow(w, true);
    make_document_current(r->object.picture, w);
}

void document_activate(window_object* self, EventRecord* event) {
    WindowPtr w = EventWindow(*event);
    if (!w) w = self->window;
    if (event->modifiers & activeFlag) {
        if (w != state.current_document_window) {
            activate_document(w);
            return;
        }
    } else if (w == state.current_document_window) {
        // Deactivated in favour of another document: take that activation now.
        EventRecord next{};
        // EventAvail only looks. The event is taken from the queue once it is known to be for
        // another document, so that it is not handled a second time; anything else stays queued.
        if (EventAvail(activMask, &next) && (next.modifiers & activeFlag)) {
            WindowPtr other = EventWindow(next);
            if (other && other != w && document_record(other)) {
                GetNextEvent(activMask, &next);
                activate_document(other);
                return;
            }
        }
    }
    // The window stays current but its highlight changed (a dialog came or went): its strips
    // follow, so no part of them keeps the other state's drawing.
    if (document_record(w)) draw_window_icon_strip(w);
    adjust_menus();
}

void document_go_away(window_object* self) {
    if (!ring_allows_input()) {
        message_alert(521);
        return;
    }
    // Closing acts on the current document, so a close request for another window does nothing
    // here. The close is recorded only once it has gone through, not when it was refused.
    if (self->picture && self->picture == current_picture && close_document_window()) record_close();
}

void install_handlers() {
    window_methods& d = kind_handlers().document;
    d.draw = document_draw;
    d.go_away = document_go_away;
    d.activate = document_activate;
    install_document_click_handlers(d);
    install_document_frame_handlers(d);
    install_document_cursor_handlers(d);
}

// A picture not yet in picture_list has its links pointing nowhere.
void append_picture(picture* p) { list_insert(picture_list.prev, &p->node.links); }

}  // namespace

void activate_document_window(WindowPtr window) { activate_document(window); }

// Draws the invalid area at once instead of waiting for an update event, as scrolling needs while
// a bar is held. BeginUpdate limits drawing to that area, and passing no pending region lets the
// drawing run to its end.
void draw_document_update_now(WindowPtr window) {
    window_object* o = window ? get_window_object(window) : nullptr;
    if (!o || !o->picture) return;
    picture* p = o->picture;
    GrafPtr saved;
    GetPort(&saved);
    BeginUpdate(window);
    SetPort(window);
    erase_view_margins(p);
    draw_picture(p, nullptr, nullptr);
    draw_mosaic_tile_outlines(p);
    if (auto_tiling().triangulation_shown) draw_mosaic_triangulation(p);
    if (display_flags().annotations_shown) draw_annotations(p, p);
    draw_shape_layer(p);
    draw_rulers(p);
    draw_guides(p);
    draw_window_icon_strip(window);
    EndUpdate(window);
    SetPort(saved);
}

// Null for no window, for a window without an object and for other kinds, so callers use it to
// test for a document window.
document_window_record* document_record(WindowPtr window) {
    window_object* o = window ? get_window_object(window) : nullptr;
    if (!o || !is_window_kind(o, kind_document)) return nullptr;
    return reinterpret_cast<document_window_record*>(o);
}

bool document_visible_rect_now(const picture* p, Rect* visible) {
    document_window_record* r = p && p->port ? document_record(reinterpret_cast<WindowPtr>(p->port)) : nullptr;
    if (!r) return false;
    *visible = r->view.visible_rect;
    return true;
}

void next_untitled_file_now(document_file_record* file) {
    Str255 prefix;
    GetIndString(prefix, 1, 6);
    char name[300];
    // The prefix is a Pascal string, with a length byte and no end mark, hence the explicit
    // length. A prefix P with the counter at 3 gives P-3, and the counter moves on even if no
    // picture comes of it.
    std::snprintf(name, sizeof name, "%.*s-%d", int(prefix[0]), reinterpret_cast<const char*>(prefix + 1),
                  int(state.untitled_counter));
    ++state.untitled_counter;
    *file = document_file_record{};
    int16_t volume = 0;
    int32_t directory = 0;
    if (HGetVol(nullptr, &volume, &directory) == noErr) {
        // Volume numbers can be negative and are sign-extended: -1 is kept as 0xFFFFFFFF. If the
        // lookup fails, both fields keep the values of the fresh record.
        file->volume = uint32_t(int32_t(volume));
        file->directory = uint32_t(directory);
    }
    size_t len = std::min<size_t>(std::strlen(name), 255);
    file->name[0] = uint8_t(len);
    std::memcpy(file->name + 1, name, len);
}

bool create_new_picture_now(int16_t width, int16_t height, double resolution, uint16_t setting1,
                            uint16_t setting2, uint16_t setting3, uint32_t paper_colour, int16_t no_picture_alert) {
    restore_maximised_document();
    document_file_record file{};
    next_untitled_file(&file);
    picture* p = (width >= 1 && height >= 1) ? new_document_picture(height, width, &file) : nullptr;
    if (!p) {
        message_alert(no_picture_alert);
        return false;
    }
    p->whole_rect = Rect{0, 0, height, width};
    p->node.bounds = p->whole_rect;
    p->resolution = float(resolution);
    p->width_unit = int16_t(setting1);
    p->height_unit = int16_t(setting2);
    p->resolution_unit = int16_t(setting3);
    p->view_settings[0] = setting3;
    // The top byte is forced to 0xFF for the pixels but dropped from the stored colour: 0x00F0E0D0
    // is filled as 0xFFF0E0D0 and kept as 0xF0E0D0.
    fill_picture_rect(p, &p->whole_rect, 0xFF000000u | (paper_colour & 0xFFFFFF), true, false);
    // A failed opening has already freed the picture, so it must not be touched or freed here.
    if (!open_document_window(p)) return false;
    p->frisket_draw_mode = 0;
    p->frisket_display_mode = 0;
    p->mask_view = 0;
    p->item_masking_on = 0;
    list_init(&p->frisket_list);
    p->paper_colour = paper_colour & 0xFFFFFF;
    return true;
}

// Takes over the picture: when the record or the window cannot be made, the picture is freed
// before false is returned. It joins the lists of open documents only after its window exists.
bool open_document_window_now(picture* p) {
    if (!p) return false;
    restore_maximised_document();
    hide_brush_playback_marker();
    install_handlers();
    void* block = NewPtrClear(sizeof(document_window_record));
    if (!block) {
        message_alert(11);
        free_picture_record(p);
        return false;
    }
    // The record is built inside a block from NewPtrClear, so closing has to run its destructor by
    // hand and then release the block with DisposePtr.
    auto* r = new (block) document_window_record{};
    init_window_object(&r->object, kind_document);
    if (p->zoom < -8 || p->zoom > 8) p->zoom = 0;

    // In 32 bits: a large picture magnified passes 16.
    const int32_t f = zoom_factor(p->zoom);
    // At a reduced level a part pixel counts as a whole one, so 101 rows at a factor of 2 need 51;
    // enlarged, 5000 rows at a factor of 8 need 40000.
    const int32_t dv = p->zoom > 0 ? int32_t(p->height) * f : (int32_t(p->height) + f - 1) / f;
    const int32_t dh = p->zoom > 0 ? int32_t(p->width) * f : (int32_t(p->width) + f - 1) / f;
    RgnHandle gray = GetGrayRgn();
    Rect area = gray ? (*gray)->rgnBBox : Rect{0, 0, 480, 640};
    area.left = int16_t(area.left + 1);
    area.top = int16_t(area.top + 1 + kTitleBarHeight);
    area.bottom = int16_t(area.bottom - 2 * 1 + 2);
    area.right = int16_t(area.right - 2 * 1);
    const Rect bounds = new_document_bounds(area, dh + bar, dv + bar);

    Str255 title;
    GetIndString(title, 1, 6);
    if (WindowPtr old = state.current_document_window) {
        HiliteWindow(old, false);
        draw_window_icon_strip(old);
    }
    WindowPtr w = NewCWindow(nullptr, &bounds, title, true, zoomDocProc, kFirstWindowOfClass, true, 0);
    if (!w) {
        DisposePtr(static_cast<Ptr>(block));
        free_picture_record(p);
        return false;
    }
    r->object.methods.attach(&r->object, w);
    // These links let record_of find the record; without them the geometry calls below would
    // return without doing anything.
    p->port = w;
    r->object.picture = p;
    p->window = &r->object;

    Rect c = content_of(w);
    view_mapping& v = p->view;
    set_view_size(v, int16_t(height_of(c) - bar), int16_t(width_of(c) - bar));
    // The scroll origin is the image point shown at the view's centre, so a new window opens on
    // the middle of the picture.
    v.scroll_x = Fixed((int32_t(p->width) << 16) / 2);
    v.scroll_y = Fixed((int32_t(p->height) << 16) / 2);
    p->view_rotated = 0;
    set_identity(v.forward);
    set_identity(v.inverse);
    compute_view_extents(p);

    SetPort(w);
    TextFont(4);
    TextSize(9);
    const unsigned char empty[1] = {0};
    // Each bar is 16 pixels thick in a strip of 15: with the content's right edge at 500 it runs
    // from 485 to 501, its outer line falling outside.
    Rect vr{44, int16_t(c.right - bar), int16_t(c.bottom - 14), int16_t(c.right + 1)};
    Rect hr{int16_t(c.bottom - bar), 51, int16_t(c.bottom + 1), int16_t(c.right - 14)};
    r->v_bar = NewControl(w, &vr, empty, true, 0, 0, 0, scrollBarProc, 0);
    r->h_bar = NewControl(w, &hr, empty, true, 0, 0, 0, scrollBarProc, 1);

    // The order matters: the layout sets the view's size, the refresh derives extents, positions
    // and visible rectangle from it, and the bars take their range and value from those.
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    update_window_scroll_bars(w);
    update_window_title(w, p);

    p->modified = 0;
    append_picture(p);
    state.open_documents.push_back(p);
    HiliteWindow(w, true);
    draw_window_icon_strip(w);
    make_document_current(p, w);
    return true;
}

void make_document_current(picture* p, WindowPtr window) {
    state.current_document_window = window;
    // Window and picture both change before the refreshes below, which follow the current
    // document. Null for both means that none is current; the palettes and readouts are refreshed
    // all the same.
    current_picture = p;
    follow_current_picture();  // a movie's frame stack becomes the current one
    if (p && window) {
        draw_rulers(p);
        if (guides_shown(p)) draw_guides(p);
        draw_window_icon_strip(window);
    }
    // The controls that show the current document follow it.
    refresh_frisket_palette();
    zoom_readout_changed();
    update_text_caret();
    build_clone_source_menu();  // the window order changed with it
    refresh_text_object(rotation_readout, false);
    refresh_floater_controls(1);
    adjust_menus();
}

void hide_brush_playback_marker() {
    if (current_tool() == tool_brush && stroke_playback().straight_line_strokes) clear_stroke_playback_marker();
}

void select_document_window(WindowPtr window) {
    if (!window) return;
    BringToFront(window);
    SetPort(window);
    window_object* o = get_window_object(window);
    if (!o || !window_list) return;
    // The object is unlinked before the scan so that it cannot find itself. It then goes in just
    // before the first document in the list, behind objects of other kinds that lead it; with no
    // other document it goes to the end.
    o->methods.unlink(o, o);
    for (window_object* n = window_list->next; n != window_list; n = n->next) {
        if (is_window_kind(n, kind_document)) {
            o->methods.insert(o, n->prev, o);
            return;
        }
    }
    o->methods.insert(o, window_list->prev, o);
}

bool close_document_window_now(bool ask) {
    picture* p = current_picture;
    document_window_record* r = record_of(p);
    if (!p || !r || !state.current_document_window) return false;
    // Asking comes before anything is taken down, so a refusal leaves the document open and
    // current. During playback the question is skipped.
    if (ask && !playback().active && !confirm_close(p)) return false;
    restore_maximised_document();
    if (text_tool_editing(p)) end_text_entry();  // the caret goes before the picture does
    if (marquee().picture_drawn == p) marquee() = marquee_state{};  // its window takes it away
    hide_brush_playback_marker();
    end_document_press(&r->object);
    close_frame_stack(p);  // its last frame is stored first
    WindowPtr w = state.current_document_window;
    DisposeWindow(w);  // its scroll bars go with it
    auto& docs = state.open_documents;
    docs.erase(std::remove(docs.begin(), docs.end(), p), docs.end());
    state.current_document_window = nullptr;
    if (clone_state().clone_source == p) {
        // Cloning goes on from the current pattern, when there is one.
        forget_clone_source(p);
        if (picture* pattern = current_pattern(); pattern && pattern != p) set_clone_source_point(pattern, 0, 0);
    }
    current_picture = nullptr;
    // The object's close method runs while the record still exists; then come the destructor and
    // the release of the block, matching how opening built it.
    r->object.methods.close(&r->object);
    r->~document_window_record();
    DisposePtr(reinterpret_cast<Ptr>(r));
    p->window = nullptr;
    p->port = nullptr;
    // The links lie inside the picture, so it has to leave the list before its memory goes.
    list_remove(&p->node.links);
    free_picture_record(p);

    picture* next = nullptr;
    for (list_node* n = picture_list.prev; n != &picture_list; n = n->prev) {
        // The cast needs the links to be the first thing in a picture. The search runs back from
        // the end of the list and passes over pictures without a window.
        auto* q = reinterpret_cast<picture*>(n);
        if (q->window) {
            next = q;
            break;
        }
    }
    if (next) {
        select_document_window(next->port);
        HiliteWindow(next->port, true);
        make_document_current(next, next->port);
    } else {
        make_document_current(nullptr, nullptr);
    }
    refresh_selection_readouts(0);
    return true;
}

void compute_view_extents(picture* p) {
    document_window_record* r = record_of(p);
    if (!r) return;
    document_view& v = r->view;
    int16_t vh = height_of(p->view.view_rect), vw = width_of(p->view.view_rect);
    // In 32 bits: a 16-bit product turns negative for views over 8191 pixels.
    v.v_margin = int32_t(vh) * 4 / 5;
    v.h_margin = int32_t(vw) * 4 / 5;
    int32_t top, left, bottom, right;
    // The margins must be set first, as picture_scroll_rect adds them. A view 600 high has margins
    // of 480, so a picture 1000 high on screen gives an extent of 1960.
    picture_scroll_rect(p, v, &top, &left, &bottom, &right);
    v.v_extent = 2 * v.v_margin + (bottom - top);
    v.h_extent = 2 * v.h_margin + (right - left);
    // The divisor brings the longer extent into a scroll bar's 16-bit range: 1960 gives 1, and
    // 100000 gives 3 + 1 = 4, so the bar needs at most 25000 units.
    v.scroll_divisor = int16_t(std::max(v.v_extent, v.h_extent) / 32767 + 1);
}

void compute_visible_rect(picture* p) {
    document_window_record* r = record_of(p);
    if (!r) return;
    document_view& v = r->view;
    int32_t top, left, bottom, right;
    picture_scroll_rect(p, v, &top, &left, &bottom, &right);
    auto clamp = [](int32_t x) { return int16_t(std::clamp<int32_t>(x, -32767, 32767)); };
    // Subtracting the scroll position gives window pixels: a top margin of 480 at position 300
    // puts the picture's top at 180. Without the clamp, a far edge of an enlarged picture would
    // wrap in 16 bits and spoil the intersection.
    Rect pic{clamp(top - v.v_pos), clamp(left - v.h_pos), clamp(bottom - v.v_pos), clamp(right - v.h_pos)};
    SectRect(&pic, &p->view.view_rect, &v.visible_rect);
}

// Subtracting the bounds' corner moves the picture's top left to the margins: with margins of 480
// and no rotation, image point 0, 0 becomes 480, 480 in 16.16. Without a window record the margins
// count as 0.
void image_to_scroll_space(const picture* p, Fixed x, Fixed y, int64_t* v, int64_t* h) {
    const document_window_record* r = record_of(const_cast<picture*>(p));
    int64_t mv = r ? r->view.v_margin : 0, mh = r ? r->view.h_margin : 0;
    pixel_bounds b = picture_window_bounds(p);
    int64_t wx, wy;
    map_to_window(p, x, y, &wx, &wy);
    *v = wy - (b.top << 16) + (mv << 16);
    *h = wx - (b.left << 16) + (mh << 16);
}

void scroll_space_to_image(const picture* p, int64_t v, int64_t h, Fixed* x, Fixed* y) {
    const document_window_record* r = record_of(const_cast<picture*>(p));
    int64_t mv = r ? r->view.v_margin : 0, mh = r ? r->view.h_margin : 0;
    pixel_bounds b = picture_window_bounds(p);
    int64_t ix, iy;
    // Undoes the steps of image_to_scroll_space in reverse; both must use the same margins and
    // bounds. Results beyond 32 bits stop at the limit instead of wrapping.
    map_to_image(p, h - (mh << 16) + (b.left << 16), v - (mv << 16) + (b.top << 16), &ix, &iy);
    *x = Fixed(std::clamp<int64_t>(ix, INT32_MIN, INT32_MAX));
    *y = Fixed(std::clamp<int64_t>(iy, INT32_MIN, INT32_MAX));
}

void scroll_origin_in_scroll_space(const picture* p, int32_t* v, int32_t* h) {
    int64_t sv, sh;
    image_to_scroll_space(p, p->view.scroll_x, p->view.scroll_y, &sv, &sh);
    *v = round_fixed(sv);
    *h = round_fixed(sh);
}

void refresh_view_geometry_now(picture* p) { refresh_view_geometry_ex(p, true); }

void refresh_view_geometry_ex(picture* p, bool invalidate) {
    document_window_record* r = record_of(p);
    if (!r || !p->port) return;
    SetPort(p->port);
    int16_t level = level_of(p);
    view_mapping& m = p->view;
    document_view& v = r->view;
    Fixed f = Fixed(zoom_factor(level));
    // Only a rotated view uses the stored base. The inverse below swaps b and c, which inverts a
    // matrix only when it is a pure rotation, so base must hold no scale.
    Fixed2x2 base = p->view_rotated ? v.base : Fixed2x2{0x10000, 0, 0, 0x10000};
    if (level < 0) {
        m.forward = Fixed2x2{base.a / f, base.b / f, base.c / f, base.d / f};
        m.inverse = Fixed2x2{base.a * f, base.c * f, base.b * f, base.d * f};
    } else {
        m.forward = Fixed2x2{base.a * f, base.b * f, base.c * f, base.d * f};
        m.inverse = Fixed2x2{base.a / f, base.c / f, base.b / f, base.d / f};
    }
    compute_view_extents(p);
    int32_t vh = height_of(m.view_rect), vw = width_of(m.view_rect);
    int32_t row, col;
    scroll_origin_in_scroll_space(p, &row, &col);
    // The position is the view's top left when the scroll origin is in the middle: a centre of 980
    // in a view 600 high gives 680 to 1280.
    v.v_pos = std::max<int32_t>(row - vh / 2, 0);
    v.h_pos = std::max<int32_t>(col - vw / 2, 0);
    v.v_end = v.v_pos + vh;
    // Past the end, the view is pushed back by the excess: with an extent of 1960, 1500 to 2100
    // becomes 1360 to 1960.
    if (v.v_end > v.v_extent) {
        v.v_pos = std::max<int32_t>(v.v_pos - (v.v_end - v.v_extent), 0);
        v.v_end = v.v_extent;
    }
    v.h_end = v.h_pos + vw;
    if (v.h_end > v.h_extent) {
        v.h_pos = std::max<int32_t>(v.h_pos - (v.h_end - v.h_extent), 0);
        v.h_end = v.h_extent;
    }
    // The scroll origin follows the corrected centre, whole scroll-space pixels, so that the
    // next refresh finds the same positions.
    int64_t cy = int64_t(v.v_pos + vh / 2) << 16;
    int64_t cx = int64_t(v.h_pos + vw / 2) << 16;
    scroll_space_to_image(p, cy, cx, &m.scroll_x, &m.scroll_y);
    compute_visible_rect(p);
    if (invalidate) {
        Rect c = content_of(p->port);
        InvalRect(&c);
    }
}

void layout_window_scroll_bars(WindowPtr window) {
    document_window_record* r = document_record(window);
    if (!r || !r->object.picture) return;
    picture* p = r->object.picture;
    Rect c = content_of(window);
    // A maximised document has no scroll bars: its view is the whole content.
    const bool maximised = is_maximised_child(window);
    const int16_t strip = maximised ? 0 : bar;
    if (r->v_bar && !maximised) {
        // Hidden while it moves and changes size, so it is not drawn at a halfway place. In a
        // content 400 high the bar starts at 44 and is 342 long, ending at 386 as at opening.
        HideControl(r->v_bar);
        MoveControl(r->v_bar, int16_t(c.right - bar), 44);
        SizeControl(r->v_bar, 16, int16_t(height_of(c) - 58));
        ShowControl(r->v_bar);
    }
    if (r->h_bar && !maximised) {
        HideControl(r->h_bar);
        MoveControl(r->h_bar, 51, int16_t(c.bottom - bar));
        SizeControl(r->h_bar, int16_t(width_of(c) - 65), 16);
        ShowControl(r->h_bar);
    }
    view_mapping& m = p->view;
    set_view_size(m, int16_t(height_of(c) - strip), int16_t(width_of(c) - strip));
    compute_visible_rect(p);
    SetPort(window);
    ClipRect(&c);
}

void update_window_scroll_bars_now(WindowPtr window) {
    document_window_record* r = document_record(window);
    if (!r) return;
    const document_view& v = r->view;
    auto update = [&](ControlHandle c, int32_t extent, int32_t end, int32_t pos) {
        if (!c) return;
        // The range is the part of the extent outside the view, in units of scroll_divisor pixels:
        // 1960 less 600 gives 1360 at a divisor of 1.
        int32_t max = (extent - (end - pos)) / v.scroll_divisor;
        if (max < 1) max = 0;
        auto value = int16_t(pos / v.scroll_divisor);
        // Unchanged bars are left alone to spare redrawing. The maximum goes first, because a
        // control holds its value within its current range.
        if (GetCtlMax(c) != max) {
            SetCtlMax(c, int16_t(max));
            SetCtlValue(c, value);
        } else if (GetCtlValue(c) != value) {
            SetCtlValue(c, value);
        }
    };
    update(r->v_bar, v.v_extent, v.v_end, v.v_pos);
    update(r->h_bar, v.h_extent, v.h_end, v.h_pos);
}

void update_window_title_now(WindowPtr window, picture* p) {
    if (state.titles_suppressed || !window || !p) return;
    Str255 format, title;
    if (p->movie_frames) {
        // A movie: its name, the frame shown (from 1) and the frame count.
        const auto* stack = static_cast<const movie_frame_stack*>(p->movie_frames);
        Str255 frame, count;
        NumToString(stack->current_frame + 1, frame);
        int32_t frames = stack->frame_count;
        // The position after the last stored frame counts as a frame too: with 5 frames and
        // current_frame 5, the title shows 6 of 6.
        if (stack->current_frame == stack->frame_count) ++frames;
        NumToString(frames, count);
        GetIndString(format, 1, 368);
        // A leading ~ means that the arguments come in another order. The shortened length is
        // written over it, so that format + 1 is a Pascal string: a length of 8 puts 7 in its
        // place.
        if (format[0] && format[1] == '~') {
            format[1] = uint8_t(format[0] - 1);
            fill_message_format(format + 1, {frame, count, stack->name}, title);
        } else {
            fill_message_format(format, {stack->name, frame, count}, title);
        }
    } else {
        Str255 label;
        zoom_label(level_of(p), label);
        GetIndString(format, 1, 369);
        if (format[0] && format[1] == '~') {
            format[1] = uint8_t(format[0] - 1);
            fill_message_format(format + 1, {label, p->node.name}, title);
        } else {
            fill_message_format(format, {p->node.name, label}, title);
        }
    }
    // Without the format the name stands alone.
    if (!format[0]) {
        const unsigned char* name =
            p->movie_frames ? static_cast<const movie_frame_stack*>(p->movie_frames)->name : p->node.name;
        std::memcpy(title, name, size_t(name[0]) + 1);
    }
    SetWTitle(window, title);
}

void erase_view_margins(picture* p) {
    document_window_record* r = record_of(p);
    if (!r || !p->port) return;
    SetPort(p->port);
    PenNormal();
    RGBColor grey{uint16_t(((margin_colour >> 16) & 0xFF) * 257), uint16_t(((margin_colour >> 8) & 0xFF) * 257),
                  uint16_t((margin_colour & 0xFF) * 257)};
    RGBForeColor(&grey);
    const Rect& view = p->view.view_rect;
    Rect vis = r->view.visible_rect;
    if (vis.bottom <= vis.top || vis.right <= vis.left) {
        PaintRect(&view);
    } else {
        // The top and bottom bands take the full width and the side bands just the rows between,
        // so no pixel is painted twice.
        Rect bands[4] = {
            {view.top, view.left, vis.top, view.right},
            {vis.bottom, view.left, view.bottom, view.right},
            {vis.top, view.left, vis.bottom, vis.left},
            {vis.top, vis.right, vis.bottom, view.right},
        };
        for (const Rect& b : bands)
            if (b.bottom > b.top && b.right > b.left) PaintRect(&b);
    }
    // Black is put back so that later drawing in this port does not come out grey.
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
}
