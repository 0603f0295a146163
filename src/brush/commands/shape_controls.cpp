#include "brush/commands/shape_controls.h"

#include <cstdio>
#include <cstring>

#include "brush/brush_sample.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/shapes.h"
#include "script/records.h"

namespace {
constexpr uint16_t kBuildSetting = 33;
constexpr int16_t build_button = 1;
bool build_enabled = false;
}  // namespace

bool can_build_at_once() {
    const pen_block& pen = current_pen();
    if (pen.pen_flags & pen_single_pixel) return true;
    const Fixed smallest = pen.min_size, largest = pen.max_size, spread = pen.delta_angle;
    if (smallest != largest || spread > 0) return false;
    if (!(pen.pen_flags & pen_captured_dab)) return true;
    const captured_dab_image* image = dab_masks().captured;
    return image && image->sample;
}

void brush_shape_changed() {
    if (!brush_needs_rebuild()) {
        build_enabled = false;
    } else if (can_build_at_once()) {
        build_brush_dabs(current_pen());
        InitCursor();
        record_setting_short(kBuildSetting, 0);
        build_enabled = false;
    } else {
        build_enabled = true;
    }
    if (build_enabled)
        enable_push_button(build_button, false);
    else
        disable_push_button(build_button, false);
    redraw_brush_sample();
}

bool build_button_enabled() { return build_enabled; }
void reset_shape_controls() { build_enabled = false; }

void percent_text(int32_t n, Str255 out) {
    char text[16];
    if (n >= 0)
        std::snprintf(text, sizeof text, n < 1000 ? "%3d%%" : "%4d%%", int(n < 10000 ? n : 9999));
    else if (n > -10)
        std::snprintf(text, sizeof text, " -%d%%", int(-n));
    else
        std::snprintf(text, sizeof text, "-%d%%", int(n > -10000 ? -n : 9999));
    const size_t length = std::strlen(text);
    out[0] = uint8_t(length);
    std::memcpy(out + 1, text, length);
}

void invert_thick_frame(const Rect& r) {
    const Rect strips[4] = {
        {r.top, int16_t(r.left - 2), int16_t(r.bottom + 2), r.left},
        {r.bottom, r.left, int16_t(r.bottom + 2), int16_t(r.right + 2)},
        {int16_t(r.top - 2), r.right, r.bottom, int16_t(r.right + 2)},
        {int16_t(r.top - 2), int16_t(r.left - 2), r.top, r.right},
    };
    for (const Rect& s : strips) InvertRect(&s);
}
