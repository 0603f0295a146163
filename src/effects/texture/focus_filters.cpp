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
#include "picture/pixelops/composite_clones.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/threads/worker_pool.h"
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

// Rows are made a batch at a time. Each source row is read once into a ring, and kept as well
// as prefix sums of the channels the kernel averages (wrapping 32-bit sums, exact in their
// differences), so a span's sum is two loads whatever its length. A batch's sums add up span
// by span over blocks of columns, in plain loops the compiler vectorises; the blocks are
// independent, so they run on the worker pool, reading the ring and writing their own
// columns, while the tiles are read and written on the caller's thread alone.
constexpr int32_t batch_rows = 64;
constexpr int32_t block_columns = 256;

// t[x] += b[x] - a[x]: one span of the neighbourhood added to a block of sums; eight at a time
// keep the sums in registers while the spans are read.
template <typename T>
TESSARO_VECTOR_CLONES void add_span(T* __restrict t, const T* __restrict a, const T* __restrict b, int32_t count) {
    for (int32_t x = 0; x < count; ++x) t[x] += b[x] - a[x];
}

template <typename T>
TESSARO_VECTOR_CLONES void add_eight_spans(T* __restrict t, const T* const* __restrict a, const T* const* __restrict b,
                                           int32_t count) {
    const T *__restrict a0 = a[0], *__restrict a1 = a[1], *__restrict a2 = a[2], *__restrict a3 = a[3];
    const T *__restrict a4 = a[4], *__restrict a5 = a[5], *__restrict a6 = a[6], *__restrict a7 = a[7];
    const T *__restrict b0 = b[0], *__restrict b1 = b[1], *__restrict b2 = b[2], *__restrict b3 = b[3];
    const T *__restrict b4 = b[4], *__restrict b5 = b[5], *__restrict b6 = b[6], *__restrict b7 = b[7];
    for (int32_t x = 0; x < count; ++x)
        t[x] += ((b0[x] - a0[x]) + (b1[x] - a1[x])) + ((b2[x] - a2[x]) + (b3[x] - a3[x])) +
                ((b4[x] - a4[x]) + (b5[x] - a5[x])) + ((b6[x] - a6[x]) + (b7[x] - a7[x]));
}

// The colour mean of a neighbourhood of fewer than 8,224 pixels packs its three sums into one
// 64-bit word, red << 42 | green << 21 | blue: each sum stays below 2^21, and since the words
// only add and subtract (wrapping), a span's difference is exactly the packed sums.
constexpr int32_t packed_most_pixels = ((1 << 21) - 1) / 255;
constexpr uint64_t packed_lane = (uint64_t(1) << 21) - 1;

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
    int32_t bottom = 0;    // the area's last row, exclusive
    int32_t buffered = 0;  // a ring row's pixels
    int32_t slots = 0;     // ring rows: a batch's neighbourhood
    uint32_t** ring = nullptr;
    int32_t held_first = INT32_MIN, held_end = INT32_MIN;  // the source rows the ring holds (unclamped)
    int32_t batch_y = 0, batch_count = 0;  // the rows the results hold
    uint32_t* results = nullptr;  // batch_rows rows of width
    const uint32_t* result = nullptr;  // the row in hand
    int32_t highlight = 256, shadow = 256;
    // The channels summed: red, green and blue of the colour mean, else the one byte at
    // `shift` (the mask in mask view, the lightness of highpass and sharpen).
    bool colour_mean = false;
    int32_t planes = 1;
    bool packed = false;  // the colour mean in one plane of packed 64-bit sums
    int shift = 24;
    uint32_t** prefix = nullptr;  // slots * planes rows of buffered + 1 sums (64-bit when packed)
    uint32_t* sums = nullptr;     // batch_rows * planes rows of width (64-bit when packed)
    // (sum + n / 2) / n as a multiply: with m = ceil(2^48 / n) the quotient is exact while
    // sum * (m * n - 2^48) < 2^48, which holds for sums up to 256 n when n < 2^20.
    uint64_t reciprocal = 0;

    ~focus_kernel() {
        auto dispose_rows = [](uint32_t** rows, int32_t count) {
            if (!rows) return;
            for (int32_t i = 0; i < count; ++i)
                if (rows[i]) DisposePtr(reinterpret_cast<Ptr>(rows[i]));
            DisposePtr(reinterpret_cast<Ptr>(rows));
        };
        dispose_rows(ring, slots);
        dispose_rows(prefix, slots * planes);
        if (results) DisposePtr(reinterpret_cast<Ptr>(results));
        if (sums) DisposePtr(reinterpret_cast<Ptr>(sums));
    }

    // Source row y (unclamped) lives in slot y mod slots.
    int32_t slot_of(int32_t y) const { return ((y % slots) + slots) % slots; }

    uint32_t mean(uint32_t sum) const {
        const uint32_t v = sum + uint32_t(n / 2);
        return n < (1 << 20) ? uint32_t((uint64_t(v) * reciprocal) >> 48) : v / uint32_t(n);
    }

    void read_row(int32_t y) {
        const int16_t yy = int16_t(std::clamp<int32_t>(y, 0, target->height - 1));
        read_focus_row(target, yy, int32_t(left) + min_col, buffered, ring[slot_of(y)]);
    }

    // The row's lightness form where the kernel works on it, and its prefix sums.
    void prepare_row(int32_t y) {
        uint32_t* row = ring[slot_of(y)];
        if (lightness) rgb_to_hls_row(row, row, buffered);
        if (packed) {
            uint64_t* h = reinterpret_cast<uint64_t*>(prefix[slot_of(y)]);
            uint64_t acc = 0;
            h[0] = 0;
            for (int32_t i = 0; i < buffered; ++i)
                h[i + 1] = acc += (uint64_t(row[i] & 0xFF0000) << 26) | (uint64_t(row[i] & 0xFF00) << 13) | (row[i] & 0xFF);
            return;
        }
        for (int32_t c = 0; c < planes; ++c) {
            const int sh = colour_mean ? 16 - 8 * c : shift;
            uint32_t* h = prefix[slot_of(y) * planes + c];
            uint32_t acc = 0;
            h[0] = 0;
            for (int32_t i = 0; i < buffered; ++i) h[i + 1] = acc += (row[i] >> sh) & 0xFF;
        }
    }

    // Rows y .. y + count - 1 of the results.
    void make_batch(int32_t y, int32_t count) {
        const int32_t first = y + first_dy, end = y + count + last_dy;
        const int32_t from = first >= held_first && first <= held_end ? held_end : first;
        for (int32_t r = from; r < end; ++r) read_row(r);
        held_first = first;
        held_end = end;
        batch_y = y;
        batch_count = count;
        auto prepare = [this, from](int32_t i) { prepare_row(from + i); };
        run_pieces(end - from, prepare);
        auto block = [this](int32_t b) { make_block(b * block_columns, std::min<int32_t>(width, (b + 1) * block_columns)); };
        run_pieces((width + block_columns - 1) / block_columns, block);
    }

    // Plane c's sums of columns x0 .. x0 + count - 1 for every row of the batch.
    template <typename T>
    void sum_plane(int32_t c, int32_t x0, int32_t count) {
        const size_t w = size_t(width);
        for (int32_t g = 0; g < batch_count; ++g) {
            T* t = reinterpret_cast<T*>(sums) + (size_t(g) * planes + c) * w + x0;
            std::fill(t, t + count, T(0));
            const T *a[8], *b[8];
            int32_t held = 0;
            for (const auto& s : spans) {
                const T* h = reinterpret_cast<const T*>(prefix[slot_of(batch_y + g + s.dy) * planes + c]) +
                             (s.first - min_col) + x0;
                a[held] = h;
                b[held] = h + s.count;
                if (++held == 8) {
                    add_eight_spans<T>(t, a, b, count);
                    held = 0;
                }
            }
            for (int32_t i = 0; i < held; ++i) add_span<T>(t, a[i], b[i], count);
        }
    }

    // Columns x0 .. x1 - 1 of every row of the batch.
    void make_block(int32_t x0, int32_t x1) {
        const int32_t w = width, count = x1 - x0;
        // A plane at a time: its rows of the block stay in the second-level cache while every
        // row of the batch takes its spans from them.
        for (int32_t c = 0; c < planes; ++c) {
            if (packed)
                sum_plane<uint64_t>(c, x0, count);
            else
                sum_plane<uint32_t>(c, x0, count);
        }
        for (int32_t g = 0; g < batch_count; ++g) {
            const uint32_t* centre = ring[slot_of(batch_y + g)] - min_col;
            uint32_t* out = results + size_t(g) * size_t(w);
            const uint32_t* t = sums + size_t(g) * planes * size_t(w);
            if (packed)
                packed_mean_row(centre, reinterpret_cast<const uint64_t*>(sums) + size_t(g) * size_t(w), out, x0, x1);
            else if (colour_mean)
                mean_colour_row(centre, t, out, x0, x1);
            else
                channel_row(centre, t, out, x0, x1);
            if (lightness && !blend_lightness) hls_to_rgb_row(out + x0, out + x0, count);
        }
    }

    void make_row(int32_t y) {
        if (y < batch_y || y >= batch_y + batch_count) make_batch(y, std::min(batch_rows, bottom - y));
        uint32_t* row = results + size_t(y - batch_y) * size_t(width);
        result = row;
        if (!blend_lightness) return;
        // The result mixed into the unchanged row by its mask byte (the low byte of the
        // lightness form); a fully selected pixel takes the result exactly. The blend takes
        // the noise in row order, so it stays here.
        const uint32_t* centre = ring[slot_of(y)] - min_col;
        unchanged.assign(centre, centre + width);
        blend_row_by_low_mask(unchanged.data(), row, width, false);
        for (int32_t x = 0; x < width; ++x)
            if ((row[x] & 0xFF) != 0) row[x] = unchanged[size_t(x)];
        hls_to_rgb_row(row, row, width);
    }

    void mean_colour_row(const uint32_t* centre, const uint32_t* t, uint32_t* out, int32_t x0, int32_t x1) const {
        const size_t w = size_t(width);
        for (int32_t x = x0; x < x1; ++x)
            out[x] = (centre[x] & 0xFF000000u) | mean(t[x]) << 16 | mean(t[w + x]) << 8 | mean(t[2 * w + x]);
    }

    void packed_mean_row(const uint32_t* centre, const uint64_t* t, uint32_t* out, int32_t x0, int32_t x1) const {
        for (int32_t x = x0; x < x1; ++x)
            out[x] = (centre[x] & 0xFF000000u) | mean(uint32_t(t[x] >> 42)) << 16 |
                     mean(uint32_t((t[x] >> 21) & packed_lane)) << 8 | mean(uint32_t(t[x] & packed_lane));
    }

    void channel_row(const uint32_t* centre, const uint32_t* t, uint32_t* out, int32_t x0, int32_t x1) const {
        const uint32_t keep = ~(0xFFu << shift);
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t m = int32_t(mean(t[x]));
            const uint32_t c = centre[x];
            const int32_t value = int32_t((c >> shift) & 0xFF);
            int32_t v = m;
            if (mode == focus_highpass) {
                v = value - m + 128;
            } else if (mode == focus_sharpen) {
                const int32_t d = value - m;
                v = value + (((d > 0 ? highlight : shadow) * d) >> 8);
            }
            v = std::clamp(v, 0, 255);
            out[x] = (c & keep) | uint32_t(v) << shift;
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
bool kernel_memory_available(int32_t rows, int32_t width, int64_t sum_bytes) {
    const int64_t need =
        4 * ((int64_t(rows) + 5) * rows + 256 + 2 * int64_t(width)) + sum_bytes - int64_t(FreeMem()) + 128000;
    if (need <= 0) return true;
    if (int64_t(tile_memory_releasable()) < need - 64000) return false;
    release_tile_memory(int32_t(std::min<int64_t>(need, INT32_MAX)));
    return true;
}

// The ring's, its sums' and the batch's bytes.
int64_t kernel_sum_bytes(const focus_kernel& k) {
    const int64_t words = k.packed ? 2 : k.planes;  // 32-bit words of sums a pixel
    return 4 * (int64_t(k.slots) * (words + 1) * (k.buffered + 17) + int64_t(batch_rows) * (words + 1) * k.width);
}

bool allocate_kernel(focus_kernel* k) {
    const Size row_bytes = Size(k->buffered) * 4 + 64;
    auto rows = [](int32_t count, Size bytes) {
        uint32_t** r = reinterpret_cast<uint32_t**>(NewPtrClear(Size(count) * Size(sizeof(uint32_t*))));
        if (!r) return r;
        for (int32_t i = 0; i < count; ++i)
            if (!(r[i] = reinterpret_cast<uint32_t*>(NewPtr(bytes)))) break;
        return r;
    };
    k->ring = rows(k->slots, row_bytes);
    if (!k->ring || !k->ring[k->slots - 1]) return false;
    k->prefix = rows(k->slots * k->planes, k->packed ? 2 * row_bytes + 8 : row_bytes + 4);
    if (!k->prefix || !k->prefix[k->slots * k->planes - 1]) return false;
    k->results = reinterpret_cast<uint32_t*>(NewPtr(Size(batch_rows) * Size(k->width) * 4 + 64));
    k->sums = reinterpret_cast<uint32_t*>(
        NewPtr(Size(batch_rows) * (k->packed ? 2 : k->planes) * Size(k->width) * 4 + 64));
    return k->results && k->sums;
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
    k.slots = k.last_dy - k.first_dy + batch_rows;
    k.bottom = rect.bottom;
    k.colour_mean = (mode == focus_soften || mode == focus_motion_blur) && !k.mask_view;
    k.packed = k.colour_mean && k.n <= packed_most_pixels;
    k.planes = k.colour_mean && !k.packed ? 3 : 1;
    k.shift = k.mask_view ? 24 : 8;
    k.reciprocal = ((uint64_t(1) << 48) + uint64_t(k.n) - 1) / uint64_t(k.n);
    if (!kernel_memory_available(2 * floor_i(radius) + 1, k.width, kernel_sum_bytes(k)) || !allocate_kernel(&k)) {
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
