/*
 * Asks for the measurements of a new picture or frame stack, creates it, and keeps the answers in
 * two places. The session holds them in memory and is passed to the dialog by pointer; a 22-byte
 * resource holds them on disk and, when it can be read, takes precedence over the session as the
 * starting values. While the dialog runs, edits to the size or resolution recompute the memory
 * text and the state of OK. The caller's values are written only after every field has passed its
 * check, so a cancelled dialog leaves them alone.
 */
#include "shell/prefs/new_picture_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/movie/frame_stack.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/new_command.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_enabling.h"
#include "shell/commands/wet_paint_commands.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_file.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/number_fields.h"
#include "shell/windows/document_window.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr ResType newp_type = four_cc("NEWP");
constexpr int16_t dialog_id = 9;
// The largest int16_t, the type in which the pixel sides are returned.
constexpr double max_side = 32767.0;

enum : int16_t {
    item_ok = 1, item_cancel = 2, item_width = 3, item_height = 4, item_resolution = 5,
    item_width_label = 9, item_height_label = 10, item_resolution_label = 11,
    item_picture = 12, item_movie = 13, item_frames = 14, item_frames_label = 15,
    item_swatch = 16, item_size_box = 17, item_size_title = 18, item_paper_box = 19,
    item_paper_title = 20,
};

// The paper colour the swatch shows while the dialog runs.
uint32_t swatch_colour = 0xFFFFFF;

new_picture_session session;


double get_number(DialogPtr d, int16_t item) {
    Str255 text;
    get_item_text(d, item, text);
    return parse_double_text(text);
}

// Nearest whole number, halves away from zero.
double round_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Unit 1 is already per inch; other units count as per centimetre, so 30 shown becomes 76.2 per
// inch.
double per_inch(double shown, int16_t resolution_unit) {
    return resolution_unit == 1 ? shown : shown * 2.54;
}

// Both are Pascal strings with the length in byte 0. Text that would pass 255 characters is cut:
// with 250 in `s` and 10 in `more`, 5 are copied.
void append(Str255 s, ConstStr255Param more) {
    int n = std::min<int>(more[0], 255 - s[0]);
    std::memcpy(s + 1 + s[0], more + 1, size_t(n));
    s[0] = uint8_t(s[0] + n);
}

// Set once before the dialog is shown and not changed by it; the typed numbers are read in these
// units.
struct dialog_values {
    int16_t width_unit, height_unit, resolution_unit;
};

// Works from the text in the fields, not from stored numbers, so the fields must be filled before
// the first call. OK is turned off (hilite 255) when new_picture_memory_text refuses the size.
void refresh_readout(DialogPtr d, const dialog_values& v) {
    double res = per_inch(get_number(d, item_resolution), v.resolution_unit);
    double w = get_number(d, item_width), h = get_number(d, item_height);
    w = units_to_pixels(w, v.width_unit, res, w);
    h = units_to_pixels(h, v.height_unit, res, h);
    Str255 text;
    bool ok = new_picture_memory_text(w, h, text);
    if (Handle c = dialog_item_handle(d, item_ok)) HiliteControl(reinterpret_cast<ControlHandle>(c), ok ? 0 : 255);
    set_item_text(d, item_size_title, text);
}

}  // namespace

// `out` is written only on success. The prefs_file_scope has to come before Get1Resource, which
// searches only the current resource file.
bool load_new_picture_defaults(new_picture_defaults* out) {
    prefs_file_scope scope;
    Handle h = Get1Resource(newp_type, 0);
    if (!h) return false;
    bool ok = *h && GetHandleSize(h) >= new_picture_defaults_size;
    if (ok) {
        // The byte-order hook has put the fields in the processor's order.
        const char* b = *h;
        // Copied field by field because the packed layout differs from the struct: paper_colour
        // sits at byte 18 here, while alignment puts it later in memory.
        std::memcpy(&out->width, b + 0, 4);
        std::memcpy(&out->height, b + 4, 4);
        std::memcpy(&out->width_unit, b + 8, 2);
        std::memcpy(&out->height_unit, b + 10, 2);
        std::memcpy(&out->resolution, b + 12, 4);
        std::memcpy(&out->resolution_unit, b + 16, 2);
        std::memcpy(&out->paper_colour, b + 18, 4);
    }
    ReleaseResource(h);
    return ok;
}

// Uses the same offsets as load_new_picture_defaults; a change to one must be made in the other.
bool store_new_picture_defaults(const new_picture_defaults& d) {
    char b[new_picture_defaults_size];
    std::memcpy(b + 0, &d.width, 4);
    std::memcpy(b + 4, &d.height, 4);
    std::memcpy(b + 8, &d.width_unit, 2);
    std::memcpy(b + 10, &d.height_unit, 2);
    std::memcpy(b + 12, &d.resolution, 4);
    std::memcpy(b + 16, &d.resolution_unit, 2);
    std::memcpy(b + 18, &d.paper_colour, 4);
    const unsigned char no_name[1] = {0};
    return replace_prefs_resource(newp_type, 0, no_name, b, new_picture_defaults_size);
}

bool new_picture_memory_text(double width, double height, Str255 out) {
    GetIndString(out, 1, 522);
    // Written as a negated test so that a NaN side is refused too. `out` already holds the leading
    // text at this point.
    if (!(width <= max_side && height <= max_side)) return false;
    double w = round_half_away(width), h = round_half_away(height);
    // Four bytes a pixel: 640 by 480 is 1,228,800 bytes, shown as 2 megabytes. A side that rounds
    // to zero or less counts as 0 bytes. The 64-bit product leaves ample room for the largest
    // sides.
    append_memory_size((w > 0 && h > 0) ? uint64_t(w) * uint64_t(h) * 4 : 0, out);
    return true;
}

void append_memory_size(uint64_t bytes, Str255 out) {
    uint64_t number;
    Str255 unit;
    if (bytes >= 1048576) {
        // Adding one less than the unit before the shift rounds up: 1,048,576 bytes give 1, one
        // byte more gives 2.
        number = (bytes + 0xFFFFF) >> 20;
        GetIndString(unit, 1, 84);
    } else {
        // Just below the limit, 1,048,575 bytes give 1024 kilobytes.
        number = (bytes + 0x3FF) >> 10;
        GetIndString(unit, 1, 83);
    }
    char digits[32];
    int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    Str255 num;
    num[0] = uint8_t(n);
    std::memcpy(num + 1, digits, size_t(n));
    append(out, num);
    append(out, unit);
}

// Draws into the current port, so a direct caller must set the port to the dialog first.
void draw_new_picture_item(DialogPtr dialog, int16_t item) {
    Rect box = dialog_item_box(dialog, item);
    PenNormal();
    if (item == item_swatch) {
        Rect inner = box;
        InsetRect(&inner, 1, 1);
        // Multiplying by 0x101 spreads 8 bits over the full 16-bit range: 0x80 becomes 0x8080 and
        // 0xFF becomes 0xFFFF.
        RGBColor c{uint16_t(((swatch_colour >> 16) & 0xFF) * 0x101), uint16_t(((swatch_colour >> 8) & 0xFF) * 0x101),
                   uint16_t((swatch_colour & 0xFF) * 0x101)};
        RGBColor saved;
        GetForeColor(&saved);
        RGBForeColor(&c);
        PaintRect(&inner);
        // The foreground colour belongs to the port, so it is put back before the frame and later
        // drawing use it.
        RGBForeColor(&saved);
        FrameRect(&box);
    } else if (item == item_size_box || item == item_paper_box) {
        draw_group_box(dialog, &box, item);
    }
}

bool new_picture_dialog(int16_t* width, int16_t* height, double* resolution, int16_t* width_unit,
                        int16_t* height_unit, int16_t* resolution_unit, uint32_t* paper_colour,
                        uint8_t* movie, int16_t* frames) {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;

    dialog_values v{};
    double shown_width, shown_height, res;
    uint32_t colour;
    new_picture_defaults saved;
    if (load_new_picture_defaults(&saved)) {
        // Fixed carries 16 fraction bits, so 0x00018000 reads as 1.5.
        shown_width = saved.width / 65536.0;
        shown_height = saved.height / 65536.0;
        v.width_unit = saved.width_unit;
        v.height_unit = saved.height_unit;
        res = saved.resolution / 65536.0;
        v.resolution_unit = saved.resolution_unit;
        colour = saved.paper_colour & 0xFFFFFF;
    } else {
        int16_t units = prefs().default_units;
        if (units < 1) units = 1;
        v.width_unit = v.height_unit = units;
        // Without a stored resource the caller's pixel sizes are converted into the preferred
        // unit, which is used for both sides.
        shown_width = pixels_to_units(*width, units, *resolution, *width);
        shown_height = pixels_to_units(*height, units, *resolution, *height);
        res = *resolution;
        v.resolution_unit = *resolution_unit;
        colour = *paper_colour & 0xFFFFFF;
    }
    // The drawing procedure receives only the dialog and an item number, so the colour reaches it
    // through this variable. It must be set before the window is shown.
    swatch_colour = colour;
    // The inverse of per_inch: 76.2 per inch is shown as 30.
    double shown_res = v.resolution_unit == 1 ? res : res / 2.54;

    for (int16_t item : {item_swatch, item_size_box, item_paper_box}) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        // The type and box are fetched first because SetDItem replaces them along with the
        // procedure; passing them back leaves both unchanged. This is done before ShowWindow so
        // that the first update can draw the items.
        GetDItem(d, item, &type, &h, &box);
        SetDItem(d, item, type, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_new_picture_item)), &box);
    }
    Str255 text;
    GetIndString(text, 1, 522);
    set_item_text(d, item_size_title, text);
    HideDItem(d, item_size_title);
    HideDItem(d, item_paper_title);

    format_unit_value(shown_width, v.width_unit, text);
    set_item_text(d, item_width, text);
    format_unit_value(shown_height, v.height_unit, text);
    set_item_text(d, item_height, text);
    format_tenths(shown_res, text);
    set_item_text(d, item_resolution, text);

    // Picture or movie; the frame count shows with the movie.
    GetIndString(text, 1, 545);
    if (Handle c = dialog_item_handle(d, item_movie)) SetCTitle(reinterpret_cast<ControlHandle>(c), text);
    bool movie_chosen = false;
    // Keeps the two buttons, the visibility of the frame items and the returned choice in step;
    // change the choice only through here.
    auto choose_movie = [&](bool on) {
        movie_chosen = on;
        if (Handle c = dialog_item_handle(d, item_picture)) SetCtlValue(reinterpret_cast<ControlHandle>(c), !on);
        if (Handle c = dialog_item_handle(d, item_movie)) SetCtlValue(reinterpret_cast<ControlHandle>(c), on);
        if (on) {
            ShowDItem(d, item_frames);
            ShowDItem(d, item_frames_label);
        } else {
            HideDItem(d, item_frames);
            HideDItem(d, item_frames_label);
        }
    };
    // The dialog starts as a picture whatever `*movie` holds on entry.
    choose_movie(false);
    format_short(*frames, text);
    set_item_text(d, item_frames, text);

    // The range 0 to 32767 selects the whole text, so typing replaces the width.
    SelIText(d, item_width, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    refresh_readout(d, v);

    bool confirmed = false;
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        // A field that fails its check leads to `continue`, which keeps the dialog open with
        // nothing yet written to the caller.
        if (hit == item_ok) {
            double w = 0, h = 0, r = 0;
            int16_t count = 0;
            Str255 t;
            get_item_text(d, item_width, t);
            if (!parse_double_in_range(t, &w, 0.2, 10000.0)) continue;
            get_item_text(d, item_height, t);
            if (!parse_double_in_range(t, &h, 0.2, 10000.0)) continue;
            get_item_text(d, item_resolution, t);
            if (!parse_double_in_range(t, &r, 0.2, 10000.0)) continue;
            // Checked for a picture too, so the hidden frame count must also lie between 1 and
            // 32767.
            get_item_text(d, item_frames, t);
            if (!parse_short_text(t, &count, 1, 32767)) continue;
            double rpi = per_inch(r, v.resolution_unit);
            double pw = round_half_away(units_to_pixels(w, v.width_unit, rpi, v.resolution_unit));
            double ph = round_half_away(units_to_pixels(h, v.height_unit, rpi, v.resolution_unit));
            if (!(pw <= max_side && ph <= max_side)) continue;  // OK is inactive for these
            *width = int16_t(pw);
            *height = int16_t(ph);
            *resolution = rpi;
            *width_unit = v.width_unit;
            *height_unit = v.height_unit;
            *resolution_unit = v.resolution_unit;
            *paper_colour = swatch_colour;
            *movie = movie_chosen ? 1 : 0;
            *frames = count;
            new_picture_defaults store;
            // Adding 0.5 before the cast rounds these positive values to the nearest fraction. The
            // largest resolution, 10000 per centimetre or 25400 per inch, scales to 1,664,614,400
            // and still fits 32 bits.
            store.width = Fixed(w * 65536.0 + 0.5);
            store.height = Fixed(h * 65536.0 + 0.5);
            store.width_unit = v.width_unit;
            store.height_unit = v.height_unit;
            store.resolution = Fixed(rpi * 65536.0 + 0.5);
            store.resolution_unit = v.resolution_unit;
            store.paper_colour = swatch_colour;
            // The result is ignored: a failed store loses only the remembered settings, and the
            // dialog still counts as confirmed.
            store_new_picture_defaults(store);
            confirmed = true;
            break;
        }
        if (hit == item_cancel || hit <= 0) break;
        switch (hit) {
        case item_picture: choose_movie(false); break;
        case item_movie: choose_movie(true); break;
        case item_width:
        case item_height:
        case item_resolution:
            refresh_readout(d, v);
            break;
        case item_width_label:
        case item_height_label:
        case item_resolution_label:
            // Labels 9, 10 and 11 map to fields 3, 4 and 5, so a hit on the height label gives 10
            // - 9 + 3 = 4.
            SelIText(d, int16_t(hit - item_width_label + item_width), 0, 32767);
            break;
        case item_swatch: {
            Str255 prompt;
            GetIndString(prompt, 1, 86);
            RGBColor in{uint16_t(((swatch_colour >> 16) & 0xFF) * 0x101),
                        uint16_t(((swatch_colour >> 8) & 0xFF) * 0x101), uint16_t((swatch_colour & 0xFF) * 0x101)};
            RGBColor out{};
            if (GetColor(Point{0, 0}, prompt, &in, &out)) {
                // Dividing by 0x101 undoes the widening, 0x8080 giving 0x80. Only the swatch
                // variable changes here; the caller's colour waits for OK.
                swatch_colour = (uint32_t(out.red / 0x101) << 16) | (uint32_t(out.green / 0x101) << 8) |
                                uint32_t(out.blue / 0x101);
                SetPort(d);
                draw_new_picture_item(d, item_swatch);
            }
            break;
        }
        default:
            break;
        }
    }
    DisposeDialog(d);
    return confirmed;
}

new_picture_session& new_picture_session_values() { return session; }

void reset_new_picture_session() { session = new_picture_session{}; }

// The dialog writes straight into the session, so confirmed settings stay there even if creation
// then fails. Recording and preparing the document need a finished document, while the menus are
// adjusted after success or failure but not after Cancel.
bool file_new_command() {
    new_picture_session& s = session;
    s.movie = 0;
    if (!new_picture_dialog(&s.width, &s.height, &s.resolution, &s.width_unit, &s.height_unit,
                            &s.resolution_unit, &s.paper_colour, &s.movie, &s.frames))
        return false;
    bool made = s.movie ? new_frame_stack(s.width, s.height, s.resolution, s.width_unit, s.height_unit,
                                          s.resolution_unit, s.paper_colour, s.frames)
                        : create_new_picture(s.width, s.height, s.resolution, uint16_t(s.width_unit),
                                             uint16_t(s.height_unit), uint16_t(s.resolution_unit), s.paper_colour);
    if (made) {
        record_new_3();
        prepare_document_for_method();
    }
    adjust_menus();
    return made;
}
