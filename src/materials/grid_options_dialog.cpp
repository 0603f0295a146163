/*
 * Runs a dialog that edits one grid_settings and stores the result only on OK. The dialog's state
 * sits in the file-wide `open`, since the drawing callbacks get nothing but the dialog and an item
 * number. grid_options_dialog fills it from the settings, the popups and item_hit change it while
 * the dialog runs, and accept parses the text fields into `accepted`; after OK both are copied
 * back together. Settings hold lengths in pixels, while each field shows its length in the unit of
 * its own popup. Only one such dialog can be up at a time.
 */
#include "materials/grid_options_dialog.h"

#include <cstring>

#include "effects/effect_frame.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/text/strings.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t kDialog = 102;
enum : int16_t {
    item_kind = 3, item_spacing_x = 4, item_spacing_y = 5, item_thickness = 6,
    item_units_x = 7, item_units_y = 8, item_thickness_units = 9,
    item_line_swatch = 10, item_background_swatch = 11, item_transparent = 12,
    item_grid_frame = 16, item_colour_frame = 18,
};
constexpr int16_t kKindMenu = 120, kUnitsXMenu = 117, kUnitsYMenu = 118, kThicknessUnitsMenu = 119;
constexpr int16_t kMessages = 1, kLinePrompt = 396, kBackgroundPrompt = 397;
// OK's limits, in pixels: a spacing below 0.9 pixel would draw lines into one another.
constexpr double kMinSpacing = 0.9, kMinThickness = 0.09, kMaxPixels = 16383.0;

// The popups are installed with the addresses of `kind` and `units`, so a choice lands here
// directly. The object may be reset only before they are installed or after they are disposed.
struct open_grid {
    DialogPtr d = nullptr;
    bool overlay = false;
    double resolution = 72.0;
    uint16_t kind = 1;
    uint16_t units[3] = {1, 1, 1};  // spacing x, spacing y, thickness
    uint32_t colours[2] = {0, 0};   // line, background
    uint8_t transparent = 0;
    dialog_popup popups[4];
} open;

// A unit outside the known range becomes pixels, so the popups and conversions start from a unit
// they know.
int16_t valid_unit(int16_t u) { return u >= kUnitPixels && u <= kUnitTwoInches ? u : int16_t(kUnitPixels); }

void show_pixels(int16_t item, double pixels, uint16_t unit) {
    Str255 text{};
    format_unit_value(pixels_to_units(pixels, int16_t(unit), open.resolution, 0.0), int16_t(unit), text);
    set_item_text(open.d, item, text);
}

// Takes the text without a range check; it serves the change of unit, and accept does the
// checking.
double field_number(int16_t item) {
    Str255 text{};
    get_item_text(open.d, item, text);
    return parse_double_text(text);
}

void draw_swatch(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    const uint32_t c = open.colours[item == item_line_swatch ? 0 : 1];
    // Times 257 spreads a byte over 16 bits, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF;
    // pick_colour divides by 257 to come back.
    const RGBColor rgb{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257)};
    RGBForeColor(&rgb);
    PaintRect(&box);
    // Black is put back so that the frame and later drawing in this port do not take the swatch's
    // colour.
    ForeColor(blackColor);
    FrameRect(&box);
}

void draw_frame(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    draw_group_box(d, &box, item);
}

void make_user_item(DialogPtr d, int16_t item, UserItemProc draw) {
    int16_t type = 0;
    Handle h = nullptr;
    Rect box{};
    // Read first because SetDItem needs the box again; only the type and the handle change.
    GetDItem(d, item, &type, &h, &box);
    SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(draw)), &box);
}

ControlHandle transparent_box() { return reinterpret_cast<ControlHandle>(dialog_item_handle(open.d, item_transparent)); }

void pick_colour(int16_t item) {
    const int which = item == item_line_swatch ? 0 : 1;
    Str255 prompt{};
    GetIndString(prompt, kMessages, which == 0 ? kLinePrompt : kBackgroundPrompt);
    const uint32_t c = open.colours[which];
    const RGBColor in{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257)};
    RGBColor out = in;
    if (!GetColor(Point{-1, -1}, prompt, &in, &out)) return;
    open.colours[which] = uint32_t(out.red / 257) << 16 | uint32_t(out.green / 257) << 8 | uint32_t(out.blue / 257);
    // InvalRect acts on the current port, which need not be the dialog's after the colour picker.
    SetPort(open.d);
    Rect box = dialog_item_box(open.d, item);
    InvalRect(&box);
}

void item_hit(DialogPtr d, int16_t item, void*) {
    SetPort(d);
    switch (item) {
    case item_kind:
        track_dialog_popup(&open.popups[0]);
        break;
    case item_units_x:
    case item_units_y:
    // The numbers run in step: unit items 7, 8 and 9 belong to fields 4, 5 and 6, to units[0..2]
    // and to popups[1..3].
    case item_thickness_units: {
        const int k = item - item_units_x;
        const int16_t field = int16_t(item_spacing_x + k);
        const uint16_t before = open.units[k];
        // Read before the popup is tracked, because tracking overwrites open.units[k]. The length
        // in pixels stays the same and only its number is rewritten.
        const double pixels = units_to_pixels(field_number(field), int16_t(before), open.resolution, 0.0);
        if (track_dialog_popup(&open.popups[1 + k]) && open.units[k] != before) show_pixels(field, pixels, open.units[k]);
        break;
    }
    case item_line_swatch:
    case item_background_swatch:
        pick_colour(item);
        break;
    case item_transparent:
        if (open.overlay && transparent_box()) {
            open.transparent = open.transparent ? 0 : 1;
            SetCtlValue(transparent_box(), open.transparent);
        }
        break;
    default:
        break;
    }
}

// One field in its unit, within [low, high] pixels converted to that unit.
bool read_field(int16_t item, uint16_t unit, double low, double high, double* pixels) {
    Str255 text{};
    get_item_text(open.d, item, text);
    double v = 0.0;
    const double lo = pixels_to_units(low, int16_t(unit), open.resolution, 0.0);
    const double hi = pixels_to_units(high, int16_t(unit), open.resolution, 0.0);
    if (!parse_double_in_range(text, &v, lo, hi)) {
        // Selects the whole refused text for retyping; `pixels` is left as it was.
        SelIText(open.d, item, 0, 32767);
        return false;
    }
    *pixels = units_to_pixels(v, int16_t(unit), open.resolution, 0.0);
    return true;
}

struct accepted_values {
    double spacing_x = 0, spacing_y = 0, thickness = 0;
};
// A refused OK may leave some of these new and others old, which does not matter because they are
// copied out only when the dialog ends with OK.
accepted_values accepted;

// Stops at the first field out of range, so the selection shows the one to correct.
bool accept(DialogPtr, void*) {
    return read_field(item_spacing_x, open.units[0], kMinSpacing, kMaxPixels, &accepted.spacing_x) &&
           read_field(item_spacing_y, open.units[1], kMinSpacing, kMaxPixels, &accepted.spacing_y) &&
           read_field(item_thickness, open.units[2], kMinThickness, kMaxPixels, &accepted.thickness);
}

}  // namespace

bool grid_options_dialog(grid_settings& s, bool overlay) {
    DialogPtr d = get_new_dialog_centered(kDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    open = open_grid{};
    open.d = d;
    open.overlay = overlay;
    // Without a picture, or with a resolution that is not positive, the default of 72 stands for
    // the unit conversions.
    if (current_picture && current_picture->resolution > 0.0f) open.resolution = current_picture->resolution;
    open.kind = uint16_t(s.kind >= grid_kind_lines && s.kind <= grid_kind_dots ? s.kind : int16_t(grid_kind_lines));
    open.units[0] = uint16_t(valid_unit(s.units_x));
    open.units[1] = uint16_t(valid_unit(s.units_y));
    open.units[2] = uint16_t(valid_unit(s.thickness_units));
    open.colours[0] = s.line_colour & 0xFFFFFF;
    open.colours[1] = s.background_colour & 0xFFFFFF;
    // For `paper_grid` this starts at 0 and item_hit does not change it, so OK stores an opaque
    // grid.
    open.transparent = overlay && s.transparent ? 1 : 0;
    SetPort(d);
    clear_dialog_popups(d);
    install_dialog_popup(&open.popups[0], d, 0, item_kind, kNoPopupItem, kKindMenu, nullptr, &open.kind, nullptr, true);
    const int16_t unit_menus[3] = {kUnitsXMenu, kUnitsYMenu, kThicknessUnitsMenu};
    for (int k = 0; k < 3; ++k)
        install_dialog_popup(&open.popups[1 + k], d, 0, int16_t(item_units_x + k), kNoPopupItem, unit_menus[k], nullptr,
                             &open.units[k], nullptr, true);
    make_user_item(d, item_line_swatch, draw_swatch);
    make_user_item(d, item_background_swatch, draw_swatch);
    make_user_item(d, item_grid_frame, draw_frame);
    make_user_item(d, item_colour_frame, draw_frame);
    HideDItem(d, item_grid_frame + 1);  // the frames draw their titles
    HideDItem(d, item_colour_frame + 1);
    if (ControlHandle box = transparent_box()) {
        SetCtlValue(box, open.transparent);
        if (!overlay) HiliteControl(box, 255);
    }
    show_pixels(item_spacing_x, s.spacing_x, open.units[0]);
    show_pixels(item_spacing_y, s.spacing_y, open.units[1]);
    show_pixels(item_thickness, s.thickness, open.units[2]);
    SelIText(d, item_spacing_x, 0, 32767);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.accept = accept;
    const bool ok = run_effect_dialog(d, calls);
    if (ok) {
        s.kind = int16_t(open.kind);
        s.spacing_x = float(accepted.spacing_x);
        s.spacing_y = float(accepted.spacing_y);
        s.thickness = float(accepted.thickness);
        s.units_x = int16_t(open.units[0]);
        s.units_y = int16_t(open.units[1]);
        s.thickness_units = int16_t(open.units[2]);
        s.line_colour = open.colours[0];
        s.background_colour = open.colours[1];
        s.transparent = open.transparent;
    }
    // The popups go first, while the dialog they were installed in still exists.
    dispose_dialog_popups(d);
    DisposeDialog(d);
    // Clears the pointer to the disposed dialog along with the rest of the state.
    open = open_grid{};
    return ok;
}
