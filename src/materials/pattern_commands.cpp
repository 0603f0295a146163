/*
 * Turns the current selection or floater into a repeating pattern in the pattern library, or makes
 * the current document itself repeat. A capture runs in one direction: the source is chosen and
 * clipped, the dialog may ask for type, offset and name, and a private copy is given its repeat
 * fields, stored and released. The dialog works on one static record holding a small preview
 * image, which the slider, the drawing procedures and the preview reader share, so a single dialog
 * can be up at a time. The command handlers at the end parse, print, play and describe the
 * matching script records.
 */
#include "materials/pattern_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effects/effect_frame.h"
#include "materials/library_items.h"
#include "materials/library_openers.h"
#include "materials/library_store.h"
#include "materials/material_libraries.h"
#include "materials/paper_texture.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/pixelops/resample.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "script/bare_command.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floater_image_forms.h"
#include "selection/selection_state.h"
#include "shell/commands/clone_source_commands.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/pixel_maps.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t kCapturePatternId = 128, kDefinePatternId = 129, kPatternOptionsId = 253;
// 8 bytes of header, then the 2-byte type and the 4-byte fraction; it must change together with
// the fields write_options and the parser put.
constexpr uint32_t kPatternOptionsLength = 14;
constexpr int16_t kPatternTypeLabel = 377, kPatternOffsetLabel = 380;
constexpr int16_t kOffsetSlider = 55, kWrapRadioGroup = 33;
constexpr int16_t kDialog = 39;
// The three type buttons are the consecutive items 4, 5 and 6, so item - item_first_type + 1 gives
// the type; the slider has to stay at 7 or later.
enum : int16_t { item_preview = 3, item_first_type = 4, item_slider = 7, item_name = 8 };
constexpr int16_t kSliderLabel = 101, kDefaultName = 6, kMessages = 1;
constexpr int16_t kReplaceAlert = 131, kNoMemory = 11, kNoPicture = 249;
constexpr int16_t kPatternGroup = 34;
constexpr int16_t kPreviewSide = 48;
constexpr Fixed kOne = 0x10000;

// Kept from one capture to the next. The dialog works on its own copies and writes back here on
// OK, so a cancelled dialog changes nothing.
pattern_capture_settings settings;

// What the capture works from: a floater (copied whole) or the picture's working rectangle.
struct capture_source {
    picture* document = nullptr;
    cruiser* floater = nullptr;
    picture* pixels = nullptr;  // whose canvas is read
    Rect rect{};
};

// Fills `out` and returns true when there is a non-empty area to capture. `with_all` chooses which
// selection query is asked.
bool choose_source(picture* p, bool with_all, capture_source* out) {
    bool rect = false, floating = false;
    const bool any = with_all ? get_selection_kind_or_all(p, &rect, &floating) : get_selection_kind(p, &rect, &floating);
    if (!any) return false;
    out->document = p;
    if (floating) {
        cruiser* c = p->current_cruiser;
        if (!c || c->type != cruiser_picture) return false;  // a group (or a shape) does nothing
        out->floater = c;
        out->pixels = as_picture(c);
        // A floater is read in its own pixel coordinates, from 0, 0, not where it lies on the
        // document.
        out->rect = Rect{0, 0, out->pixels->height, out->pixels->width};
    } else {
        out->pixels = p;
        out->rect = p->node.bounds;
    }
    // The rectangle may reach past the canvas, so it is cut to it: left -10, right 50 on a picture
    // 40 wide becomes 0 to 40. A rectangle wholly outside ends up with no width or height and
    // fails the test below.
    Rect whole{0, 0, out->pixels->height, out->pixels->width};
    Rect& r = out->rect;
    r.top = std::max(r.top, whole.top);
    r.left = std::max(r.left, whole.left);
    r.bottom = std::min(r.bottom, whole.bottom);
    r.right = std::min(r.right, whole.right);
    return r.bottom > r.top && r.right > r.left;
}

// The shift between neighbouring repeats in pixels: a fraction of the width for type 2, of the
// height for type 3, and none for the plain type. Adding 32768 before the shift rounds halves up:
// width 50 at 0x4000 (0.25) is 12.5 and gives 13. The 64-bit product keeps a large side from
// overflowing.
int16_t repeat_offset(int16_t type, int32_t width, int32_t height, Fixed fraction) {
    if (type == 2) return int16_t((int64_t(width) * fraction + 32768) >> 16);
    if (type == 3) return int16_t((int64_t(height) * fraction + 32768) >> 16);
    return 0;
}

// Converts 0.0 to 1.0 into 16.16, rounded to the nearest step: 0.3 is 19660.8 and becomes 19661.
// Values outside are held to the ends first.
Fixed fraction_fixed(double fraction) { return Fixed(std::clamp(fraction, 0.0, 1.0) * 65536.0 + 0.5); }

// A copy of the source to store: the floater whole, or a new picture of the rectangle.
picture* copy_source(const capture_source& s) {
    // Both ways out of here hand the caller a copy it must give back through release_copy, or null
    // after the alert has been shown.
    if (s.floater) {
        cruiser* c = duplicate_floater(s.floater);
        if (!c) message_alert(kNoMemory);
        return c ? as_picture(c) : nullptr;
    }
    const int16_t w = int16_t(s.rect.right - s.rect.left), h = int16_t(s.rect.bottom - s.rect.top);
    picture* copy = new_picture(h, w);
    if (!copy) {
        message_alert(kNoPicture);
        return nullptr;
    }
    uint32_t* row = reinterpret_cast<uint32_t*>(NewPtr(Size(w) * 4));
    if (!row) {
        // The new picture has no other owner yet, so it has to be released before leaving.
        release_picture(copy);
        message_alert(kNoMemory);
        return nullptr;
    }
    for (int16_t y = 0; y < h; ++y) {
        // Rows are read from the rectangle's corner and written from 0, 0, so the copy holds just
        // the selected area.
        read_tile_row(&s.pixels->canvas, int16_t(s.rect.top + y), s.rect.left, w, row);
        write_tile_row(&copy->canvas, y, 0, w, row);
    }
    DisposePtr(reinterpret_cast<Ptr>(row));
    return copy;
}

// Must be told which way copy_source made the copy: a duplicated floater is disposed through its
// node, a new picture through its own release.
void release_copy(picture* copy, bool floater) {
    if (floater)
        dispose_cruiser(&copy->node);
    else
        release_picture(copy);
}

// Steps 6 to 9 of a capture: the copy, its repeat fields, the name question, the store.
void store_capture(const capture_source& s, ConstStr255Param name, bool ask_replace) {
    library_store* store = library_openers().patterns;
    if (!store) return;
    picture* copy = copy_source(s);
    // copy_source has already told the user why it failed.
    if (!copy) return;
    const picture* from = s.document;
    // Resolution and units come from the document even when the pixels come from a floater.
    copy->resolution = from->resolution;
    copy->resolution_unit = from->resolution_unit;
    copy->width_unit = from->width_unit;
    copy->height_unit = from->height_unit;
    // The name is cut to what the node's field can hold after its length byte.
    const size_t n = std::min<size_t>(name[0], sizeof copy->node.name - 1);
    copy->node.name[0] = uint8_t(n);
    std::memcpy(copy->node.name + 1, name + 1, n);
    copy->wrap = 1;
    copy->wrap_mode = settings.type;
    // Worked out again from the full size, since the dialog's offset is in preview pixels: at 0.25
    // an 800 wide type 2 pattern shifts by 200, its 48 wide preview by 12.
    copy->wrap_offset = repeat_offset(settings.type, copy->width, copy->height, fraction_fixed(settings.fraction));
    // The question comes up when the library already has an item of this name. Answer 2 drops the
    // copy and leaves the library as it was.
    if (ask_replace && find_library_item_address(store, copy->node.name).block != -1 &&
        caution_alert_centered(kReplaceAlert) == 2) {
        release_copy(copy, s.floater != nullptr);
        return;
    }
    attr_address at{};
    write_library_item(store, &copy->node, copy->node.name, true, 0, 0, &at);
    // The name lives inside the copy, so it is saved before the copy is released and used
    // afterwards to select the new item.
    Str255 stored;
    std::memcpy(stored, copy->node.name, size_t(copy->node.name[0]) + 1);
    release_copy(copy, s.floater != nullptr);
    // The address still says -1 when nothing was stored; the drawer, the selection and the script
    // record are for a finished capture.
    if (at.block == -1) return;
    open_drawer(kPatternDrawer);
    select_captured_pattern(stored);
    record_command(kCapturePatternId);
}

// The open dialog: the preview image (48 on its longer side), type and fraction.
struct open_capture {
    // Null until the window exists; preview_changed tests it before touching the port.
    DialogPtr d = nullptr;
    // width x height pixels, row after row without gaps.
    std::vector<uint32_t> image;
    int16_t width = 0, height = 0;
    int16_t type = 1;
    // 16.16, from 0 to 1. The slider is given this field's address, so the record must stay in
    // place while the slider lives.
    Fixed fraction = 0;
    // In preview pixels, derived from type and fraction by recompute_offset.
    int16_t offset = 0;
    dialog_slider* slider = nullptr;
    Rect frame{};
} open;

// The source's rows in turn, and the preview's rows in turn.
struct preview_rows {
    const capture_source* s;
    // The resampler's callbacks get no row number, so the two counters keep the place on either
    // side.
    int16_t next_in = 0, next_out = 0;
};

void read_source_row(void* context, uint32_t* out) {
    auto* r = static_cast<preview_rows*>(context);
    const Rect& rect = r->s->rect;
    read_tile_row(&r->s->pixels->canvas, int16_t(rect.top + r->next_in++), rect.left, int16_t(rect.right - rect.left), out);
}

uint16_t write_preview_row(void* context, const uint32_t* in) {
    auto* r = static_cast<preview_rows*>(context);
    // A row beyond the preview's height is refused with 1 instead of being copied past the end of
    // the image.
    if (r->next_out >= open.height) return 1;
    std::copy(in, in + open.width, open.image.begin() + size_t(r->next_out++) * size_t(open.width));
    return 0;
}

bool make_preview(const capture_source& s) {
    const int32_t w = s.rect.right - s.rect.left, h = s.rect.bottom - s.rect.top;
    const int32_t longer = std::max(w, h), other = std::min(w, h);
    // Scales the shorter side by the same factor as the longer one, rounded: 300 x 100 gives (4800
    // + 150) / 300 = 16. A very thin source, say 1000 x 5, would round to 0, so at least one pixel
    // is kept.
    const int16_t short_side = int16_t(std::max<int32_t>(1, (other * kPreviewSide + longer / 2) / longer));
    open.width = w >= h ? kPreviewSide : short_side;
    open.height = w >= h ? short_side : kPreviewSide;
    try {
        // Starts out white. The vector throws when memory runs out, which is turned into the plain
        // false the dialog reports.
        open.image.assign(size_t(open.width) * size_t(open.height), 0xFFFFFF);
    } catch (...) {
        return false;
    }
    preview_rows rows{&s};
    return resample_image(1, int16_t(h), uint16_t(w), open.height, uint16_t(open.width), read_source_row, &rows,
                          write_preview_row, &rows, 0) == resample_done;
}

// Has to follow each change of type or fraction, or the preview would be drawn with the old shift.
void recompute_offset() {
    open.offset = repeat_offset(open.type, open.width, open.height, open.fraction);
}

void draw_pattern_preview(const Rect& frame) {
    const int16_t w = int16_t(frame.right - frame.left), h = int16_t(frame.bottom - frame.top);
    if (w < 1 || h < 1) return;
    PixMapHandle map = new_pixmap_32(h, w);
    if (!map) return;
    auto* base = reinterpret_cast<uint32_t*>((**map).baseAddr);
    // The map is as large as the frame and its rows are packed w pixels apart, so
    // draw_tiled_pixmap below needs exactly one tile; the repeating itself happens in
    // read_pattern_preview_row.
    for (int16_t y = 0; y < h; ++y) read_pattern_preview_row(y, 0, w, base + size_t(y) * size_t(w));
    draw_tiled_pixmap(map, &frame);
    // The pixels are disposed of apart from the map, and the address is cleared so that the map
    // does not go on pointing at freed memory.
    DisposePtr((**map).baseAddr);
    (**map).baseAddr = nullptr;
    DisposePixMap(map);
}

// Serves both user items. The slider test matters because a draw may come before the slider's
// pointer has been stored.
void draw_preview_item(DialogPtr, int16_t item) {
    if (item == item_preview) draw_pattern_preview(open.frame);
    if (item == item_slider && open.slider) update_dialog_slider(open.slider);
}

void preview_changed() {
    recompute_offset();
    if (!open.d) return;
    // InvalRect works on the current port, so the dialog must be made current first. The redraw
    // then comes through draw_preview_item.
    SetPort(open.d);
    InvalRect(&open.frame);
}

void percent_readout(Fixed value, unsigned char* text) {
    char s[16];
    // 655.36 is one percent in 16.16, so 0x8000 reads as 50%.
    std::snprintf(s, sizeof s, "%ld%%", long(std::lround(value / 655.36)));
    c_to_pstring(s, text);
}

// Sets all three buttons, turning the other two off, and redraws with the new repeat.
void set_type(int16_t type) {
    open.type = type;
    for (int16_t i = 0; i < 3; ++i)
        if (auto c = reinterpret_cast<ControlHandle>(dialog_item_handle(open.d, int16_t(item_first_type + i))))
            SetCtlValue(c, i + 1 == type ? 1 : 0);
    preview_changed();
}

void capture_item_hit(DialogPtr d, int16_t item, void*) {
    // GetMouse below answers in the current port's coordinates, so this must come first.
    SetPort(d);
    if (item >= item_first_type && item < item_first_type + 3) {
        set_type(int16_t(item - item_first_type + 1));
    } else if (item == item_slider && open.slider) {
        Point where{};
        GetMouse(&where);
        if (dialog_slider_hit(where, open.slider)) track_dialog_slider(open.slider, where);
        preview_changed();
    }
}

// The dialog; true on OK with the name.
bool capture_dialog(const capture_source& s, Str255 name) {
    open = open_capture{};
    // The preview is made before the window, so a failure here has no dialog to take down.
    if (!make_preview(s)) {
        open = open_capture{};
        message_alert(kNoMemory);
        return false;
    }
    DialogPtr d = get_new_dialog_centered(kDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        open = open_capture{};
        return false;
    }
    // From here on preview_changed may invalidate the frame.
    open.d = d;
    // The remembered settings can be altered through pattern_capture(), so a type outside 1 to 3
    // falls back to 1.
    open.type = settings.type >= 1 && settings.type <= 3 ? settings.type : int16_t(1);
    open.fraction = fraction_fixed(settings.fraction);
    SetPort(d);
    open.frame = effect_dialog_user_item(d, item_preview, draw_preview_item);
    slider_label_width() = 0;
    open.slider = effect_dialog_slider(d, item_slider, kSliderLabel, 0, kOne, &open.fraction, preview_changed,
                                       percent_readout, kOne / 256, draw_preview_item);
    set_type(open.type);
    Str255 initial{};
    GetIndString(initial, kMessages, kDefaultName);
    set_item_text(d, item_name, initial);
    // 0 to 32767 selects the whole default name, so typing replaces it.
    SelIText(d, item_name, 0, 32767);
    effect_dialog_calls calls;
    calls.item_hit = capture_item_hit;
    const bool ok = run_effect_dialog(d, calls);
    if (ok) {
        settings.type = open.type;
        settings.fraction = double(open.fraction) / 65536.0;
        get_item_text(d, item_name, name);
        if (name[0] > 31) name[0] = 31;
    }
    // Must go before the record is reset, which would lose the pointer to it. The final reset
    // frees the image and puts the preview size back to 0 x 0.
    if (open.slider) dispose_dialog_slider(open.slider);
    DisposeDialog(d);
    open = open_capture{};
    return ok;
}

bool library_usable() {
    const library_store* store = library_openers().patterns;
    return store && !store->read_only;
}

}  // namespace

pattern_capture_settings& pattern_capture() { return settings; }
void reset_pattern_capture() { settings = pattern_capture_settings{}; }

pattern_preview_size capture_preview_size() { return {open.width, open.height}; }

void read_pattern_preview_row(int32_t row, int32_t column, int32_t count, uint32_t* destination) {
    if (!destination || count < 1) return;
    // With no dialog up there is no image to index, so the row comes out white.
    if (open.width < 1 || open.height < 1) {
        std::fill(destination, destination + count, 0xFFFFFFu);
        return;
    }
    // Each piece runs to the right edge of one repeat.
    for (int32_t i = 0; i < count;) {
        // Starts again from the asked row and column for each piece, because repeat_position
        // changes x and y in place. With plain repeats 48 wide, 20 pixels from column 40 come as 8
        // from x 40, then 12 from x 0.
        int32_t x = column + i, y = row;
        repeat_position(open.type, open.width, open.height, open.offset, x, y);
        const int32_t n = std::min(count - i, open.width - x);
        const uint32_t* from = open.image.data() + size_t(y) * size_t(open.width) + size_t(x);
        std::copy(from, from + n, destination + i);
        i += n;
    }
}

void select_captured_pattern(ConstStr255Param name) { select_new_drawer_item(kPatternDrawer, kPatternGroup, name); }

void do_capture_pattern(bool skip_dialog) {
    picture* p = current_picture;
    if (!p || !library_usable()) return;
    capture_source s;
    if (!choose_source(p, true, &s)) return;
    Str255 name{};
    if (skip_dialog) {
        // Skipping the dialog still leaves the replace question in store_capture.
        GetIndString(name, kMessages, kDefaultName);
    } else if (!capture_dialog(s, name)) {
        return;
    }
    store_capture(s, name, true);
}

void capture_pattern_now() {
    picture* p = current_picture;
    if (!p || !library_usable()) return;
    capture_source s;
    if (!choose_source(p, false, &s)) return;
    Str255 name{};
    GetIndString(name, kMessages, kDefaultName);
    store_capture(s, name, false);
}

void do_define_pattern() {
    picture* p = current_picture;
    if (!p) return;
    // The document becomes the clone source first; then its repeat is set to the plain type, for
    // which repeat_offset gives no shift.
    set_aligned_clone_source(p);
    p->wrap = 1;
    p->wrap_mode = 1;
    record_command(kDefinePatternId);
}

bool define_pattern_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "define_pattern", kDefinePatternId, requires_picture, define_pattern_command,
                        "define_pattern\n", do_define_pattern);
}

bool capture_pattern_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "capture_pattern", kCapturePatternId, requires_picture | requires_selection,
                        capture_pattern_command, "capture_pattern\n", capture_pattern_now);
}

namespace {

// The fields of "pattern_options": wrap mode - 1, then the offset fraction.
template <class Header, class Bytes>
void write_options(Header header, Bytes bytes) {
    // One body for both destinations: `header` and `bytes` decide whether the fields go to the
    // recorder or into a session, so the two layouts cannot drift apart.
    const picture* p = current_pattern();
    if (!p) return;
    // Wrap modes 1 to 3 are stored as 0 to 2, the numbers the script text uses. A mode outside is
    // held to the range, so 0 is written as 0 too.
    const uint16_t type = uint16_t(std::clamp<int>(p->wrap_mode, 1, 3) - 1);
    // The palette's fraction rather than the pattern's wrap_offset, which is in pixels and depends
    // on the pattern's size.
    const uint32_t fraction = uint32_t(material_libraries().pattern_offset_fraction);
    header(kPatternOptionsId, kPatternOptionsLength);
    bytes(&type, 2, bo_short);
    bytes(&fraction, 4, bo_long);
}

}  // namespace

void record_pattern_options() {
    write_options([](uint16_t id, uint32_t length) { record_header(id, 0, length); },
                  [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

void write_pattern_options(script_session* s) {
    if (!s) return;
    write_options([s](uint16_t id, uint32_t length) { emit_header(s, id, 0, length); },
                  [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
}

bool pattern_options_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("pattern_options", pattern_options_command);
        register_command(kPatternOptionsId, pattern_options_command, requires_none);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t type = 0;
        int32_t fraction = 0;
        // The whole line is read before anything is emitted, so a faulty line leaves no
        // half-written record.
        if (!read_short_arg(c, "pattern_type", &type, 0, 2) || !read_fixed_arg(c, "offset", &fraction, 0.0, 1.0) ||
            !expect_end_of_line(c))
            return false;
        const uint16_t t = uint16_t(type);
        const uint32_t f = uint32_t(fraction);
        emit_header(s, kPatternOptionsId, 0, kPatternOptionsLength);
        session_put_bytes(s, &t, 2, bo_short);
        session_put_bytes(s, &f, 4, bo_long);
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t type = 0;
        uint32_t fraction = 0;
        // The fields come back in the order write_options put them, type before fraction; a
        // non-zero result means the read failed.
        if (session_get_bytes(s, &type, 2, bo_short) || session_get_bytes(s, &fraction, 4, bo_long)) return false;
        if (op == op_print) {
            char line[96];
            // Three decimals are coarser than 16.16, so text read back can differ a little: 0x4001
            // prints as 0.250 and returns as 0x4000.
            std::snprintf(line, sizeof line, "pattern_options pattern_type %d offset %5.3f\n", int(type),
                          double(Fixed(fraction)) / 65536.0);
            write_script_text_line(line);
            return true;
        }
        // A damaged record keeps to the ranges the parser allows.
        if (type > 2) return true;
        // The cast back to signed makes a fraction with its top bit set negative, so it is held to
        // 0, while 2.0 is held to 1.0. An unknown type, by contrast, has already left the settings
        // untouched.
        set_pattern_offset_fraction(std::clamp<Fixed>(Fixed(fraction), 0, kOne));
        set_pattern_wrap_choice(int16_t(type));
        refresh_slider(kOffsetSlider, true);
        refresh_radio_group(kWrapRadioGroup, true);
        return true;
    }
    case op_describe:
        // The address is taken before the field is skipped, since the read moves the session on.
        // The null destination passes over the bytes without keeping them.
        if (!describe_param_int16_range(kPatternTypeLabel, session_get_address(s), 0, 2) ||
            session_get_bytes(s, nullptr, 2, bo_short) != 0)
            return false;
        if (!describe_param_fixed_range(kPatternOffsetLabel, session_get_address(s), 0, 0, kOne) ||
            session_get_bytes(s, nullptr, 4, bo_long) != 0)
            return false;
        return true;
    default:
        return true;
    }
}
