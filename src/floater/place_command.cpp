/*
 * Places a picture or pyramid file into the current document as a selected floater with its own
 * transform, either interactively or from a script record. The interactive path goes from
 * do_place_command through place_from_file and place_dialog to place_floater, which turns a window
 * point and two scales into a transform for place_with_transform. A played record skips the
 * dialog: place_handler reads the stored transform, and play_place finds the file by its plain
 * name and calls place_with_transform directly. The module's `state` carries the outline and the
 * click between the dialog's filter and its loop, and keeps the dialog's position for the next
 * placing. Recording and parsing both write the record through put_place, so its layout must stay
 * in step with the reads in place_handler.
 */
#include "floater/place_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/commands/document_commands.h"
#include "document/files/file_specs.h"
#include "document/files/file_type_table.h"
#include "document/files/open_dispatcher.h"
#include "floater/floater_services.h"
#include "picture/display/document_pictures.h"
#include "floater/floater_transform.h"
#include "floater/layer_walks.h"
#include "floater/pyramid_image.h"
#include "network/ring_files.h"
#include "palette/palette_table.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/controls/controls.h"
#include "platform/core/fixmath.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/files/file_paths.h"
#include "platform/windows/windows.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/selection_state.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "shell/commands/wet_paint_commands.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 65;
constexpr int16_t floater_adjuster_tool = 7, tool_group = 22;
// The flags take 4 bytes and the words 48, which leaves 8 for the header; the padded path is added
// to this wherever a length is written.
constexpr uint32_t fixed_part = 60;  // header, two flags and the twelve words

// item_clicked travels in the same `hit` variable as real item numbers, so it must stay different
// from each of them.
enum : int16_t {
    item_ok = 1,
    item_cancel = 2,
    item_h_scale = 4,
    item_v_scale = 7,
    item_constrain = 9,
    item_retain = 10,
    item_pyramid = 11,
    item_hidden = 14,
    item_clicked = 100,  // the filter's answer for a click in the document window
};

// positioned and position outlive a dialog, so the next one opens where the last placing left it.
// The other fields serve the dialog in progress: the filter moves the outline and stores the
// click, which place_dialog reads once its loop has ended.
struct place_state {
    bool positioned = false;
    Point position{};     // the dialog's top-left, once placed
    Point click{};        // global point of the click that places
    Point outline_size{}; // the placed size in window pixels
    Rect outline{};       // the XOR rectangle in the document window, while shown
    bool outline_shown = false;
};
place_state state;

// The XOR rectangle of the placed size, drawn or removed by drawing it again.
void frame_outline(picture* doc, const Rect& r) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(reinterpret_cast<WindowPtr>(doc->port));
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRect(&r);
    // The pen belongs to the document's port, so XOR mode left in place would spoil whatever is
    // drawn there next.
    PenNormal();
    SetPort(saved);
}

// Erases with the stored rectangle, because XOR restores the pixels only when exactly the same
// frame is drawn twice. Without a port there is nothing to erase and only the flag is cleared.
void hide_outline(picture* doc) {
    if (state.outline_shown && doc && doc->port) frame_outline(doc, state.outline);
    state.outline_shown = false;
}

// The rectangle follows the mouse over the document window.
void follow_mouse(picture* doc) {
    if (!doc || !doc->port) return;
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the coordinates of the current port, so the document's port has to be
    // set before it is called.
    SetPort(reinterpret_cast<WindowPtr>(doc->port));
    Point m;
    GetMouse(&m);
    const Rect port = reinterpret_cast<WindowPtr>(doc->port)->portRect;
    SetPort(saved);
    const int16_t dv = state.outline_size.v, dh = state.outline_size.h;
    // Each far edge is the near edge plus the full size, so an odd size loses no pixel to the
    // halving: with dv 101 and the mouse at 200, the top is 150 and the bottom 251.
    const Rect next{int16_t(m.v - dv / 2), int16_t(m.h - dh / 2), int16_t(m.v - dv / 2 + dv), int16_t(m.h - dh / 2 + dh)};
    const bool inside = PtInRect(m, &port);
    // The old frame has to go before state.outline is overwritten, or its rectangle would be lost
    // and the frame would stay on screen. An unmoved mouse leaves it alone, which avoids flicker.
    if (state.outline_shown && (!inside || std::memcmp(&next, &state.outline, sizeof next) != 0)) hide_outline(doc);
    if (inside && !state.outline_shown) {
        state.outline = next;
        frame_outline(doc, next);
        state.outline_shown = true;
    }
}

// Scales the source size by 16.16 factors, rounding to the nearest pixel: 101 at 0x8000 (50%)
// gives 51. The 64-bit product cannot overflow, and the clamp to 1..32767 keeps even a tiny scale
// visible and the result within int16_t. The outline is only erased here; the filter's next
// follow_mouse draws it at the new size.
void set_outline_size(picture* doc, int16_t height, int16_t width, Fixed h_scale, Fixed v_scale) {
    int16_t dv = int16_t(std::clamp<int64_t>((int64_t(height) * v_scale + 0x8000) >> 16, 1, 32767));
    int16_t dh = int16_t(std::clamp<int64_t>((int64_t(width) * h_scale + 0x8000) >> 16, 1, 32767));
    if (doc->port) image_to_window_extent(doc, &dv, &dh);
    hide_outline(doc);  // the new size shows at once
    state.outline_size = Point{dv, dh};
}

ControlHandle control(DialogPtr d, int16_t item) { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item)); }

// A click in the current document's window places the picture there.
Boolean place_filter(DialogPtr, EventRecord* e, int16_t* hit) {
    // Runs for every event the dialog passes in, whatever its kind, so the outline keeps up with
    // the mouse between clicks.
    follow_mouse(current_picture);
    if (e->what != mouseDown || !current_picture || !current_picture->port) return false;
    WindowPtr w = nullptr;
    // Returning false leaves the event to ModalDialog, so clicks in the dialog itself, in other
    // windows or on the document window's frame are handled as usual.
    if (FindWindow(e->where, &w) != inContent || w != reinterpret_cast<WindowPtr>(current_picture->port)) return false;
    // Stays in global coordinates here; place_dialog converts it to the document's port after the
    // dialog is gone.
    state.click = e->where;
    *hit = item_clicked;
    return true;
}

// A scale field's percentage as 16.16, when it reads as a number from 0.1 to 1000.
bool read_scale(DialogPtr d, int16_t item, Fixed* out) {
    Str255 text;
    get_item_text(d, item, text);
    double percent = 0;
    // On failure *out is untouched, so the caller keeps its last good scale. The smallest accepted
    // value, 0.1, becomes 66 in 16.16 and 33.3 becomes 21823, so a scale read here is never the
    // zero that place_floater refuses.
    if (read_double_in_range(text, &percent, 0.1, 1000) != number_read::ok) return false;
    *out = Fixed(std::lround(percent * 0.01 * 65536));
    return true;
}

void show_scale(DialogPtr d, int16_t item, Fixed scale) {
    Str255 text;
    format_tenths(scale * 100.0 / 65536.0, text);
    set_item_text(d, item, text);
}

// Falls back on the whole document when document_visible_rect has no answer, so callers need no
// failure case.
Rect visible_area(const picture* doc) {
    Rect visible;
    if (document_visible_rect(doc, &visible)) return visible;
    return Rect{0, 0, doc->height, doc->width};
}

// A source wins over a pyramid, whose size is that of its level 0. With neither, both sizes are 0,
// which initial_place_scale answers with a scale of 1.0.
void source_size(picture* source, void* pyramid, int16_t* h, int16_t* w) {
    *h = *w = 0;
    if (source) {
        *h = source->height;
        *w = source->width;
    } else if (auto* p = static_cast<pyramid_image*>(pyramid)) {
        *h = int16_t(p->header.level[0].height);
        *w = int16_t(p->header.level[0].width);
    }
}

// Copies a Pascal string cut to 31 characters, so `to` needs room for 32 bytes with the length
// byte. Bytes after the copied text are not cleared.
void copy_name(unsigned char* to, const unsigned char* from) {
    const uint8_t n = std::min<uint8_t>(from[0], 31);
    to[0] = n;
    std::memcpy(to + 1, from + 1, n);
}

// Reads the file (a pyramid file as a pyramid, any other as a picture) and hands it to
// `place`; what was read and not placed is given back.
template <typename Place>
bool place_from_file(const FSSpec& spec, OSType type, Place place) {
    // `place` gets exactly one non-null pointer: the pyramid on this path, the picture on the
    // other. A placed pyramid is not released here, whereas a picture's record is freed below
    // whether or not it was placed.
    if (type == four_cc("PYRA")) {
        pyramid_image* p = read_pyramid_file(spec);
        if (!p) return false;
        if (place(nullptr, p)) return true;
        // The count is set to 1 so that the release that follows gives up the last reference.
        p->ref_count = 1;
        release_pyramid_image(p);
        return false;
    }
    picture* source = nullptr;
    if (!open_file_by_type(spec, false, false, &source, nullptr) || !source) return false;
    const bool placed = place(source, nullptr);
    free_picture_record(source);  // the floater holds it now, or nobody does
    return placed;
}

}  // namespace

// Also forgets the remembered dialog position. It clears outline_shown without drawing, so call it
// only while no outline is on screen.
void reset_place_command() { state = place_state{}; }

// Fits the source into nine tenths of the visible area, with one scale for both directions and
// never enlarged. With 600 by 800 image pixels visible, a source 1200 high and 1000 wide gets
// min(540/1200, 720/1000) = 0.45; one of 100 by 100 would get 5.4 and is held at 1.0. A missing
// document or an empty size gives 1.0, which also keeps zero out of the divisions.
Fixed initial_place_scale(const picture* doc, int16_t height, int16_t width) {
    if (!doc || height < 1 || width < 1) return 0x10000;
    const Rect v = visible_area(doc);
    int16_t dv = int16_t(v.bottom - v.top), dh = int16_t(v.right - v.left);
    if (doc->port) window_to_image_extent(doc, &dv, &dh);
    const int32_t tall = dv * 9 / 10, wide = dh * 9 / 10;
    // The lower limit of 1 matters for a very small view: a visible height of 1 gives 9/10 = 0,
    // and a zero scale would be refused later by place_floater.
    const Fixed s = std::min(FixRatio(int16_t(std::max(1, tall)), height), FixRatio(int16_t(std::max(1, wide)), width));
    return std::min<Fixed>(s, 0x10000);
}

bool place_with_transform(picture* source, void* pyramid, const floater_transform& t, uint8_t retain_mask,
                          bool make_pyramid, const unsigned char* path, bool record) {
    picture* doc = current_picture;
    if (!doc) return false;
    // The deselection is part of placing and happens again when the record is played, so it must
    // not enter the script as a step of its own. The earlier recording state is put back right
    // after it.
    const uint8_t was = suspend_recording();
    deselect_picture(doc);
    resume_recording(was);
    if (doc->current_cruiser) doc->current_cruiser->selected = 0;
    picture* f = new_transformed_picture(source, pyramid, t, retain_mask, make_pyramid);
    if (!f) return false;
    // Lists run back to front, so joining at the tail makes the new floater the front-most one.
    list_insert(doc->node.children.prev, &f->node.links);
    // When begin_object_undo answers false the floater is still placed, only without an entry in
    // the undo log.
    if (begin_object_undo(place_command_id)) undo_log_object_added(&f->node);
    f->node.selected = 1;
    set_current_cruiser(doc, &f->node);
    // The document's own node now stands for a floating selection that covers just the new
    // floater. Its bounds are copied from the floater first, because the window rectangle is
    // computed from them.
    doc->node.selected = 1;
    doc->selection_floating = 1;
    doc->item_masking_on = retain_mask;
    doc->item_masking_sense = 0;
    doc->node.bounds = f->node.bounds;
    image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    // A picture without a name of its own lends the floater its file name; a pyramid gives the
    // name in its file spec.
    if (source)
        copy_name(f->node.name, source->node.name[0] ? source->node.name : source->file_name);
    else if (auto* p = static_cast<pyramid_image*>(pyramid))
        copy_name(f->node.name, p->spec.name);
    f->composite_method = 0;
    f->opacity = 0xFFFF;
    f->feather = 0;
    doc->modified = 1;
    invalidate_floater_area(doc, &f->node);
    // play_place passes false here and writes the record itself, with the pyramid flag exactly as
    // it was played.
    if (record) record_place(path, t, retain_mask, make_pyramid ? 1 : 0);
    select_tool(floater_adjuster_tool);
    refresh_radio_group(tool_group, true);
    refresh_floater_controls(1);
    adjust_menus();
    return true;
}

bool place_floater(Point window_point, picture* source, void* pyramid, Fixed h_scale, Fixed v_scale,
                   uint8_t retain_mask, bool make_pyramid, const unsigned char* path, bool record) {
    picture* doc = current_picture;
    // Both scales are divisors for the backwards terms below, so zero and negative ones are
    // refused before anything changes.
    if (!doc || h_scale <= 0 || v_scale <= 0) return false;
    int16_t h = 0, w = 0;
    source_size(source, pyramid, &h, &w);
    // The placed size in window pixels, so that the click falls on its centre.
    int16_t dv = int16_t(std::min<int64_t>(32767, (int64_t(h) * v_scale) >> 16));
    int16_t dh = int16_t(std::min<int64_t>(32767, (int64_t(w) * h_scale) >> 16));
    if (doc->port) image_to_window_extent(doc, &dv, &dh);
    // Half the placed size is taken off so that the point ends up in the middle: at a 1:1 view, a
    // source 200 high and 100 wide at 50% placed at v 300, h 400 gets its corner at v 250, h 375.
    const Point corner{int16_t(window_point.v - dv / 2), int16_t(window_point.h - dh / 2)};
    FixedPoint at{};
    // The 16.16 result can hold part of an image pixel, which a window pixel may be in a magnified
    // view. Without a port the point is taken as image coordinates already.
    if (doc->port)
        window_pt_to_image_fixed(doc, corner, &at);
    else
        at = FixedPoint{Fixed(corner.h) << 16, Fixed(corner.v) << 16};
    // Zeroed first, so the source origin and the cross terms stay 0 and the transform only scales
    // and moves.
    floater_transform t{};
    t.forwards_xx = h_scale;
    t.forwards_yy = v_scale;
    // The backwards terms are the reciprocals of the forwards ones and must change with them: a
    // scale of 0x8000 gives 0x20000.
    t.backwards_xx = FixDiv(0x10000, h_scale);
    t.backwards_yy = FixDiv(0x10000, v_scale);
    t.dest_x = at.x;
    t.dest_y = at.y;
    return place_with_transform(source, pyramid, t, retain_mask, make_pyramid, path, record);
}

// Runs the dialog until OK, Cancel or a click in the document window, then places at the click or
// at the centre of the visible area. Returns false with nothing placed on Cancel, or when the
// dialog cannot be made.
bool place_dialog(picture* source, void* pyramid, const unsigned char* path) {
    picture* doc = current_picture;
    if (!doc) return false;
    int16_t h = 0, w = 0;
    source_size(source, pyramid, &h, &w);
    Fixed h_scale = initial_place_scale(doc, h, w), v_scale = h_scale;
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    if (state.positioned) MoveWindow(d, state.position.h, state.position.v, false);
    show_scale(d, item_h_scale, h_scale);
    show_scale(d, item_v_scale, v_scale);
    // These flags mirror the three check boxes and are what the placing uses, so their start
    // values must match the SetCtlValue calls.
    bool constrain = true, retain = false, make = false;
    SetCtlValue(control(d, item_constrain), 1);
    SetCtlValue(control(d, item_retain), 0);
    SetCtlValue(control(d, item_pyramid), 0);
    // The source is already a pyramid, so there is none to build; 255 makes the box inactive, and
    // the loop ignores its item as well.
    if (pyramid) HiliteControl(control(d, item_pyramid), 255);
    HideDItem(d, item_hidden);
    SelIText(d, item_h_scale, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    // The texts last seen in the two fields; the loop finds an edit by comparing against them.
    Str255 last_h, last_v;
    get_item_text(d, item_h_scale, last_h);
    get_item_text(d, item_v_scale, last_v);
    int16_t hit = 0;
    // Needed before the loop, since the filter draws the outline from this size as soon as
    // ModalDialog runs.
    set_outline_size(doc, h, w, h_scale, v_scale);
    for (;;) {
        display_flags().modal_dialog_up = 1;
        ModalDialog(place_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == item_ok || hit == item_cancel || hit == item_clicked || hit <= 0) break;
        if (hit == item_constrain || hit == item_retain || (hit == item_pyramid && !pyramid)) {
            bool& flag = hit == item_constrain ? constrain : hit == item_retain ? retain : make;
            flag = !flag;
            SetCtlValue(control(d, hit), flag ? 1 : 0);
            // Turning constrain on does not level two different scales by itself; the next edit of
            // either field does.
            continue;
        }
        // A scale field that changed and reads as a scale takes effect; constrained, the other
        // field follows.
        Str255 now_h, now_v;
        get_item_text(d, item_h_scale, now_h);
        get_item_text(d, item_v_scale, now_v);
        Fixed s = 0;
        // Compares only the length byte and the characters in use, as the rest of a Str255 has no
        // defined content. Text that does not read as a scale, such as a field just emptied,
        // leaves both scales as they were. With constrain on, typing 50 sets both scales to 0x8000
        // and rewrites the other field.
        if (std::memcmp(now_h, last_h, size_t(now_h[0]) + 1) && read_scale(d, item_h_scale, &s)) {
            h_scale = s;
            if (constrain) {
                v_scale = s;
                show_scale(d, item_v_scale, s);
            }
        } else if (std::memcmp(now_v, last_v, size_t(now_v[0]) + 1) && read_scale(d, item_v_scale, &s)) {
            v_scale = s;
            if (constrain) {
                h_scale = s;
                show_scale(d, item_h_scale, s);
            }
        }
        // Read again after show_scale, so that text the dialog wrote itself is not taken for a
        // user's edit on the next pass.
        get_item_text(d, item_h_scale, last_h);
        get_item_text(d, item_v_scale, last_v);
        set_outline_size(doc, h, w, h_scale, v_scale);
    }
    // Must come before the placing: once the pixels underneath are redrawn, a second XOR would
    // draw a frame instead of removing one.
    hide_outline(doc);
    const bool placing = hit == item_ok || hit == item_clicked;
    if (placing) {
        // Kept only when something is placed, so Cancel leaves the earlier position. It is read
        // from the dialog's port and therefore before DisposeDialog.
        state.positioned = true;
        Point origin{0, 0};
        SetPort(d);
        LocalToGlobal(&origin);
        state.position = origin;
    }
    DisposeDialog(d);
    if (!placing) return false;
    Point at{};
    if (hit == item_clicked) {
        at = state.click;
        SetPort(reinterpret_cast<WindowPtr>(doc->port));
        GlobalToLocal(&at);
    } else {
        const Rect v = visible_area(doc);
        at = Point{int16_t((v.top + v.bottom) / 2), int16_t((v.left + v.right) / 2)};
    }
    return place_floater(at, source, pyramid, h_scale, v_scale, retain ? 1 : 0, make, path, true);
}

void do_place_command() {
    picture* doc = current_picture;
    if (!doc) return;
    FSSpec spec{};
    if (!load_picture(&spec, false, false, true, true)) return;
    OSType type = 0;
    if (!get_file_type_checked(spec, &type)) return;
    Str255 path;
    // The path serves only the script record; the file is read through `spec`, so placing goes on
    // without one.
    if (!file_spec_to_colon_path(spec, path)) path[0] = 0;
    const bool placed = place_from_file(spec, type, [&](picture* source, pyramid_image* pyramid) {
        return place_dialog(source, pyramid, path);
    });
    if (placed) {
        refresh_floater_controls(1);
        prepare_document_for_method();
    }
}

// ---- The `place` record ---------------------------------------------------------------------

namespace {

// This order is the record's format. from_words, word_names and the printed lines follow it too,
// so a change here must be made in all of them.
void put_words(const floater_transform& t, Fixed out[12]) {
    const Fixed w[12] = {t.source_x,     t.source_y,     t.forwards_xx,  t.forwards_xy,
                         t.forwards_yx,  t.forwards_yy,  t.backwards_xx, t.backwards_xy,
                         t.backwards_yx, t.backwards_yy, t.dest_x,       t.dest_y};
    std::memcpy(out, w, sizeof w);
}

floater_transform from_words(const Fixed w[12]) {
    floater_transform t;
    t.source_x = w[0];
    t.source_y = w[1];
    t.forwards_xx = w[2];
    t.forwards_xy = w[3];
    t.forwards_yx = w[4];
    t.forwards_yy = w[5];
    t.backwards_xx = w[6];
    t.backwards_xy = w[7];
    t.backwards_yx = w[8];
    t.backwards_yy = w[9];
    t.dest_x = w[10];
    t.dest_y = w[11];
    return t;
}

// Writes the record's body through `put`: flags, words, then the path as a padded Pascal string.
// The readers must ask for the parts in this order and with the same type codes.
template <typename Put>
void put_place(const unsigned char* path, const Fixed words[12], uint16_t retain, uint16_t pyramid, Put put) {
    const uint16_t flags[2] = {retain, pyramid};
    put(flags, 4, bo_short);
    put(words, 48, bo_fixed);
    // One byte longer than the longest Pascal string and zeroed, so a padding byte after the name
    // is always a defined 0.
    unsigned char name[257] = {};
    std::memcpy(name, path, size_t(path[0]) + 1);
    put(name, uint16_t(padded_pstring_size(path)), bo_raw);
}

const char* word_names[12] = {"source_x",     "source_y",     "forwards_xx",  "forwards_xy",
                              "forwards_yx",  "forwards_yy",  "backwards_xx", "backwards_xy",
                              "backwards_yx", "backwards_yy", "dest_x",       "dest_y"};

// Reads the named words from `from` up to but not including `to`, and then requires the end of the
// line. line_keyword is null for the first line, whose arguments the caller has already begun to
// read.
bool read_words(char** c, char* buffer, int from, int to, Fixed* words, const char* line_keyword) {
    if (line_keyword && !expect_keyword_line(c, buffer, line_keyword)) return false;
    for (int i = from; i < to; ++i) {
        double v = 0;
        // The limits keep the 16.16 value within 32 bits: 32767 * 65536 is 2147418112, just below
        // the largest int32_t.
        if (!read_double_arg(c, word_names[i], &v, -32767.0, 32767.0)) return false;
        words[i] = Fixed(std::lround(v * 65536.0));
    }
    return expect_end_of_line(c);
}

// Where a played place may read: the plain name that ends the recorded path, in the ring's
// shared folder while a ring session runs, else in the program's folder. The path itself is
// never opened: a script or a peer could point it anywhere. False when no regular file of
// that name lies there; `name` is the name looked for.
bool played_place_spec(const unsigned char* path, FSSpec* spec, Str255 name) {
    const std::string text(reinterpret_cast<const char*>(path + 1), path[0]);
    // Colons and both slashes count as separators, so "Disk:Art:leaf" gives "leaf". A path with
    // none of them is used whole.
    const size_t cut = text.find_last_of(":\\/");
    const std::string plain = cut == std::string::npos ? text : text.substr(cut + 1);
    // Filled in before the checks, because play_place shows this name when the lookup fails.
    name[0] = uint8_t(std::min<size_t>(plain.size(), 255));
    std::memcpy(name + 1, plain.data(), name[0]);
    // Refuses a path that ends in a separator, the two names that mean folders, and names over 63
    // bytes before they are copied into the spec.
    if (plain.empty() || plain.size() > 63 || plain == "." || plain == "..") return false;
    const std::string ring_folder = ring_folder_path();
    int16_t volume = 0;
    int32_t directory = 0;
    if (register_folder(ring_folder.empty() ? HomeFolderPath() : ring_folder, &volume, &directory) != noErr)
        return false;
    *spec = FSSpec{};
    spec->vRefNum = volume;
    spec->parID = directory;
    std::memcpy(spec->name, name, size_t(name[0]) + 1);
    return spec_inside_program_folders(*spec);
}

void play_place(const unsigned char* path, const floater_transform& t, uint8_t retain, uint8_t pyramid_flag) {
    FSSpec spec{};
    Str255 name;
    if (!current_picture) return;
    if (!played_place_spec(path, &spec, name)) {
        report_open_failure(fnfErr, name);
        return;
    }
    OSType type = 0;
    if (!get_file_type_checked(spec, &type)) return;
    // A pyramid file is shown as itself: no pyramid is built from it.
    const bool placed = place_from_file(spec, type, [&](picture* source, pyramid_image* pyramid) {
        // Recording is off for this call because the floater may be made with another pyramid flag
        // than the record holds.
        return place_with_transform(source, pyramid, t, retain, !pyramid && pyramid_flag != 0, path, false);
    });
    // Records the path and flag as they were played, not the folder the file was found in, so the
    // new record repeats the old one.
    if (placed) record_place(path, t, retain, pyramid_flag);
}

}  // namespace

void record_place(const unsigned char* path, const floater_transform& t, uint8_t retain_mask, uint8_t pyramid) {
    Fixed words[12];
    put_words(t, words);
    // The length announced here must equal what put_place writes next, path padding included.
    record_header(place_command_id, 0, fixed_part + padded_pstring_size(path));
    put_place(path, words, retain_mask, pyramid, [](const void* p, uint16_t n, int16_t type) { record_bytes(p, n, type); });
}

bool place_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("place", place_handler);
        register_command(place_command_id, place_handler, requires_picture);
        set_command_flags(place_command_id, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        unsigned char path[256];
        int16_t retain = 0;
        int32_t pyramid = 0;
        Fixed words[12] = {};
        char buffer[256];
        // A script entry spans three lines with four words each: place, place2 and place3.
        // Everything is parsed before emit_header, so a faulty line leaves no partial record in
        // the session.
        if (!read_string_arg(c, path) || !read_short_arg(c, "retain_mask", &retain, 0, 1) ||
            !read_long_arg(c, "pyramid", &pyramid, 0, 65535) || !read_words(c, buffer, 0, 4, words, nullptr) ||
            !read_words(c, buffer, 4, 8, words, "place2") || !read_words(c, buffer, 8, 12, words, "place3"))
            return false;
        emit_header(s, place_command_id, 0, fixed_part + padded_pstring_size(path));
        put_place(path, words, uint16_t(retain), uint16_t(pyramid),
                  [s](const void* p, uint16_t n, int16_t type) { session_put_bytes(s, p, n, type); });
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t flags[2] = {};
        Fixed words[12] = {};
        unsigned char path[256];
        // The reads follow put_place's order, and a nonzero answer from any of them means failure.
        // The length test asks for at least two bytes of path after the fixed part.
        if (!h || h->length < fixed_part + 2 || session_get_bytes(s, flags, 4, bo_short) ||
            session_get_bytes(s, words, 48, bo_fixed) || session_get_pstring(s, path))
            return false;
        if (op == op_play) {
            // Playing counts as handled even when no file was found, as play_place returns
            // nothing. Any nonzero flag plays as 1.
            play_place(path, from_words(words), flags[0] ? 1 : 0, uint8_t(flags[1] ? 1 : 0));
            return true;
        }
        char name[256];
        // The path is not zero-terminated, so its end is marked here; 255 characters and the zero
        // just fill the buffer.
        std::memcpy(name, path + 1, path[0]);
        name[path[0]] = 0;
        // Turns 16.16 words into decimals for printing. Five places are enough to parse back to
        // the same word: the rounding error is at most 0.000005, about a third of 1/65536, and
        // read_words rounds to the nearest.
        auto v = [&](int i) { return words[i] / 65536.0; };
        char line[512];
        std::snprintf(line, sizeof line,
                      "place \"%s\" retain_mask %d pyramid %d source_x %8.5f source_y %8.5f forwards_xx %8.5f "
                      "forwards_xy %8.5f\n",
                      name, flags[0], flags[1], v(0), v(1), v(2), v(3));
        write_script_text_line(line);
        std::snprintf(line, sizeof line,
                      "place2 forwards_yx %8.5f forwards_yy %8.5f backwards_xx %8.5f backwards_xy %8.5f\n", v(4),
                      v(5), v(6), v(7));
        write_script_text_line(line);
        std::snprintf(line, sizeof line, "place3 backwards_yx %8.5f backwards_yy %8.5f dest_x %8.5f dest_y %8.5f\n",
                      v(8), v(9), v(10), v(11));
        write_script_text_line(line);
        return true;
    }
    default:
        return true;
    }
}
