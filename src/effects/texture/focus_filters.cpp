#include "effects/texture/focus_filters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/effect_frame.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t out_of_memory_alert = 11;
constexpr Fixed pi_fixed = 205888, degree_fixed = 1143;

focus_settings settings;

struct field_def {
    const char* name;
    float focus_settings::* member;
    double text_min, text_max;  // what a text line may give
    int16_t describe_label;
    uint16_t display_code;
    double describe_min, describe_max;
    // The dialog's slider.
    int16_t slider_label;
    Fixed slider_min, slider_max, slider_step;
    void (*readout)(Fixed, unsigned char*);
};

struct filter_def {
    const char* keyword;
    uint16_t command_id;
    int16_t mode;
    int16_t dialog_id;
    int16_t message;
    int16_t field_count;
    field_def fields[3];
};

constexpr double float_pi = double(3.14159265f);

const field_def radius_field(float focus_settings::* m, double text_min, double text_max) {
    return {"radius", m, text_min, text_max, 183, 3, 1.0, 100.0, 56, 0x10000, 100 * 0x10000, 0x8000, decimal_readout};
}

const filter_def filters[4] = {
    {"soften", soften_command_id, focus_soften, 70, 169, 1,
     {radius_field(&focus_settings::soften_radius, 0.0999, 200.0)}},
    {"highpass", highpass_command_id, focus_highpass, 73, 171, 1,
     {radius_field(&focus_settings::highpass_radius, 1.0, 100.0)}},
    {"sharpen", sharpen_command_id, focus_sharpen, 72, 170, 3,
     {radius_field(&focus_settings::sharpen_radius, 1.0, 100.0),
      {"highlight", &focus_settings::sharpen_highlight, 0.0, 1.0, 184, 0, 0.0, 1.0, 57, 0, 0x10000, 655,
       percent_readout},
      {"shadow", &focus_settings::sharpen_shadow, 0.0, 1.0, 185, 0, 0.0, 1.0, 58, 0, 0x10000, 655,
       percent_readout}}},
    {"motion_blur", motion_blur_command_id, focus_motion_blur, 103, 188, 3,
     {radius_field(&focus_settings::motion_blur_radius, 1.0, 100.0),
      {"angle", &focus_settings::motion_blur_angle, 0.0, 3.142592653589793, 186, 5, 0.0, float_pi, 67, 0, pi_fixed,
       degree_fixed, slider_readout_degrees},
      {"thinness", &focus_settings::motion_blur_thinness, 0.0099, 1.0, 187, 0, 0.01, 1.0, 68, 655, 0x10000, 655,
       percent_readout}}},
};

const filter_def& filter_of(int16_t mode) { return filters[mode]; }

// The values of the run in hand: the remembered settings, or what the open dialog shows.
struct run_values {
    int16_t mode = 0;
    float v[3] = {};
    Fixed slider[3] = {};
} current;

void load_current(int16_t mode) {
    current.mode = mode;
    const filter_def& f = filter_of(mode);
    for (int16_t i = 0; i < 3; ++i) current.v[i] = i < f.field_count ? settings.*(f.fields[i].member) : 1.0f;
}

void store_current() {
    const filter_def& f = filter_of(current.mode);
    for (int16_t i = 0; i < f.field_count; ++i) settings.*(f.fields[i].member) = current.v[i];
}

int32_t floor_i(float v) { return int32_t(std::floor(v)); }

// ---- The kernel ---------------------------------------------------------------------------

struct focus_kernel {
    picture* target = nullptr;
    int16_t mode = 0;
    bool mask_view = false;
    bool lightness = false;  // highpass and sharpen on colour: rows in the lightness form
    bool blend_lightness = false;  // and blended through the mask in that form
    std::vector<uint32_t> unchanged;
    std::vector<focus_span_shape> spans;
    int16_t first_dy = 0, last_dy = 0, min_col = 0, max_col = 0;
    int32_t n = 0;
    int16_t left = 0, width = 0;
    int32_t buffered = 0;  // a ring row's pixels
    int32_t k = 0;         // ring rows
    uint32_t** ring = nullptr;
    int32_t ring_start = 0;
    int32_t next_y = INT32_MIN;
    uint32_t* result = nullptr;
    int32_t highlight = 256, shadow = 256;
    struct live_span {
        const uint32_t* p;
        int32_t count;
    };
    std::vector<live_span> live;

    ~focus_kernel() {
        if (ring) {
            for (int32_t i = 0; i < k; ++i)
                if (ring[i]) DisposePtr(reinterpret_cast<Ptr>(ring[i]));
            DisposePtr(reinterpret_cast<Ptr>(ring));
        }
        if (result) DisposePtr(reinterpret_cast<Ptr>(result));
    }

    uint32_t* row_of(int32_t dy) const { return ring[(ring_start + dy - first_dy) % k]; }

    void read_row(int32_t slot, int32_t y) {
        const int16_t yy = int16_t(std::clamp<int32_t>(y, 0, target->height - 1));
        read_focus_row(target, yy, int32_t(left) + min_col, buffered, ring[slot]);
        if (lightness) rgb_to_hls_row(ring[slot], ring[slot], buffered);
    }

    // The ring holds rows y + first_dy .. y + last_dy.
    void advance_to(int32_t y) {
        if (y == next_y) {
            read_row(ring_start, y + last_dy);
            ring_start = (ring_start + 1) % k;
        } else {
            ring_start = 0;
            for (int32_t j = 0; j < k; ++j) read_row(j, y + first_dy + j);
        }
        next_y = y + 1;
    }

    void make_row(int32_t y) {
        advance_to(y);
        live.clear();
        for (const auto& s : spans) live.push_back({row_of(s.dy) + (s.first - min_col), s.count});
        const uint32_t* centre = row_of(0) - min_col;
        const bool colour_mean = (mode == focus_soften || mode == focus_motion_blur) && !mask_view;
        if (colour_mean)
            mean_colour_row(centre);
        else
            channel_row(centre, mask_view ? 24 : lightness ? 8 : 24);
        if (!lightness) return;
        if (blend_lightness) {
            // The result mixed into the unchanged row by its mask byte (the low byte of the
            // lightness form); a fully selected pixel takes the result exactly.
            unchanged.assign(centre, centre + width);
            blend_row_by_low_mask(unchanged.data(), result, width, false);
            for (int32_t x = 0; x < width; ++x)
                if ((result[x] & 0xFF) != 0) result[x] = unchanged[size_t(x)];
        }
        hls_to_rgb_row(result, result, width);
    }

    void mean_colour_row(const uint32_t* centre) {
        int32_t r = 0, g = 0, b = 0;
        for (const auto& s : live)
            for (int32_t i = 0; i < s.count; ++i) {
                const uint32_t p = s.p[i];
                r += (p >> 16) & 0xFF;
                g += (p >> 8) & 0xFF;
                b += p & 0xFF;
            }
        const int32_t half = n / 2;
        const int32_t w = width;
        for (int32_t x = 0;; ++x) {
            result[x] = (centre[x] & 0xFF000000u) | uint32_t((r + half) / n) << 16 | uint32_t((g + half) / n) << 8 |
                        uint32_t((b + half) / n);
            if (x + 1 >= w) break;
            for (auto& s : live) {
                const uint32_t out = s.p[0], in = s.p[s.count];
                ++s.p;
                if (((out ^ in) & 0x00FFFFFFu) == 0) continue;
                r += int32_t((in >> 16) & 0xFF) - int32_t((out >> 16) & 0xFF);
                g += int32_t((in >> 8) & 0xFF) - int32_t((out >> 8) & 0xFF);
                b += int32_t(in & 0xFF) - int32_t(out & 0xFF);
            }
        }
    }

    void channel_row(const uint32_t* centre, int shift) {
        int32_t sum = 0;
        for (const auto& s : live)
            for (int32_t i = 0; i < s.count; ++i) sum += (s.p[i] >> shift) & 0xFF;
        const int32_t half = n / 2;
        const uint32_t keep = ~(0xFFu << shift);
        const int32_t w = width;
        for (int32_t x = 0;; ++x) {
            const int32_t mean = (sum + half) / n;
            const uint32_t c = centre[x];
            const int32_t value = int32_t((c >> shift) & 0xFF);
            int32_t v = mean;
            if (mode == focus_highpass) {
                v = value - mean + 128;
            } else if (mode == focus_sharpen) {
                const int32_t d = value - mean;
                v = value + (((d > 0 ? highlight : shadow) * d) >> 8);
            }
            v = std::clamp(v, 0, 255);
            result[x] = (c & keep) | uint32_t(v) << shift;
            if (x + 1 >= w) break;
            for (auto& s : live) {
                sum += int32_t((s.p[s.count] >> shift) & 0xFF) - int32_t((s.p[0] >> shift) & 0xFF);
                ++s.p;
            }
        }
    }
};

// The frame's hooks: the row of y made as it is read, then put in its place.
void kernel_row_start(int16_t y, int16_t, int16_t, const uint32_t*, const void* context) {
    (*static_cast<focus_kernel* const*>(context))->make_row(y);
}

void kernel_rule(uint32_t* row, int32_t count, const void* context) {
    const focus_kernel* k = *static_cast<focus_kernel* const*>(context);
    std::memcpy(row, k->result, size_t(count) * 4);
}

// Room for the kernel, made through the tile pool when it is short.
bool kernel_memory_available(int32_t rows, int32_t width) {
    const int64_t need = 4 * ((int64_t(rows) + 5) * rows + 256 + 2 * int64_t(width)) - int64_t(FreeMem()) + 128000;
    if (need <= 0) return true;
    if (int64_t(tile_memory_releasable()) < need - 64000) return false;
    release_tile_memory(int32_t(std::min<int64_t>(need, INT32_MAX)));
    return true;
}

bool allocate_kernel(focus_kernel* k) {
    const Size row_bytes = Size(k->buffered) * 4 + 64;
    k->ring = reinterpret_cast<uint32_t**>(NewPtrClear(Size(k->k) * Size(sizeof(uint32_t*))));
    if (!k->ring) return false;
    for (int32_t i = 0; i < k->k; ++i)
        if (!(k->ring[i] = reinterpret_cast<uint32_t*>(NewPtr(row_bytes)))) return false;
    k->result = reinterpret_cast<uint32_t*>(NewPtr(Size(k->width) * 4 + 64));
    return k->result != nullptr;
}

effect_pass_result kit_pass(const effect_area& a, bool preview) {
    return focus_filter(current.mode, a.target, a.rect, current.v[0], current.v[1], current.v[2], a.through_mask,
                        preview)
               ? effect_pass_result::done
               : effect_pass_result::failed;
}

// ---- The dialog ---------------------------------------------------------------------------

void slider_changed() {
    for (int16_t i = 0; i < 3; ++i)
        if (i < filter_of(current.mode).field_count) current.v[i] = float(fixed_to_setting(current.slider[i]));
    preview_invalidate();
}

void dialog_item_hit(DialogPtr, int16_t item, void* context) {
    track_effect_slider(static_cast<effect_dialog_kit*>(context), item);
}

bool run_dialog(const effect_area& area) {
    const filter_def& f = filter_of(current.mode);
    effect_dialog_kit kit;
    kit.pass = kit_pass;
    if (!open_effect_dialog_kit(&kit, f.dialog_id, area)) return false;
    bool made = true;
    for (int16_t i = 0; i < f.field_count; ++i) {
        const field_def& d = f.fields[i];
        current.slider[i] = std::clamp(setting_to_fixed(current.v[i]), d.slider_min, d.slider_max);
        made = made && add_effect_slider(&kit, int16_t(4 + i), d.slider_label, d.slider_min, d.slider_max,
                                         &current.slider[i], slider_changed, d.readout, d.slider_step, i == 0);
    }
    effect_dialog_calls calls;
    calls.item_hit = dialog_item_hit;
    calls.context = &kit;
    if (!made) {
        message_alert(out_of_memory_alert);
        run_effect_dialog_kit(&kit, effect_dialog_calls{});
        return false;
    }
    const bool ok = run_effect_dialog_kit(&kit, calls);
    if (ok) store_current();
    return ok;
}

void run_filter(int16_t mode, int16_t from_playback) {
    load_current(mode);
    const filter_def& f = filter_of(mode);
    colour_effect e;
    e.command_id = f.command_id;
    e.mask_undo_in_mask_view = true;
    e.dialog = run_dialog;
    e.pass = kit_pass;
    e.record = mode == focus_soften     ? record_soften
               : mode == focus_highpass ? record_highpass
               : mode == focus_sharpen  ? record_sharpen
                                        : record_motion_blur;
    run_colour_effect(e, from_playback);
}

void record_filter(int16_t mode) {
    const filter_def& f = filter_of(mode);
    record_header(f.command_id, 0, uint32_t(8 + 4 * f.field_count));
    for (int16_t i = 0; i < f.field_count; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(settings.*(f.fields[i].member));
        record_bytes(&bits, 4, bo_long);
    }
}

bool read_fields(script_session* script, const filter_def& f, float* out) {
    for (int16_t i = 0; i < f.field_count; ++i) {
        uint32_t bits = 0;
        if (session_get_bytes(script, &bits, 4, bo_long)) return false;
        out[i] = std::bit_cast<float>(bits);
    }
    return true;
}

bool handle(const filter_def& f, script_handler fn, int16_t op, script_session* script, void* arg) {
    switch (op) {
    case op_register:
        register_keyword(f.keyword, fn);
        register_command(f.command_id, fn, 2);
        set_command_flags(f.command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        float fields[3] = {};
        for (int16_t i = 0; i < f.field_count; ++i) {
            double v = 0;
            const field_def& d = f.fields[i];
            if (!read_double_arg(cursor, d.name, &v, d.text_min, d.text_max)) return false;
            fields[i] = float(v);
        }
        if (!expect_end_of_line(cursor)) return false;
        emit_header(script, f.command_id, 0, uint32_t(8 + 4 * f.field_count));
        for (int16_t i = 0; i < f.field_count; ++i) {
            const uint32_t bits = std::bit_cast<uint32_t>(fields[i]);
            session_put_bytes(script, &bits, 4, bo_long);
        }
        return true;
    }
    case op_print: {
        float fields[3] = {};
        if (!read_fields(script, f, fields)) return false;
        std::string line = f.keyword;
        for (int16_t i = 0; i < f.field_count; ++i) {
            char part[64];
            std::snprintf(part, sizeof part, " %s %10.5f", f.fields[i].name, double(fields[i]));
            line += part;
        }
        line += "\n";
        write_script_text_line(line.c_str());
        return true;
    }
    case op_play: {
        float fields[3] = {};
        if (!read_fields(script, f, fields)) return false;
        // A field a text line could not have given is refused: never a radius of a million.
        for (int16_t i = 0; i < f.field_count; ++i) {
            const field_def& d = f.fields[i];
            const double v = fields[i];
            if (!std::isfinite(v) || v < float(d.text_min) || v > float(d.text_max)) return false;
        }
        for (int16_t i = 0; i < f.field_count; ++i) settings.*(f.fields[i].member) = fields[i];
        run_filter(f.mode, 1);
        return true;
    }
    case op_describe:
        for (int16_t i = 0; i < f.field_count; ++i) {
            const field_def& d = f.fields[i];
            if (!describe_param_float_range(d.describe_label, session_get_address(script), d.display_code,
                                            d.describe_min, d.describe_max) ||
                session_get_bytes(script, nullptr, 4, bo_long) != 0)
                return false;
        }
        return true;
    default:
        return true;
    }
}

}  // namespace

focus_settings& focus_state() { return settings; }
void reset_focus_filters() { settings = focus_settings{}; }

std::vector<focus_span_shape> focus_neighbourhood(float r, float a, float t) {
    // Each quantity is held as a 32-bit float, the expression that makes it worked wider (as
    // a floating-point unit does), so that q is exactly 0 at the tips of the ellipse.
    std::vector<focus_span_shape> spans;
    const int32_t R = floor_i(r);
    const double dr = r, dt = t;
    const float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
    const float D = float(double(c) * c + (s / dt) * (s / dt));
    const float K = float(double(c) * s * (1.0 - 1.0 / (dt * dt)) / D);
    const float E = float(1.0 / (dt * dt * D * D));
    const float Q = float(dr * dr / D);
    for (int32_t dy = -R; dy <= R; ++dy) {
        const float q = float(double(Q) - double(dy) * dy * E);
        if (q < 0) continue;
        const float m = float(double(dy) * K), w = float(std::sqrt(double(q)));
        const int32_t first = floor_i(float(double(m) - w)), last = floor_i(float(double(m) + w));
        spans.push_back({int16_t(dy), int16_t(first), int16_t(last - first + 1)});
    }
    return spans;
}

void read_focus_row(picture* p, int16_t y, int32_t x, int32_t count, uint32_t* buffer) {
    if (count <= 0 || p->width <= 0) return;
    const int32_t begin = std::max<int32_t>(x, 0), end = std::min<int32_t>(x + count, p->width);
    if (begin < end) {
        read_tile_row(&p->canvas, y, int16_t(begin), int16_t(end - begin), buffer + (begin - x));
    } else {
        // Wholly outside: the nearer edge pixel throughout.
        uint32_t edge = 0;
        read_tile_row(&p->canvas, y, int16_t(x < 0 ? 0 : p->width - 1), 1, &edge);
        fill_pixels_long(buffer, count, edge);
        return;
    }
    if (begin > x) fill_pixels_long(buffer, begin - x, buffer[begin - x]);
    if (end < x + count) fill_pixels_long(buffer + (end - x), x + count - end, buffer[end - x - 1]);
}

bool focus_filter(int16_t mode, picture* target, const Rect& rect, float radius, float second, float third,
                  bool through_mask, bool preview) {
    if (!target || mode < 0 || mode > 3) return false;
    focus_kernel k;
    k.target = target;
    k.mode = mode;
    k.mask_view = target->mask_view != 0;
    k.lightness = (mode == focus_highpass || mode == focus_sharpen) && !k.mask_view;
    const bool blur = mode == focus_motion_blur;
    k.spans = focus_neighbourhood(radius, blur ? second : 0.0f, blur ? third : 1.0f);
    if (k.spans.empty()) return true;
    if (mode == focus_sharpen) {
        k.highlight = int32_t(256.0f * second);
        k.shadow = int32_t(256.0f * third);
    }
    k.first_dy = k.spans.front().dy;
    k.last_dy = k.spans.back().dy;
    k.min_col = INT16_MAX;
    k.max_col = INT16_MIN;
    for (const auto& s : k.spans) {
        k.min_col = std::min(k.min_col, s.first);
        k.max_col = std::max<int16_t>(k.max_col, int16_t(s.first + s.count - 1));
        k.n += s.count;
    }
    k.left = rect.left;
    k.width = int16_t(rect.right - rect.left);
    if (k.width <= 0 || rect.bottom <= rect.top) return true;
    k.buffered = int32_t(k.width) + k.max_col - k.min_col;
    k.k = k.last_dy - k.first_dy + 1;
    if (!kernel_memory_available(2 * floor_i(radius) + 1, k.width) || !allocate_kernel(&k)) {
        message_alert(out_of_memory_alert);
        return false;
    }
    focus_kernel* context = &k;
    effect_pass pass;
    pass.target = target;
    pass.rect = rect;
    // In mask view the mask itself is what changes: never blended through itself. The
    // lightness form is blended by the kernel before it turns back into colours.
    k.blend_lightness = through_mask && k.lightness;
    pass.through_mask = through_mask && !k.mask_view && !k.lightness;
    pass.preview = preview;
    pass.mask_as_grey = preview && k.mask_view;
    pass.message = filter_of(mode).message;
    pass.row_start = kernel_row_start;
    pass.rule = kernel_rule;
    pass.context = &context;
    return run_effect_pass(pass) == effect_pass_result::done;
}

void do_soften(int16_t from_playback) { run_filter(focus_soften, from_playback); }
void do_highpass(int16_t from_playback) { run_filter(focus_highpass, from_playback); }
void do_sharpen(int16_t from_playback) { run_filter(focus_sharpen, from_playback); }
void do_motion_blur(int16_t from_playback) { run_filter(focus_motion_blur, from_playback); }

void record_soften() { record_filter(focus_soften); }
void record_highpass() { record_filter(focus_highpass); }
void record_sharpen() { record_filter(focus_sharpen); }
void record_motion_blur() { record_filter(focus_motion_blur); }

bool soften(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return handle(filters[0], soften, op, script, arg);
}
bool highpass(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return handle(filters[1], highpass, op, script, arg);
}
bool sharpen(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return handle(filters[2], sharpen, op, script, arg);
}
bool motion_blur(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return handle(filters[3], motion_blur, op, script, arg);
}
