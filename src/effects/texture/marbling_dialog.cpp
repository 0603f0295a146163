// Dialog 80 of apply marbling: the recipe's passes edited one at a time over a diagram of the
// target with the current pass's tine lines, and recipes loaded and saved by name.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/slider_readouts.h"
#include "effects/effect_frame.h"
#include "effects/texture/marbling.h"
#include "effects/texture/marbling_recipes.h"
#include "palette/dialog_slider.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/pixel_maps.h"

namespace {

constexpr int16_t marbling_dialog_id = 80;
constexpr int16_t out_of_memory_alert = 11;
constexpr int16_t item_diagram = 7, first_slider = 8, quality_slider = 14;
constexpr int16_t item_add = 15, item_delete = 16, item_previous = 17, item_next = 18, item_number = 19,
                  item_count = 20, item_store = 21, item_load = 22, item_save = 23;
constexpr int16_t diagram_positions = 120;  // the wave offsets' buffer of 480 bytes
constexpr Fixed one = 0x10000;

// State of one run of the dialog. The sliders write straight into value and quality, so the
// working values can differ from passes until Add or Store copies them. As drawn, spacing is a
// 16.16 fraction of the extent across the lines, offset and waviness of the spacing, wavelength of
// the extent along the lines, and phase of the wavelength.
struct dialog_state {
    DialogPtr dialog = nullptr;
    picture* target = nullptr;
    Rect rect{};
    Rect frame{};
    PixMapHandle preview = nullptr;
    std::vector<rake_pass> passes;
    int16_t number = 0;  // the current pass, 1..count; 0 with none
    // The working values; the pull as a size and a sign.
    Fixed value[6] = {};  // spacing, offset, waviness, wavelength, phase, pull size
    Fixed quality = one;
    bool horizontal = true, backwards = false;
    int16_t pattern_index = 0;
    dialog_slider* sliders[7] = {};
    Fixed wave[diagram_positions] = {};
};
// The draw callbacks receive only a dialog and an item number, so they reach the state through
// this pointer and return at once while it is null.
dialog_state* open_state = nullptr;

void set_working(dialog_state& s, const rake_pass& p) {
    s.value[0] = p.spacing;
    s.value[1] = p.offset;
    s.value[2] = p.waviness;
    s.value[3] = p.wavelength;
    s.value[4] = p.phase;
    // The slider holds a size only; the sign moves to the radio buttons. A pull of -0x8000 becomes
    // size 0x8000 with backwards set, and working_pass puts the sign back. A pull of zero has no
    // sign, so it comes back as forwards.
    s.value[5] = std::abs(p.pull);
    s.backwards = p.pull < 0;
    s.horizontal = p.horizontal != 0;
}

rake_pass working_pass(const dialog_state& s) {
    rake_pass p;
    p.horizontal = s.horizontal ? 1 : 0;
    p.spacing = s.value[0];
    p.offset = s.value[1];
    p.waviness = s.value[2];
    p.wavelength = s.value[3];
    p.phase = s.value[4];
    p.pull = s.backwards ? -s.value[5] : s.value[5];
    return p;
}

void show_number(DialogPtr d, int16_t item, int32_t n) {
    Str255 text{};
    NumToString(n, text);
    set_item_text(d, item, text);
}

void set_radio(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

void update_controls(dialog_state& s) {
    // Radio items run 3 to 6: horizontal, horizontal backwards, vertical, vertical backwards.
    // Vertical and backwards give 3 + 2 + 1 = 6; item_hit decodes the same numbering.
    const int16_t chosen = int16_t(3 + (s.horizontal ? 0 : 2) + (s.backwards ? 1 : 0));
    for (int16_t item = 3; item <= 6; ++item) set_radio(s.dialog, item, item == chosen);
    show_number(s.dialog, item_number, s.number);
    show_number(s.dialog, item_count, int32_t(s.passes.size()));
    // set_working changes the values without the sliders knowing, so each slider is set again from
    // its bound variable.
    for (dialog_slider* slider : s.sliders)
        if (slider) set_dialog_slider_value(slider, *slider->bound);
}

// The tine lines of the working values over the frame, as a polyline per line.
void draw_rake_lines(dialog_state& s, const Rect& frame, const Pattern& pen) {
    const int16_t fw = int16_t(frame.right - frame.left), fh = int16_t(frame.bottom - frame.top);
    const int16_t along = s.horizontal ? fw : fh, across = s.horizontal ? fh : fw;
    if (along <= 0 || across <= 0) return;
    const double spacing = s.value[0] / 65536.0 * across;
    // The minimum spacing of 1/256 over 100 pixels is 0.39, too dense to show, so no lines are
    // drawn. The test also keeps the two loops below from stepping by zero and never ending.
    if (spacing <= 0.5) return;
    const double amplitude = s.value[2] / 65536.0 * spacing;
    // The wavelength slider reaches zero; the tiny floor keeps the division in the sine finite.
    const double lambda = std::max(s.value[3] / 65536.0 * along, 1e-6);
    const int16_t positions = std::min<int16_t>(along, diagram_positions);  // the buffer's 120, clamped
    // The phase shifts by a fraction of a wave: with lambda 50 and phase 0.25, position 0 reads
    // sin(pi/2), the full amplitude.
    for (int16_t i = 0; i < positions; ++i)
        s.wave[i] = Fixed(amplitude * std::sin(2.0 * M_PI * (i + s.value[4] / 65536.0 * lambda) / lambda) * 65536.0);
    // Backs up to the first line whose wave can still reach into the frame. Across 100 with
    // spacing 25, offset 0.5 and amplitude 50, the line goes from 12.5 to -12.5 and then -37.5,
    // whose crest reaches 12.5; one more step would peak at -12.5, outside.
    double line = s.value[1] / 65536.0 * spacing;
    while (line - spacing + std::abs(amplitude) >= 0) line -= spacing;
    PenPat(&pen);
    for (; line - std::abs(amplitude) < across; line += spacing) {
        for (int16_t i = 0; i < along; ++i) {
            const Fixed w = s.wave[std::min<int16_t>(i, int16_t(positions - 1))];
            const int16_t c = int16_t(std::lround(line + w / 65536.0));
            const int16_t h = s.horizontal ? int16_t(frame.left + i) : int16_t(frame.left + c);
            const int16_t v = s.horizontal ? int16_t(frame.top + c) : int16_t(frame.top + i);
            if (i == 0)
                MoveTo(h, v);
            else
                LineTo(h, v);
        }
    }
    PenPat(&qd.black);
}

void draw_marbling_diagram(dialog_state& s) {
    if (s.preview) {
        CopyBits(reinterpret_cast<const BitMap*>(*s.preview), GetPortBitMapForCopyBits(s.dialog), &(*s.preview)->bounds,
                 &s.frame, ditherCopy, nullptr);
    } else {
        set_fore_color_rgb(0x808080);
        PaintRect(&s.frame);
        ForeColor(blackColor);
    }
    Pattern pen{};
    // Pattern lists 2 to 5 follow the order of the radio items, one per direction. Each redraw
    // takes the next of eight patterns, so the lines change pattern as the diagram is redrawn.
    const int16_t list = int16_t(2 + (s.horizontal ? 0 : 2) + (s.backwards ? 1 : 0));
    GetIndPattern(&pen, list, int16_t(s.pattern_index + 1));
    s.pattern_index = int16_t((s.pattern_index + 1) % 8);
    // Waves may swing beyond the frame; the clip keeps them off the controls, and the wide clip
    // afterwards lets the rest of the dialog draw again.
    ClipRect(&s.frame);
    draw_rake_lines(s, s.frame, pen);
    Rect all{-32000, -32000, 32000, 32000};
    ClipRect(&all);
}

void invalidate_marbling_diagram() {
    if (!open_state) return;
    GrafPtr saved = current_port();
    // The drawing happens at once, without waiting for an update event, so the dialog's port has
    // to be current here.
    SetPort(open_state->dialog);
    draw_marbling_diagram(*open_state);
    SetPort(saved);
}

void marbling_diagram_item(DialogPtr, int16_t item) {
    if (!open_state) return;
    if (item == item_diagram) {
        draw_marbling_diagram(*open_state);
        return;
    }
    if (item >= first_slider && item <= quality_slider)
        if (dialog_slider* slider = open_state->sliders[item - first_slider]) update_dialog_slider(slider);
}

// Each frame pixel takes the nearest target pixel; the frame's first and last rows and columns
// map onto the rectangle's.
void fill_marbling_preview(picture* target, const Rect& rect, PixMapHandle map) {
    const Rect& b = (*map)->bounds;
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    const int32_t rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    // The low 14 bits of rowBytes are the row's length in bytes; divided by 4 they count 32-bit
    // pixels, which may be more than w.
    const int32_t row_pixels = ((*map)->rowBytes & 0x3FFF) / 4;
    uint32_t* px = reinterpret_cast<uint32_t*>((*map)->baseAddr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Scaling by rw - 1 over w - 1 hits both edges: with w 101 and rw 201, x 50 gives 100
            // and x 100 gives 200, the last column. A frame one pixel wide would divide by zero
            // and takes the left column instead.
            const int32_t sx = rect.left + (w > 1 ? x * (rw - 1) / (w - 1) : 0);
            const int32_t sy = rect.top + (h > 1 ? y * (rh - 1) / (h - 1) : 0);
            px[y * row_pixels + x] = get_picture_pixel(target, int16_t(sx), int16_t(sy)) & 0x00FFFFFFu;
        }
}

void slider_moved() { invalidate_marbling_diagram(); }

void item_hit(DialogPtr d, int16_t item, void* context) {
    dialog_state& s = *static_cast<dialog_state*>(context);
    if (item >= 3 && item <= 6) {
        s.horizontal = item <= 4;
        s.backwards = item == 4 || item == 6;
        update_controls(s);
        invalidate_marbling_diagram();
    } else if (item >= first_slider && item <= quality_slider) {
        dialog_slider* slider = s.sliders[item - first_slider];
        if (!slider) return;
        SetPort(d);
        Point where{};
        GetMouse(&where);
        if (dialog_slider_hit(where, slider)) track_dialog_slider(slider, where);
        if (item != quality_slider) invalidate_marbling_diagram();
    } else if (item == item_add) {
        // The pass goes to the end of the list, whatever pass is current, and becomes the current
        // one. The working values stay as they are, so the diagram needs no redraw.
        s.passes.push_back(working_pass(s));
        s.number = int16_t(s.passes.size());
        update_controls(s);
    } else if (item == item_delete) {
        s.passes.clear();
        s.number = 0;
        update_controls(s);
    } else if (item == item_previous || item == item_next) {
        if (s.passes.empty()) return;
        // Stops at the ends: from pass 3 of 3, next stays at 3. Either button reloads the working
        // values from the list, dropping slider changes that were not stored.
        s.number = int16_t(std::clamp<int32_t>(s.number + (item == item_next ? 1 : -1), 1, int32_t(s.passes.size())));
        set_working(s, s.passes[size_t(s.number - 1)]);
        update_controls(s);
        invalidate_marbling_diagram();
    } else if (item == item_store) {
        if (s.number >= 1 && size_t(s.number) <= s.passes.size()) s.passes[size_t(s.number - 1)] = working_pass(s);
    } else if (item == item_load) {
        // Filled apart from the state, so a cancelled, failed or deleting visit to the recipe
        // dialog leaves the passes as they were.
        std::vector<rake_pass> loaded;
        int16_t quality = 1;
        if (marbling_recipe_dialog(&loaded, &quality)) {
            s.passes = std::move(loaded);
            s.quality = Fixed(quality) << 16;
            s.number = s.passes.empty() ? 0 : 1;
            if (!s.passes.empty()) set_working(s, s.passes.front());
            update_controls(s);
            invalidate_marbling_diagram();
        }
    } else if (item == item_save) {
        // Working values not yet added or stored are left out of the saved recipe. Adding half
        // before the shift rounds to the nearest whole quality.
        save_marbling_recipe(s.passes, int16_t((s.quality + 0x8000) >> 16));
    }
}

}  // namespace

// Runs the dialog and writes recipe and quality back only on OK; otherwise both keep their values.
// Once the sliders are being made, success and failure share the cleanup at the end.
bool marbling_dialog(picture* target, const Rect& rect, std::vector<rake_pass>* recipe, int16_t* quality) {
    GrafPtr saved_port = current_port();
    DialogPtr d = get_new_dialog_centered(marbling_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(out_of_memory_alert);
        return false;
    }
    dialog_state s;
    s.dialog = d;
    s.target = target;
    s.rect = rect;
    // The frame shrunk to the rectangle's shape and centred.
    s.frame = dialog_item_box(d, item_diagram);
    const int32_t fw = s.frame.right - s.frame.left, fh = s.frame.bottom - s.frame.top;
    const int32_t rw = std::max(1, rect.right - rect.left), rh = std::max(1, rect.bottom - rect.top);
    int32_t w = fw, h = fh;
    // Compares the two shapes by cross-multiplying. A 200 by 100 frame and a 400 by 100 rectangle
    // give 40000 > 20000, so the full width is kept, h becomes 50 and the frame moves down 25.
    if (rw * fh > rh * fw)
        h = std::max<int32_t>(1, fw * rh / rw);
    else
        w = std::max<int32_t>(1, fh * rw / rh);
    s.frame.left = int16_t(s.frame.left + (fw - w) / 2);
    s.frame.top = int16_t(s.frame.top + (fh - h) / 2);
    s.frame.right = int16_t(s.frame.left + w);
    s.frame.bottom = int16_t(s.frame.top + h);
    if (target) {
        s.preview = new_pixmap_32(int16_t(h), int16_t(w));
        if (!s.preview) {
            DisposeDialog(d);
            message_alert(out_of_memory_alert);
            return false;
        }
        fill_marbling_preview(target, rect, s.preview);
    }
    s.passes = *recipe;
    if (s.passes.empty()) {
        set_working(s, rake_pass{});
        s.number = 0;
    } else {
        set_working(s, s.passes.front());
        s.number = 1;
    }
    s.quality = Fixed(std::clamp<int16_t>(*quality, 1, 4)) << 16;
    // Must be set before the draw callbacks are installed, and cleared before s goes out of scope.
    open_state = &s;
    effect_dialog_user_item(d, item_diagram, marbling_diagram_item);
    struct slider_def {
        Fixed minimum, maximum, step;
    };
    // In slider order. The first six ranges match step_in_range in the recipe library, so that
    // passes made here load again after saving; change both together.
    const slider_def defs[7] = {{one / 256, one, one / 256}, {0, one, one / 100},     {0, 10 * one, one / 100},
                                {0, one, one / 100},         {0, one, one / 100},     {0, 10 * one, one / 100},
                                {one, 4 * one, one}};
    bool made = true;
    slider_label_width() = 0;
    for (int16_t k = 0; k < 7; ++k) measure_slider_label(2, int16_t(48 + k), slider_label_font, slider_label_size);
    for (int16_t k = 0; k < 7; ++k) {
        // The sliders refer to variables inside s, so s has to outlive them. Clamping touches the
        // working copy only; the pass in the list keeps its own value until Store.
        Fixed* bound = k < 6 ? &s.value[k] : &s.quality;
        *bound = std::clamp(*bound, defs[k].minimum, defs[k].maximum);
        s.sliders[k] = effect_dialog_slider(d, int16_t(first_slider + k), int16_t(48 + k), defs[k].minimum,
                                            defs[k].maximum, bound, k < 6 ? slider_moved : nullptr, decimal_readout,
                                            defs[k].step, marbling_diagram_item);
        made = made && s.sliders[k];
    }
    bool ok = false;
    if (!made) {
        message_alert(out_of_memory_alert);
    } else {
        update_controls(s);
        effect_dialog_calls calls;
        calls.item_hit = item_hit;
        calls.context = &s;
        ok = run_effect_dialog(d, calls);
    }
    if (ok) {
        // OK with an empty list still yields a recipe: the working values become its only pass.
        if (s.passes.empty()) s.passes.push_back(working_pass(s));
        *quality = int16_t((s.quality + 0x8000) >> 16);
        *recipe = std::move(s.passes);
    }
    for (dialog_slider* slider : s.sliders)
        if (slider) dispose_dialog_slider(slider);
    // From here a redraw callback finds no state, so disposing the dialog cannot reach the
    // disposed sliders.
    open_state = nullptr;
    DisposeDialog(d);
    if (s.preview) {
        DisposePtr((*s.preview)->baseAddr);
        (*s.preview)->baseAddr = nullptr;
        DisposePixMap(s.preview);
    }
    adjust_menus();
    DrawMenuBar();
    SetPort(saved_port);
    return ok;
}
