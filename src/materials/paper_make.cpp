/*
 * Runs the dialog that designs a generated paper and hands the result to the paper library.
 * make_paper_dialog puts the caller's values into the shared `open` record as 16.16 and gives
 * ask_short_name three hooks that build the controls, handle clicks and tear the controls down,
 * all working on that record. A control changes a value there, preview_changed invalidates the
 * preview, and its redraw generates a fresh pattern from the same values. After OK, do_make_paper
 * generates the paper again for storing. Since there is one `open` record, two of these dialogs
 * cannot be up together.
 */
#include "materials/paper_make.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/effect_frame.h"
#include "effects/texture/paper_pattern.h"
#include "materials/paper_library.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "palette/dialog_slider.h"
#include "palette/runtime/palette_drawers.h"
#include "platform/core/memory.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"
#include "ui/name_dialog.h"
#include "picture/display/pixel_maps.h"

namespace {

// The values last accepted with OK; the dialog starts from them the next time.
paper_make_state state;

constexpr int16_t kMakeDialog = 108;
constexpr int16_t kSizeItem = 4, kAngleItem = 5, kTypeLabel = 6, kTypeItem = 7, kPreviewItem = 8;
constexpr int16_t kTypeMenu = 125;
constexpr int16_t kLabelsList = 2, kSizeLabel = 69, kAngleLabel = 70;
constexpr int16_t kDegreesFormat = 373;
constexpr int16_t kDefaultNameMessage = 6;
constexpr int16_t kPaperDrawer = 6;
// 205888 / 65536 is about 3.1416, so the angle slider ends at a read-out of 180.
constexpr Fixed kPiFixed = 205888;
// A degree is 0.01745 radians; times 65536 that is 1143.8, cut to 1143.
constexpr Fixed kOneDegree = 1143;
constexpr double kPi = 3.14159265358979323846;

// The open dialog's controls and the values they move (16.16).
struct open_make {
    // Null outside an open dialog; draw_slider_item and make_item_hit test for that.
    dialog_slider* size_slider = nullptr;
    dialog_slider* angle_slider = nullptr;
    dialog_popup type_popup;
    Fixed size = 0, angle = 0;
    uint16_t type = 1;
    Rect preview{};
    DialogPtr dialog = nullptr;
} open;

// The pattern of the dialog's values repeated across the preview; a grey frame when none can
// be made.
void draw_preview(DialogPtr, int16_t) {
    // The sliders work in 16.16 and the generator in floats, so 327680 becomes 5.0.
    paper_pattern_params params{open.type, float(open.angle) / 65536.0f, float(open.size) / 65536.0f};
    Handle paper = generate_paper_pattern(&params, paper_profile_for(open.type));
    paper_record header{};
    PixMapHandle map = paper ? new_pixmap_gray8() : nullptr;
    // The pixel map borrows the paper's own memory: its base points just past the header inside
    // the handle, so the paper must outlive the map and is disposed last.
    if (map && read_paper_header(reinterpret_cast<uint8_t*>(*paper), size_t(GetHandleSize(paper)), false, &header) &&
        set_pixmap8_size_and_base(map, header.height, header.width,
                                  reinterpret_cast<Ptr>(*paper) + kPaperHeaderSize)) {
        draw_tiled_pixmap(map, &open.preview);
    } else {
        const RGBColor grey{0x8000, 0x8000, 0x8000};
        RGBForeColor(&grey);
        EraseRect(&open.preview);
        FrameRect(&open.preview);
        ForeColor(blackColor);
    }
    if (map) {
        (**map).baseAddr = nullptr;  // the pixels are the paper's
        DisposePixMap(map);
    }
    if (paper) DisposeHandle(paper);
}

void draw_slider_item(DialogPtr, int16_t item) {
    dialog_slider* s = item == kSizeItem ? open.size_slider : open.angle_slider;
    if (s) update_dialog_slider(s);
}

// Only invalidates; the pattern is generated when the dialog next draws its preview item. Without
// an open dialog there is no port to set, so it does nothing.
void preview_changed() {
    if (!open.dialog) return;
    SetPort(open.dialog);
    InvalRect(&open.preview);
}

// Rounds to the nearest whole number, halves away from zero: 163840 is 2.5 and reads "3".
void whole_readout(Fixed value, unsigned char* text) {
    char s[16];
    std::snprintf(s, sizeof s, "%ld", long(std::lround(value / 65536.0)));
    c_to_pstring(s, text);
}

void make_opened(DialogPtr d) {
    open.dialog = d;
    const Rect size_box = effect_dialog_user_item(d, kSizeItem, draw_slider_item);
    const Rect angle_box = effect_dialog_user_item(d, kAngleItem, draw_slider_item);
    open.preview = effect_dialog_user_item(d, kPreviewItem, draw_preview);
    // The label width is shared, so it starts again from zero, and both labels are measured before
    // either slider is made.
    slider_label_width() = 0;
    measure_slider_label(kLabelsList, kSizeLabel, slider_label_font, slider_label_size);
    measure_slider_label(kLabelsList, kAngleLabel, slider_label_font, slider_label_size);
    open.size_slider = new_item_slider(d, size_box, kLabelsList, kSizeLabel, 1 << 16, 100 << 16, &open.size,
                                       preview_changed, whole_readout, 1 << 16);
    open.angle_slider = new_item_slider(d, angle_box, kLabelsList, kAngleLabel, 0, kPiFixed, &open.angle,
                                        preview_changed, paper_angle_readout, kOneDegree);
    clear_dialog_popups(d);
    // The pop-up works directly on open.type, which therefore has to hold a valid type before the
    // dialog opens; make_paper_dialog sees to that.
    install_dialog_popup(&open.type_popup, d, 0, kTypeItem, kTypeLabel, kTypeMenu, nullptr, &open.type, nullptr,
                         true);
}

void make_item_hit(DialogPtr d, int16_t item) {
    SetPort(d);
    if (item == kTypeItem) {
        if (track_dialog_popup(&open.type_popup)) preview_changed();
        return;
    }
    dialog_slider* s = item == kSizeItem ? open.size_slider : item == kAngleItem ? open.angle_slider : nullptr;
    if (!s) return;
    // GetMouse answers in the current port's coordinates, which is why the port is set to the
    // dialog first.
    Point where{};
    GetMouse(&where);
    if (dialog_slider_hit(where, s)) track_dialog_slider(s, where);
    preview_changed();
}

void make_closing(DialogPtr d) {
    dispose_dialog_slider(open.size_slider);
    dispose_dialog_slider(open.angle_slider);
    dispose_dialog_popups(d);
    // Cleared so that a late draw or preview_changed finds nothing to work on instead of a
    // disposed control.
    open.size_slider = open.angle_slider = nullptr;
    open.dialog = nullptr;
}

}  // namespace

paper_make_state& paper_make() { return state; }
void reset_paper_make() { state = paper_make_state{}; }

void paper_angle_readout(Fixed radians, unsigned char* text) {
    Str255 format{};
    GetIndString(format, 1, kDegreesFormat);
    char f[256];
    std::memcpy(f, format + 1, format[0]);
    f[format[0]] = 0;
    // GetIndString gives an empty string when the message is missing; a form without "%d" would
    // show no number, so the plain one takes its place.
    if (!std::strstr(f, "%d")) std::strcpy(f, "%d");
    char s[64];
    // A slider value of 102944 is 1.5708 radians and reads as 90.
    std::snprintf(s, sizeof s, f, int(std::lround(radians / 65536.0 * 180.0 / kPi)));
    c_to_pstring(s, text);
}

// The caller's size, angle and type are written only after OK; a cancelled dialog leaves them as
// they were.
bool make_paper_dialog(unsigned char* name, float* size, float* angle, uint16_t* type) {
    Str255 initial;
    GetIndString(initial, 1, kDefaultNameMessage);
    open.size = Fixed(std::lround(double(*size) * 65536.0));
    open.angle = Fixed(std::lround(double(*angle) * 65536.0));
    // A type outside 1 to 8 falls back to 1, so 0 or 9 opens the dialog on the first profile.
    open.type = *type >= 1 && *type <= 8 ? *type : 1;
    const name_dialog_hooks hooks{make_opened, make_item_hit, make_closing};
    if (!ask_short_name(kMakeDialog, initial, name, &hooks)) return false;
    *size = float(open.size) / 65536.0f;
    *angle = float(open.angle) / 65536.0f;
    *type = open.type;
    return true;
}

// The accepted values stay in `state` even when the paper cannot be generated, in which case
// nothing is stored and the drawer is left alone.
void do_make_paper() {
    Str255 name;
    if (!make_paper_dialog(name, &state.size, &state.angle, &state.type)) return;
    Handle record = make_paper_pattern(state.size, state.angle, state.type);
    if (!record) return;
    // The record now belongs to the library code, so it is not disposed here.
    save_paper_to_library(record, name);
    palette_record* palette = nullptr;
    palette_state* shown = nullptr;
    if (find_drawer(kPaperDrawer, &palette, &shown)) open_drawer(kPaperDrawer);
}
