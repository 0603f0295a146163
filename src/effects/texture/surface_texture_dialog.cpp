// Dialog 33 of apply surface texture: the preview, nine sliders, the source pop-up, the light
// indicator in which lights are placed and dragged, eight light presets and the light's swatch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "brush/slider_readouts.h"
#include "colour/current_colors.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/texture/emap_lighting.h"
#include "effects/texture/relief_surface.h"
#include "effects/texture/surface_texture_command.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/dialogs/standard_file.h"
#include "platform/core/rects.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "effects/effect_preview.h"
#include "picture/display/pixel_maps.h"

namespace {

// The handlers compare these numbers as ranges, so two runs must stay unbroken: brightness to
// exposure (13 to 15), which item_hit treats as light edits, and the eight presets (19 to 26),
// whose index is the item less first_preset.
enum : int16_t {
    item_preview = 3, item_using = 5, item_soften = 6, item_inv = 7, item_amount = 8, item_shine = 9,
    item_picture = 10, item_refl = 11, item_indicator = 12, item_brightness = 13, item_conc = 14,
    item_exposure = 15, item_gain = 16, item_swatch = 17, item_markers = 18, first_preset = 19, last_preset = 26,
};
constexpr int16_t dialog_id = 33, using_menu = 111, picker_prompt = 384, out_of_memory_alert = 11;

// Where one light is drawn: v and h are its centre in dialog coordinates, box the 11 by 11 square
// that is both painted and hit-tested, colour packed as 0xRRGGBB. Marker i belongs to light i of
// the table, so both must be renumbered together.
struct light_marker {
    int16_t v = 0, h = 0;
    Rect box{};
    uint32_t colour = 0;
};

struct dialog_state {
    effect_dialog_kit* kit = nullptr;
    // All nine are 16.16 and the sliders hold pointers to them, so the state has to stay in place
    // while the dialog runs.
    Fixed values[9] = {};  // soften, amount, shine, picture, refl, brightness, conc, exposure, gain
    light_marker markers[max_surface_lights];
    // Index of the light that the sliders, swatch, colour picks and Delete act on. It must stay
    // below the light count, so code that removes lights clamps it again.
    int16_t current = 0;
    Rect indicator{};
    PixMapHandle sphere = nullptr;
    // Set whenever the map or the gain changes. The next draw then renders the sphere again;
    // otherwise it only copies the finished pixels.
    bool sphere_stale = true;
    uint32_t colour_seen = 0;  // the current colour, to see a palette pick
};
// Draw procs and slider callbacks receive no context, so they reach the dialog through this
// pointer. It is null outside the dialog's run, and they return at once then.
dialog_state* open_state = nullptr;

effect_pass_result preview_pass(const effect_area& a, bool preview) {
    surface_texture_settings& s = surface_texture_state();
    float g = 0;
    const effect_pass_result r = surface_relief(a, preview, surface_texture_job(), &g);
    // Only a finished pass has a usable measurement, so an interrupted one leaves the earlier
    // zscale alone.
    if (r == effect_pass_result::done) s.zscale = g;
    return r;
}

// The inverse of aim_light: a light at angle theta from the front axis lies sin(theta / 2) of the
// way from the centre to the rim. For direction (1, 0, 0) theta is 90 degrees and a is 0.707, so
// in an indicator 101 pixels wide the marker is at column 85.
void place_light_markers(dialog_state* st) {
    const surface_light_table& t = surface_lights();
    const Rect& r = st->indicator;
    const int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
    for (int16_t i = 0; i < t.count; ++i) {
        const surface_light& l = t.lights[i];
        double a = 0, b = 0;
        // A light this close to the front axis has no meaningful angle around it, so a and b stay
        // 0 and the marker lands in the centre.
        if (l.dir[2] <= 0.99999f) {
            const double theta = std::acos(std::clamp(double(l.dir[2]), -1.0, 1.0));
            const double phi = std::atan2(double(l.dir[1]), double(l.dir[0]));
            a = std::cos(phi) * std::sin(theta / 2);
            b = std::sin(phi) * std::sin(theta / 2);
        }
        light_marker& m = st->markers[i];
        m.h = int16_t(r.left + int32_t((1 + a) * 0.5 * (w - 1)));
        // Rows grow downwards while b grows upwards, hence 1 - b here against 1 + a for the
        // column.
        m.v = int16_t(r.top + int32_t((1 - b) * 0.5 * (h - 1)));
        m.box = Rect{int16_t(m.v - 5), int16_t(m.h - 5), int16_t(m.v + 6), int16_t(m.h + 6)};
        uint32_t c = 0;
        for (float f : l.colour) c = (c << 8) | uint32_t(std::clamp(round_to_int(double(f) * 255.0), 0, 255));
        m.colour = c;
    }
}

void draw_light_indicator(DialogPtr d) {
    dialog_state* st = open_state;
    if (!st || !st->sphere) return;
    SetPort(d);
    if (st->sphere_stale) {
        // The upper two bits of rowBytes are flags, not length. A value of 0x8190 masks to 400
        // bytes, which is 100 pixels of four bytes.
        const int32_t stride = ((*st->sphere)->rowBytes & 0x3FFF) >> 2;
        draw_emap_sphere(reinterpret_cast<uint32_t*>((*st->sphere)->baseAddr), stride,
                         int16_t(st->indicator.bottom - st->indicator.top),
                         int16_t(st->indicator.right - st->indicator.left), current_emap(), emap_size,
                         surface_texture_state().indicator_gain);
        st->sphere_stale = false;
    }
    // The sphere goes down first because the markers are painted straight onto the dialog, not
    // into the pixmap. Showing or hiding them therefore needs no new rendering.
    CopyBits(*st->sphere, GetPortBitMapForCopyBits(d), &(*st->sphere)->bounds, &st->indicator, srcCopy, nullptr);
    if (!surface_texture_state().markers_shown) return;
    const surface_light_table& t = surface_lights();
    for (int16_t i = 0; i < t.count; ++i) {
        const light_marker& m = st->markers[i];
        // Multiplying by 257 spreads a byte over 16 bits exactly: 0xFF becomes 0xFFFF and 0x80
        // becomes 0x8080.
        RGBColor c{uint16_t(((m.colour >> 16) & 0xFF) * 257), uint16_t(((m.colour >> 8) & 0xFF) * 257),
                   uint16_t((m.colour & 0xFF) * 257)};
        RGBForeColor(&c);
        PaintOval(&m.box);
        // The outline needs black again after the light's own colour, and the port is left black
        // for later drawing. The current light gets the two-pixel pen.
        ForeColor(blackColor);
        PenSize(i == st->current ? 2 : 1, i == st->current ? 2 : 1);
        FrameOval(&m.box);
        PenNormal();
    }
}

void draw_swatch(DialogPtr d) {
    dialog_state* st = open_state;
    if (!st) return;
    SetPort(d);
    Rect r = dialog_item_box(d, item_swatch);
    ForeColor(blackColor);
    FrameRect(&r);
    InsetRect(&r, 1, 1);
    const surface_light_table& t = surface_lights();
    if (t.count > 0) {
        // The clamp keeps the read inside the table if the count dropped before current was
        // adjusted.
        const surface_light& l = t.lights[std::min<int16_t>(st->current, int16_t(t.count - 1))];
        RGBColor c{uint16_t(std::clamp(l.colour[0], 0.0f, 1.0f) * 65535), uint16_t(std::clamp(l.colour[1], 0.0f, 1.0f) * 65535),
                   uint16_t(std::clamp(l.colour[2], 0.0f, 1.0f) * 65535)};
        RGBForeColor(&c);
        PaintRect(&r);
        ForeColor(blackColor);
    }
}

// Draw proc of the two custom items; other items fall through to the kit's own drawing.
void surface_texture_item(DialogPtr d, int16_t item) {
    if (item == item_indicator) return draw_light_indicator(d);
    if (item == item_swatch) return draw_swatch(d);
    effect_kit_item_proc(d, item);
}

// Sliders 13 and 14 show the current light.
void show_current_light(dialog_state* st) {
    const surface_light_table& t = surface_lights();
    if (t.count == 0) return;
    // Every change of the lights passes here, so this is where an index left past the end is
    // brought back before the swatch and the sliders use it.
    st->current = std::min<int16_t>(st->current, int16_t(t.count - 1));
    const surface_light& l = t.lights[st->current];
    if (dialog_slider* s = effect_slider_of(st->kit, item_brightness))
        set_dialog_slider_value(s, setting_to_fixed(l.brightness));
    // k is a whole number, so a shift makes it 16.16: 4 becomes 0x40000. item_hit rounds it back.
    if (dialog_slider* s = effect_slider_of(st->kit, item_conc)) set_dialog_slider_value(s, Fixed(l.k) << 16);
}

void invalidate_item(DialogPtr d, int16_t item, int16_t grow) {
    SetPort(d);
    Rect r = dialog_item_box(d, item);
    // A negative inset enlarges the rectangle. The indicator asks for 6 because a marker centred
    // on its edge spills up to 5 pixels outside, and those pixels have to be redrawn too.
    InsetRect(&r, int16_t(-grow), int16_t(-grow));
    InvalRect(&r);
}

// After every change of the lights.
void lights_changed(dialog_state* st) {
    // The map comes first, since the sphere is drawn from it. Markers and the clamped current
    // index must also be settled before the invalidated items are drawn.
    build_emap();
    st->sphere_stale = true;
    place_light_markers(st);
    show_current_light(st);
    DialogPtr d = st->kit->dialog;
    invalidate_item(d, item_swatch, 0);
    invalidate_item(d, item_indicator, 6);
    preview_invalidate();
}

// An edit of a light leaves the presets.
void lights_edited(dialog_state* st) {
    // 0 is not one of the preset items, so no button of the group ends up chosen.
    set_radio_group(st->kit->dialog, first_preset, last_preset, 0);
    surface_texture_state().light_preset = 0xFFFF;
    lights_changed(st);
}

// Copies the first five slider values into the settings, both while a slider moves and once more
// on OK. Brightness, conc, exposure and gain are applied in item_hit instead.
void sliders_changed() {
    dialog_state* st = open_state;
    if (!st) return;
    surface_texture_settings& s = surface_texture_state();
    s.soften = st->values[0];
    // Rounding matters here: one slider step of 655 is 0.9995 percent, which truncation would turn
    // into 0 instead of 1.
    s.amount = int16_t(std::lround(st->values[1] / 65536.0 * 100.0));
    // Dividing by 16 goes from 65536 = 1.0 to the settings' 4096 = 1.0.
    s.shine = int16_t(st->values[2] / 16);
    s.picture = int16_t(st->values[3] / 16);
    s.refl = int16_t(st->values[4] / 16);
    preview_invalidate();
}

void choose_preset(dialog_state* st, int16_t preset) {
    // Sideways and upward parts of each direction; the depth is always 4. Preset 7 is (-4, 4, 4),
    // a light from the upper left and the front.
    static const int8_t xy[8][2] = {{0, 4}, {4, 4}, {4, 0}, {4, -4}, {0, -4}, {-4, -4}, {-4, 0}, {-4, 4}};
    set_radio_group(st->kit->dialog, first_preset, last_preset, int16_t(first_preset + preset));
    surface_texture_state().light_preset = uint16_t(preset);
    // Emptying the table first makes the preset replace every light, including ones placed by
    // hand. The exposure in the table is kept.
    surface_lights().count = 0;
    const float dir[3] = {float(xy[preset][0]), float(xy[preset][1]), 4}, white[3] = {1, 1, 1};
    add_surface_light(1.15f, dir, white, 5);
    st->current = 0;
    lights_changed(st);
}

// The direction of the point (v, h) of the indicator: its centre from the front, the rim from behind.
void aim_light(dialog_state* st, int16_t index, Point where) {
    const Rect& r = st->indicator;
    // Maps the first pixel to -1 and the last to 1, so the indicator must be more than one pixel
    // wide and high. Column 85 of 101 on the middle row gives a = 0.7, b = 0, z = 0.714, theta =
    // 88.9 degrees and a direction of about (1, 0, 0.02).
    double a = double(where.h - r.left) / (r.right - r.left - 1) * 2 - 1;
    double b = 1 - double(where.v - r.top) / (r.bottom - r.top - 1) * 2;
    const double s = a * a + b * b;
    double z = 0;
    // Points beyond the circle, such as the corners, are pulled onto the rim. With z at 0 theta is
    // 180 degrees, and x and y shrink to about 1e-16; their ratio still holds the angle, so
    // place_light_markers keeps the marker on the side where it was dragged.
    if (s >= 1) {
        a /= std::sqrt(s);
        b /= std::sqrt(s);
    } else {
        z = std::sqrt(1 - s);
    }
    const double theta = 2 * std::fabs(std::acos(z)), phi = std::atan2(b, a);
    surface_light& l = surface_lights().lights[index];
    l.dir[0] = float(std::cos(phi) * std::sin(theta));
    l.dir[1] = float(std::sin(phi) * std::sin(theta));
    l.dir[2] = float(std::cos(theta));
}

Point clamped_to(const Rect& r, Point p) {
    // The right and bottom edges are exclusive, so the last usable pixel is one less. This lets a
    // drag continue outside the indicator with the light held at its border.
    p.h = std::clamp<int16_t>(p.h, r.left, int16_t(r.right - 1));
    p.v = std::clamp<int16_t>(p.v, r.top, int16_t(r.bottom - 1));
    return p;
}

void press_indicator(dialog_state* st) {
    surface_light_table& t = surface_lights();
    if (t.count >= max_surface_lights) return;
    DialogPtr d = st->kit->dialog;
    SetPort(d);
    Point where{};
    GetMouse(&where);
    int16_t index = -1;
    // Hidden markers cannot be grabbed, so a press then places a new light.
    if (surface_texture_state().markers_shown)
        for (int16_t i = 0; i < t.count && index < 0; ++i)
            if (PtInRect(where, &st->markers[i].box)) index = i;
    if (index < 0) {
        const float front[3] = {0, 0, 1}, white[3] = {1, 1, 1};
        // The front direction is only a start value, as the loop below aims the light at the mouse
        // before it is first drawn.
        add_surface_light(1.15f, front, white, 4);
        index = int16_t(t.count - 1);
    }
    st->current = index;
    // The body runs at least once, so a plain click aims the light too. During the drag only the
    // indicator is redrawn; the effect preview waits for lights_edited after the release.
    do {
        aim_light(st, index, clamped_to(st->indicator, where));
        place_light_markers(st);
        st->sphere_stale = true;
        build_emap();
        draw_light_indicator(d);
        GetMouse(&where);
    } while (StillDown());
    // The mouse was read once more after the last drawing, so this takes in the final position.
    aim_light(st, index, clamped_to(st->indicator, where));
    lights_edited(st);
}

void pick_light_colour(dialog_state* st) {
    surface_light_table& t = surface_lights();
    if (t.count == 0) return;
    surface_light& l = t.lights[st->current];
    Str255 prompt{};
    GetIndString(prompt, 1, picker_prompt);
    const RGBColor in{uint16_t(l.colour[0] * 65535), uint16_t(l.colour[1] * 65535), uint16_t(l.colour[2] * 65535)};
    RGBColor out = in;
    // Cancelling the picker returns before anything is written, so the lights and the chosen
    // preset stay as they were.
    if (!GetColor(Point{0, 0}, prompt, &in, &out)) return;
    l.colour[0] = out.red / 65535.0f;
    l.colour[1] = out.green / 65535.0f;
    l.colour[2] = out.blue / 65535.0f;
    lights_edited(st);
}

void item_hit(DialogPtr d, int16_t item, void* context) {
    auto* st = static_cast<dialog_state*>(context);
    surface_texture_settings& s = surface_texture_state();
    surface_light_table& t = surface_lights();
    if (item == item_using) {
        if (track_effect_popup(st->kit)) s.using_value = int16_t(st->kit->popup_value);
        preview_invalidate();
    } else if (item == item_inv) {
        s.inv = !s.inv;
        set_check_box(d, item_inv, s.inv);
        preview_invalidate();
    } else if (item == item_markers) {
        s.markers_shown = !s.markers_shown;
        set_check_box(d, item_markers, s.markers_shown);
        invalidate_item(d, item_indicator, 6);
    } else if (item >= first_preset && item <= last_preset) {
        choose_preset(st, int16_t(item - first_preset));
    } else if (item == item_indicator) {
        press_indicator(st);
    } else if (item == item_swatch) {
        pick_light_colour(st);
    } else if (track_effect_slider(st->kit, item)) {
        if (item == item_gain) {
            // The gain only affects how the sphere is drawn, so the map is not rebuilt and the
            // lights still count as the chosen preset.
            s.indicator_gain = int16_t(st->values[8] / 16);
            st->sphere_stale = true;
            invalidate_item(d, item_indicator, 0);
        } else if (item >= item_brightness && item <= item_exposure) {
            if (t.count == 0) return;
            surface_light& l = t.lights[st->current];
            if (item == item_brightness) l.brightness = float(st->values[5] / 65536.0);
            // Adding half before the shift rounds to the nearest whole number: 2.6 is 0x29999,
            // becomes 0x31999 and gives 3.
            if (item == item_conc) l.k = int16_t((st->values[6] + 0x8000) >> 16);
            // Exposure belongs to the whole table and not to the current light, yet moving it also
            // leaves the preset.
            if (item == item_exposure) t.exposure = float(st->values[7] / 65536.0);
            lights_edited(st);
        } else {
            sliders_changed();
        }
    }
}

// Backspace or Delete takes the current light away while more than one is left.
bool key(DialogPtr, uint8_t ch, void* context) {
    if (ch != 8 && ch != 127) return false;
    auto* st = static_cast<dialog_state*>(context);
    surface_light_table& t = surface_lights();
    if (t.count > 1) {
        // Closing the gap keeps the order of the rest, and current then names the next light. If
        // the last one goes, it steps back: with three lights and current 2, two remain and
        // current becomes 1.
        for (int16_t i = st->current; i + 1 < t.count; ++i) t.lights[i] = t.lights[i + 1];
        --t.count;
        st->current = std::min<int16_t>(st->current, int16_t(t.count - 1));
        lights_edited(st);
    }
    return true;
}

void integer_decimal_readout(Fixed v, unsigned char* text) { decimal_readout(v, text); }

// A colour picked in the colour palette becomes the current light's.
void filtered(DialogPtr, void* context) {
    auto* st = static_cast<dialog_state*>(context);
    const uint32_t c = current_colors().current_color & 0x00FFFFFFu;
    // Acts only when the palette colour differs from the one last seen. Without this test every
    // call would overwrite the light's colour and drop the preset.
    if (c == st->colour_seen) return;
    st->colour_seen = c;
    surface_light_table& t = surface_lights();
    if (t.count == 0) return;
    surface_light& l = t.lights[st->current];
    l.colour[0] = float((c >> 16) & 0xFF) / 255.0f;
    l.colour[1] = float((c >> 8) & 0xFF) / 255.0f;
    l.colour[2] = float(c & 0xFF) / 255.0f;
    lights_edited(st);
}

}  // namespace

bool surface_texture_dialog(const effect_area& area) {
    surface_texture_settings& s = surface_texture_state();
    surface_light_table& t = surface_lights();
    // Copies for Cancel, taken before the gain, the markers flag or the source are adjusted for
    // display below.
    const surface_texture_settings kept = s;
    const surface_light_table kept_lights = t;
    effect_dialog_kit kit;
    kit.pass = preview_pass;
    kit.preview_item = item_preview;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return false;
    dialog_state st;
    st.kit = &kit;
    DialogPtr d = kit.dialog;
    st.indicator = effect_dialog_user_item(d, item_indicator, surface_texture_item);
    effect_dialog_user_item(d, item_swatch, surface_texture_item);
    st.sphere = new_pixmap_32(int16_t(st.indicator.bottom - st.indicator.top),
                              int16_t(st.indicator.right - st.indicator.left));
    open_state = &st;
    // Declared after st and kit, so its destructor runs before theirs on every return and can
    // still read st. The pixels are freed separately because DisposePixMap releases only the map,
    // not its image.
    struct closer {
        dialog_state* st;
        ~closer() {
            if (st->sphere) {
                DisposePtr((*st->sphere)->baseAddr);
                (*st->sphere)->baseAddr = nullptr;
                DisposePixMap(st->sphere);
            }
            open_state = nullptr;
        }
    } close_state{&st};
    // The stored gain is replaced by one measured from the current map, held to 0 to 1.0, the span
    // of its slider.
    s.indicator_gain = int16_t(std::clamp<int32_t>(emap_gain(current_emap()), 0, 4096));
    s.markers_shown = 1;
    st.values[0] = std::clamp<Fixed>(s.soften, 0, 50 * 65536);
    // 100 percent becomes 65536, and the slider ends at 200 percent. Even the largest int16_t
    // times 65536 still fits in 32 bits.
    st.values[1] = std::clamp<Fixed>(Fixed(s.amount) * 65536 / 100, 0, 2 * 65536);
    st.values[2] = Fixed(s.shine) * 16;
    st.values[3] = Fixed(s.picture) * 16;
    st.values[4] = Fixed(s.refl) * 16;
    st.values[7] = 92682;  // the exposure slider starts at the square root of two every time
    st.values[8] = Fixed(s.indicator_gain) * 16;
    // One line per slider: item, label number, range, step, the value it writes and the way it is
    // shown. Brightness and conc still hold 0 here and get their values from show_current_light.
    struct slider_row {
        int16_t item, label;
        Fixed lo, hi, step;
        Fixed* value;
        void (*readout)(Fixed, unsigned char*);
    } const rows[] = {
        {item_soften, 118, 0, 50 * 65536, 21845, &st.values[0], one_decimal_readout},
        {item_amount, 55, 0, 2 * 65536, 655, &st.values[1], percent_readout},
        {item_shine, 103, 0, 65536, 655, &st.values[2], percent_readout},
        {item_picture, 104, 0, 65536, 655, &st.values[3], percent_readout},
        {item_refl, 119, 0, 65536, 655, &st.values[4], percent_readout},
        {item_brightness, 41, 0, 2 * 65536, 512, &st.values[5], decimal_readout},
        {item_conc, 89, 0, 7 * 65536, 65536, &st.values[6], integer_decimal_readout},
        {item_exposure, 46, 0, 2 * 65536, 512, &st.values[7], decimal_readout},
        {item_gain, 90, 0, 65536, 256, &st.values[8], decimal_readout},
    };
    // After a failure the remaining sliders are skipped and the dialog still runs, but its result
    // counts as Cancel, so the kept settings return.
    bool made = st.sphere != nullptr;
    if (!made) message_alert(out_of_memory_alert);
    for (const slider_row& r : rows)
        made = made && add_effect_slider(&kit, r.item, r.label, r.lo, r.hi, r.value, sliders_changed, r.readout,
                                         r.step, 1);
    // Without a clone source the sources that read it are off, and a remembered one shows as grain.
    int16_t off[3] = {0, 0, 0};
    if (!clone_source_exists()) {
        off[0] = 2;
        off[1] = 5;
        if (s.using_value == 2 || s.using_value == 5) s.using_value = 1;
    }
    // Catches any other stored value outside the five sources before it reaches the pop-up.
    if (s.using_value < 1 || s.using_value > 5) s.using_value = 1;
    add_effect_popup(&kit, item_using, 4, using_menu, s.using_value, off);
    set_check_box(d, item_inv, s.inv);
    set_check_box(d, item_markers, true);
    set_radio_group(d, first_preset, last_preset,
                    s.light_preset <= 7 ? int16_t(first_preset + s.light_preset) : int16_t(0));
    st.current = 0;
    // Needs the indicator's rectangle, and the call after it needs the sliders, so both wait until
    // the items exist.
    place_light_markers(&st);
    show_current_light(&st);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.key = key;
    calls.filtered = filtered;
    calls.context = &st;
    // Noting the present palette colour keeps it from being taken for a new pick and tinting the
    // first light on opening.
    st.colour_seen = current_colors().current_color & 0x00FFFFFFu;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (ok) {
        s.using_value = int16_t(kit.popup_value);
        // open_state is still set here, since the closer runs only on return; without it this call
        // would do nothing.
        sliders_changed();
    } else {
        // The G the last preview measured stays, as it would for OK.
        const float zscale = s.zscale;
        s = kept;
        s.zscale = zscale;
        t = kept_lights;
        // The map has followed every edit, so it must be built again from the restored lights.
        build_emap();
    }
    return ok;
}
