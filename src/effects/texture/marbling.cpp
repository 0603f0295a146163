/*
 * Renders a recipe of rake passes over the chosen area and carries it through script records. A
 * run picks its recipe from the dialog or from the played record, opens an undo record, and lets
 * run_effect_pass call the two row callbacks, which trace each pixel back through the prepared
 * passes and sample the picture there. The command handler turns text lines into records, records
 * into text, and played records into the shared settings that do_apply_marbling reads. The passes
 * must be prepared before any row is worked, and the supersampling depends on rows arriving in
 * order.
 */
#include "effects/texture/marbling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/fixed_math.h"
#include "effects/effect_frame.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"

namespace {

constexpr Fixed one = 0x10000, half = 0x8000;
// 16.16 values: 205887 / 65536 is about 3.14159.
constexpr Fixed pi_fixed = 205887, two_pi_fixed = 411775;
constexpr int16_t progress_message = 175;  // of message list 1
constexpr int16_t out_of_memory_alert = 11;
constexpr int16_t log_sine_entries = 1024;
// put_pass writes 8 + 2 + 16 = 26 bytes for a pass. A record of n passes has the length 36 + 26 *
// (n - 1), so three passes give 88.
constexpr uint32_t record_length = 36, pass_bytes = 26;
// A recipe of more passes than this is not taken from a record.
constexpr uint32_t most_recorded_passes = 1000;
constexpr int16_t spacing_label = 205, offset_label = 206, flag_label = 207, pull_label = 209,
                  waviness_label = 210, wavelength_label = 211, phase_label = 212, quality_label = 213;

// Shared by the dialog run, playback and recording. record_apply_marbling takes the quality from
// here, so it must still be the quality of the run being recorded.
marbling_settings settings;

Fixed round_pixel(Fixed v) { return (v + half) >> 16; }

// Through every pass, last to first: (x, y) in 16.16 picture pixels.
void map_point(const std::vector<rake_work>& passes, Fixed* x, Fixed* y) {
    // The last pass applied is the first to be undone, so the order of the recipe matters. A
    // vertical pass swaps the axes: y runs along its lines and x across them. The points go in by
    // value, so writing the results over x and y does no harm.
    for (size_t k = passes.size(); k-- > 0;) {
        const rake_work& w = passes[k];
        if (w.pass.horizontal)
            rake_inverse_map(*x, *y, x, y, w);
        else
            rake_inverse_map(*y, *x, y, x, w);
    }
}

// What the two row callbacks share during one render. The row callback can't be told its y
// directly, so marble_row_start leaves it here.
struct render_context {
    picture* target = nullptr;
    Rect rect{};
    int16_t quality = 1;
    std::vector<rake_work> passes;
    int16_t y = 0;
    // The mapped positions of the previous row and of this one, for the supersampling.
    std::vector<Fixed> above_x, above_y, row_x, row_y;
};

// Nearest pixel, kept inside the rectangle: a position clamped one past its last pixel
// samples the last pixel.
uint32_t nearest(const render_context& c, Fixed x, Fixed y) {
    // The far edge is exclusive: with right = 100, a position of 100.0 clamps to pixel 99.
    const int32_t px = std::clamp<int32_t>(round_pixel(x), c.rect.left, c.rect.right - 1);
    const int32_t py = std::clamp<int32_t>(round_pixel(y), c.rect.top, c.rect.bottom - 1);
    return get_picture_pixel(c.target, int16_t(px), int16_t(py)) & 0x00FFFFFFu;
}

// Bilinear at the pixel position (the sampler's pixel centres lie half a pixel in).
uint32_t bilinear(const render_context& c, Fixed x, Fixed y) {
    // Here a whole number means the centre of a pixel, so the limits are the centres of the first
    // and last pixels. Adding half then converts to the sampler's convention: 5.0 is passed on as
    // 5.5.
    x = std::clamp<Fixed>(x, Fixed(c.rect.left) << 16, Fixed(c.rect.right - 1) << 16);
    y = std::clamp<Fixed>(y, Fixed(c.rect.top) << 16, Fixed(c.rect.bottom - 1) << 16);
    return sample_image_bilinear(c.target, x + half, y + half) & 0x00FFFFFFu;
}

// Samples along one axis for a step of d source pixels between neighbouring destination pixels:
// 0.2 gives 1, 2.6 gives 3, and 20 is held to 8. A pixel therefore costs at most 64 samples.
int32_t samples_for(Fixed d) { return std::clamp<int32_t>(round_pixel(std::abs(d)), 1, 8); }

// The context is the address of a pointer to the render_context. The callback receives it as
// const, and the extra level lets the state behind it be changed without casting const away.
void marble_row_start(int16_t y, int16_t, int16_t, const uint32_t*, const void* context) {
    render_context* c = *static_cast<render_context* const*>(context);
    c->y = y;
}

// Works out one row, with row[0] taken to be the pixel at rect.left. At qualities 3 and 4 the
// spread of mapped positions between neighbours decides how many samples a pixel gets, which needs
// whole rows, top to bottom.
void marble_rule(uint32_t* row, int32_t count, const void* context) {
    render_context& c = **static_cast<render_context* const*>(context);
    const bool first_row = c.y == c.rect.top;
    for (int32_t i = 0; i < count; ++i) {
        const Fixed X = Fixed(c.rect.left + i) << 16, Y = Fixed(c.y) << 16;
        Fixed mx = X, my = Y;
        map_point(c.passes, &mx, &my);
        uint32_t colour = 0;
        if (c.quality <= 1) {
            colour = nearest(c, mx, my);
        } else if (c.quality == 2) {
            colour = bilinear(c, mx, my);
        } else {
            // The larger step from the left and upper neighbours measures how far the mapping
            // stretches here. The first pixel of a row has no left neighbour and the first row
            // none above, so the top left pixel keeps 0 and takes a single sample.
            Fixed dx = 0, dy = 0;
            if (i > 0) {
                dx = std::abs(mx - c.row_x[size_t(i - 1)]);
                dy = std::abs(my - c.row_y[size_t(i - 1)]);
            }
            // Before the first row is finished the above buffers hold only their initial zeros,
            // which would look like huge steps.
            if (!first_row) {
                dx = std::max(dx, std::abs(mx - c.above_x[size_t(i)]));
                dy = std::max(dy, std::abs(my - c.above_y[size_t(i)]));
            }
            const int32_t nx = samples_for(dx), ny = samples_for(dy);
            // Where the mapping is not stretched, one bilinear sample will do, even at quality 3.
            if (nx == 1 && ny == 1) {
                colour = bilinear(c, mx, my);
            } else {
                int32_t r = 0, g = 0, b = 0;
                for (int32_t j = 0; j < ny; ++j)
                    for (int32_t k = 0; k < nx; ++k) {
                        // Spreads the samples evenly about the pixel centre: with nx = 2 they lie
                        // at X - 0.25 and X + 0.25, with nx = 4 at -0.375, -0.125, 0.125 and
                        // 0.375. Each one is mapped through all the passes again instead of being
                        // interpolated.
                        Fixed sx = X + one / (2 * nx) - half + (k * one) / nx;
                        Fixed sy = Y + one / (2 * ny) - half + (j * one) / ny;
                        map_point(c.passes, &sx, &sy);
                        // The sample grid is the same at qualities 3 and 4; only the reading of
                        // each sample differs.
                        const uint32_t p = c.quality == 3 ? nearest(c, sx, sy) : bilinear(c, sx, sy);
                        r += int32_t((p >> 16) & 0xFF);
                        g += int32_t((p >> 8) & 0xFF);
                        b += int32_t(p & 0xFF);
                    }
                const int32_t n = nx * ny;
                // Adding n / 2 rounds the average to nearest: a sum of 10 over 4 samples gives 12
                // / 4 = 3. The sums stay small, at most 64 * 255.
                colour = uint32_t((r + n / 2) / n) << 16 | uint32_t((g + n / 2) / n) << 8 | uint32_t((b + n / 2) / n);
            }
            // The mapped centre is kept, not a subsample, so that the next pixel and the next row
            // compare like with like.
            c.row_x[size_t(i)] = mx;
            c.row_y[size_t(i)] = my;
        }
        // The top byte of the destination pixel is kept; only the colour is replaced.
        row[i] = (row[i] & 0xFF000000u) | colour;
    }
    // This row becomes the one above for the next call. The swap avoids a copy, and the old values
    // left in row_x and row_y are overwritten before they are read.
    if (c.quality >= 3) {
        std::swap(c.above_x, c.row_x);
        std::swap(c.above_y, c.row_y);
    }
}

}  // namespace

bool operator==(const rake_pass& a, const rake_pass& b) {
    return a.horizontal == b.horizontal && a.spacing == b.spacing && a.offset == b.offset &&
           a.waviness == b.waviness && a.wavelength == b.wavelength && a.pull == b.pull && a.phase == b.phase;
}

marbling_settings& marbling_state() { return settings; }
void reset_marbling() { settings = marbling_settings{}; }

const Fixed* rake_log_sine_table() {
    static const std::vector<Fixed> table = [] {
        std::vector<Fixed> t(log_sine_entries);
        for (int32_t i = 0; i < log_sine_entries; ++i) {
            // (i + 0.5) / 1024 in 16.16 is 64 * i + 32. The half step keeps the sine away from
            // zero, where the logarithm has no value: entry 0 comes to roughly 6.5, while the
            // middle entries are close to 0.
            const Fixed angle = FixMul(32 + 64 * i, pi_fixed);  // pi (i + 0.5) / 1024
            // FracSin gives a 2.30 value, and the shift by 14 brings it to 16.16 for fixed_ln.
            t[size_t(i)] = -fixed_ln(FracSin(angle) >> 14);
        }
        return t;
    }();
    return table.data();
}

// Turns the pass's fractions into 16.16 pixel lengths for this rectangle. On false the terms are
// already filled in but the wave table is not, so the work must not be used.
bool prepare_rake_work(const rake_pass& pass, const Rect& rect, rake_work* w) {
    w->pass = pass;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    int32_t across_extent = 0, along_extent = 0;
    if (pass.horizontal) {
        across_extent = height;
        along_extent = width;
        w->along_start = Fixed(rect.left) << 16;
        w->along_end = Fixed(rect.right) << 16;
        w->across_start = Fixed(rect.top) << 16;
        w->across_end = Fixed(rect.bottom) << 16;
    } else {
        across_extent = width;
        along_extent = height;
        w->along_start = Fixed(rect.top) << 16;
        w->along_end = Fixed(rect.bottom) << 16;
        w->across_start = Fixed(rect.left) << 16;
        w->across_end = Fixed(rect.right) << 16;
    }
    // The distance between tine lines in pixels: the default spacing of 10923, a sixth, over an
    // extent of 600 gives about 100. Offset, waviness and pull are fractions of this length, so it
    // has to be computed first.
    w->s = FixMul(pass.spacing, across_extent << 16);
    w->start = w->s - FixMul(pass.offset, w->s) + w->across_start;
    w->amplitude = FixMul(pass.waviness, w->s);
    w->pull = FixMul(pass.pull, w->s);
    // Pixels along the line for each radian of the wave: a wavelength of 0.25 over 800 pixels is
    // 200 pixels, or about 31.8 a radian.
    w->omega = FixDiv(FixMul(pass.wavelength, along_extent << 16), two_pi_fixed);
    w->phi = FixMul(pass.phase, w->omega);
    const Fixed S = w->along_start, E = w->along_end;
    // The roll-off zone is the 1/32 of the extent next to the edge the pull draws paint from. With
    // S = 0 and E = 640, a positive pull gives T = 20 and D = 20, otherwise T = 620 and D = -20.
    // Shifting before multiplying by 31 keeps the products within 32 bits. rake_inverse_map must
    // split on the same sign test.
    if (w->pull > 0) {
        w->threshold = (S >> 5) * 31 + (E >> 5);
        w->margin = w->threshold - S;
    } else {
        w->threshold = (E >> 5) * 31 + (S >> 5);
        w->margin = w->threshold - E;
    }
    // One entry a pixel along the lines and the one read after the last: never past the end.
    const size_t entries = size_t(along_extent) + 2;
    if (Size(entries * sizeof(Fixed)) > FreeMem()) return false;
    w->wave.assign(entries, 0);
    // Entry k is the sideways displacement of the line k pixels past along_start. A straight line
    // leaves the table at zero and skips the sines.
    if (w->amplitude != 0)
        for (size_t k = 0; k < entries; ++k)
            w->wave[k] = FixMul(w->amplitude, FracSin(FixDiv(Fixed(k) << 16, w->omega) - w->phi) >> 14);
    return true;
}

// Reads the wave table with linear interpolation: 2.25 pixels past along_start gives wave[2] plus
// a quarter of the step to wave[3]. Positions outside the rectangle take the value at its nearer
// end. The table needs at least two entries, which prepare_rake_work provides.
Fixed rake_wave_offset(Fixed a, const rake_work& w) {
    Fixed p = std::min(a, w.along_end) - w.along_start;
    if (p < 0) p = 0;
    const size_t k = std::min<size_t>(size_t(p >> 16), w.wave.size() - 2);
    const Fixed f = p & 0xFFFF;
    Fixed v = w.wave[k];
    if (f != 0) v += FixMul(w.wave[k + 1] - w.wave[k], f);
    return v;
}

void rake_inverse_map(Fixed a, Fixed c, Fixed* out_a, Fixed* out_c, const rake_work& w) {
    // The across start is taken off twice in all: once inside start and once here.
    Fixed d = c - w.start - w.across_start;
    Fixed w0 = 0;
    if (w.amplitude != 0) {
        w0 = rake_wave_offset(a, w);
        // Taking the wave off first straightens the line, so the distance to it can be measured as
        // if it were straight.
        d -= w0;
    }
    // The spacing s is the divisor, so it must not be zero.
    const Fixed q = FixDiv(d, w.s);
    // Keeping the low 16 bits leaves the fraction even for negative values: a quarter spacing
    // below a line gives q = -0x4000 and u = 0xC000, which is 0.75 and picks entry 768.
    const uint32_t u = uint32_t(q) & 0xFFFF;  // between two tine lines, modulo 1 below the first too
    const int32_t i = int32_t((u * 1024) >> 16);
    // The shift is greatest beside a tine line, where the table peaks, and almost nothing midway
    // between two. A positive pull takes paint from a smaller a, so the paint appears dragged
    // towards larger a.
    Fixed a2 = a - FixMul(w.pull, rake_log_sine_table()[i]);
    // With t = (a2 - S) / D, the roll-off below yields S + D / (2 - t). For S = 0 and D = 20, a2 =
    // 20 stays at 20, while a2 = -20 has t = -1 and lands at about 6.7.
    const Fixed S = w.along_start, E = w.along_end, D = w.margin, T = w.threshold;
    // The roll-off: continuous at T and approaching S or E, so paint never comes from outside.
    if (w.pull > 0 && a2 < T && D != 0)
        a2 = S - FixDiv(D, FixDiv(a2 - S, D) - 2 * one);
    else if (w.pull <= 0 && a2 > T && D != 0)
        a2 = E - FixDiv(D, FixDiv(a2 - E, D) - 2 * one);
    // The roll-off bends only one end. The clamp holds the other, for instance when a supersample
    // starts slightly left of S and the pull is not positive.
    a2 = std::clamp(a2, S, E);
    Fixed c2 = c;
    // The source point keeps its distance from the wavy line: the displacement at a is replaced by
    // the one at a2, so paint follows the wave instead of cutting across it.
    if (w.amplitude != 0) c2 = c - w0 + rake_wave_offset(a2, w);
    *out_a = a2;
    *out_c = std::clamp(c2, w.across_start, w.across_end);
}

marbling_result render_marbling(picture* target, picture* document, const Rect& rect,
                                const std::vector<rake_pass>& recipe, int16_t quality, bool blend) {
    render_context c;
    c.target = target;
    c.rect = rect;
    c.quality = std::clamp<int16_t>(quality, 1, 4);
    const int32_t width = rect.right - rect.left;
    // Nothing to draw counts as done, not as a failure, so no alert is shown.
    if (!target || width <= 0 || rect.bottom <= rect.top) return marbling_result::done;
    // Every pass is prepared before the first row is touched, so a shortage of memory here leaves
    // the picture unchanged.
    c.passes.resize(recipe.size());
    for (size_t k = 0; k < recipe.size(); ++k)
        if (!prepare_rake_work(recipe[k], rect, &c.passes[k])) {
            message_alert(out_of_memory_alert);
            return marbling_result::failed;
        }
    // Only the supersampling qualities use these buffers, one entry for each pixel of the width.
    if (c.quality >= 3)
        for (auto* v : {&c.above_x, &c.above_y, &c.row_x, &c.row_y}) v->assign(size_t(width), 0);
    // The callbacks expect the address of this pointer. Both it and c live on this stack frame, so
    // the pass has to finish before the function returns.
    render_context* context = &c;
    effect_pass pass;
    pass.target = target;
    pass.rect = rect;
    pass.through_mask = blend;
    pass.message = progress_message;
    // Every sample reads unchanged pixels: the rows go into the command's undo record until
    // the last is done.
    pass.undo_command = marbling_command_id;
    pass.undo_owner = document;
    pass.into_undo = true;
    pass.row_start = marble_row_start;
    pass.rule = marble_rule;
    pass.context = &context;
    switch (run_effect_pass(pass)) {
    case effect_pass_result::done: return marbling_result::done;
    case effect_pass_result::cancelled: return marbling_result::cancelled;
    default: return marbling_result::failed;
    }
}

// Runs the command from the menu or from playback. The order is fixed: undo record, rendering,
// finish_effect, then the script record, so only a completed run is recorded.
void do_apply_marbling(uint8_t from_playback) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    std::vector<rake_pass> recipe;
    if (from_playback) {
        // A replay renders every pass the run recorded.
        recipe = settings.played;
        // With no played passes the single remembered pass is rendered instead.
        if (recipe.empty()) recipe.push_back(settings.single);
    } else {
        // The dialog works on a copy of the quality, so the stored one changes only after OK. The
        // recipe is handed over directly.
        int16_t quality = settings.quality;
        if (!marbling_dialog(area.target, area.rect, &settings.recipe, &quality)) return;
        settings.quality = quality;
        if (settings.recipe.empty()) return;
        // The single pass mirrors the first of the recipe, just as op_play sets it from the first
        // played pass.
        settings.single = settings.recipe.front();
        recipe = settings.recipe;
    }
    // The renderer needs its own record; with undo switched off there is none (alert 249).
    if (!area.document->no_undo && !begin_effect_undo(area, marbling_command_id, false)) return;
    if (!effect_undo_is_newest(area, marbling_command_id)) return;
    const marbling_result r =
        render_marbling(area.target, area.document, area.rect, recipe, settings.quality, area.through_mask);
    if (r == marbling_result::cancelled) return;
    if (r == marbling_result::failed) {
        // Memory ran short (told): the record begun for it goes, nothing is recorded.
        apply_undo(true);
        return;
    }
    finish_effect(area);
    record_apply_marbling(recipe);
}

namespace {

// One pass as the record holds it: spacing, offset, the direction flag, pull, waviness,
// wavelength and phase.
struct pass_fields {
    // The three groups match the three writes in put_pass, each with one element size. The struct
    // can't be written in one go, as the compiler may pad after the flag.
    Fixed first[2] = {};
    int16_t flag = 0;
    Fixed rest[4] = {};
};

// The record holds pull before waviness and wavelength, unlike rake_pass, so the copy goes by
// name. pass_of must stay its exact inverse.
pass_fields fields_of(const rake_pass& p) {
    pass_fields f;
    f.first[0] = p.spacing;
    f.first[1] = p.offset;
    f.flag = p.horizontal ? 1 : 0;
    f.rest[0] = p.pull;
    f.rest[1] = p.waviness;
    f.rest[2] = p.wavelength;
    f.rest[3] = p.phase;
    return f;
}

rake_pass pass_of(const pass_fields& f) {
    rake_pass p;
    p.spacing = f.first[0];
    p.offset = f.first[1];
    // Any nonzero flag counts as horizontal and is brought to 1, so that passes compare equal.
    p.horizontal = f.flag ? 1 : 0;
    p.pull = f.rest[0];
    p.waviness = f.rest[1];
    p.wavelength = f.rest[2];
    p.phase = f.rest[3];
    return p;
}

// The passes and the quality of a record: the first pass, the quality, then the further passes.
struct record_fields {
    std::vector<pass_fields> passes;
    int16_t quality = 1;
};

// The single place where the byte layout of a pass is written; read_pass and describe_pass must
// follow the same order and sizes. The callback takes an address, a byte count and the element
// type for byte ordering.
template <typename Put>
void put_pass(const pass_fields& f, Put put) {
    put(f.first, sizeof f.first, bo_long);
    put(&f.flag, 2, bo_short);
    put(f.rest, sizeof f.rest, bo_long);
}

// Serves both the recorder and the text parser, which differ only in where header and bytes go.
// There must be at least one pass: with none, front() is invalid and size() - 1 wraps.
template <typename Header, typename Put>
void write_record(const record_fields& f, Header header, Put put) {
    header(uint32_t(record_length + pass_bytes * (f.passes.size() - 1)));
    put_pass(f.passes.front(), put);
    put(&f.quality, 2, bo_short);
    for (size_t k = 1; k < f.passes.size(); ++k) put_pass(f.passes[k], put);
}

// session_get_bytes returns true on failure, hence the negations.
bool read_pass(script_session* script, pass_fields* f) {
    return !session_get_bytes(script, f->first, sizeof f->first, bo_long) &&
           !session_get_bytes(script, &f->flag, 2, bo_short) &&
           !session_get_bytes(script, f->rest, sizeof f->rest, bo_long);
}

// The record's passes, as many as its length holds; false when the length is not 36 and a
// whole number of further passes.
bool read_record(script_session* script, const script_record_header* h, record_fields* f) {
    uint32_t further = 0;
    if (h) {
        // The lower bound is tested first because the subtraction is unsigned and would wrap. A
        // length of 62 means one further pass, and 50 is refused. Without a header just one pass
        // is read.
        if (h->length < record_length || (h->length - record_length) % pass_bytes != 0) return false;
        further = (h->length - record_length) / pass_bytes;
        if (further + 1 > most_recorded_passes) return false;
    }
    f->passes.assign(1, pass_fields{});
    if (!read_pass(script, &f->passes[0]) || session_get_bytes(script, &f->quality, 2, bo_short)) return false;
    for (uint32_t k = 0; k < further; ++k) {
        pass_fields p;
        if (!read_pass(script, &p)) return false;
        f->passes.push_back(p);
    }
    return true;
}

// What a text line may give: a record from elsewhere is held to the same.
bool in_text_ranges(const pass_fields& f) {
    // The half unit at each end allows for rounding of decimal limits: 0.001 is 65.536 units, so
    // 65 is still accepted.
    auto within = [](Fixed v, double lo, double hi) { return v >= Fixed(lo * 65536.0 - 0.5) && v <= Fixed(hi * 65536.0 + 0.5); };
    return within(f.first[0], 0.001, 1.0) && f.first[0] > 0 && within(f.first[1], 0.0, 1.0) &&
           within(f.rest[0], -10.0, 10.0) && within(f.rest[1], 0.0, 10.0) && within(f.rest[2], 0.0, 1.0) &&
           within(f.rest[3], 0.0, 1.0);
}

// One pass of a text line from its "spacing" on, the quality (first pass only) before the
// direction.
bool parse_pass(char** cursor, pass_fields* f, int16_t* quality) {
    if (!read_fixed_arg(cursor, "spacing", &f->first[0], 0.001, 1.0) ||
        !read_fixed_arg(cursor, "offset", &f->first[1], 0.0, 1.0) ||
        !read_fixed_arg(cursor, "pull", &f->rest[0], -10.0, 10.0) ||
        !read_fixed_arg(cursor, "waviness", &f->rest[1], 0.0, 10.0) ||
        !read_fixed_arg(cursor, "wavelength", &f->rest[2], 0.0, 1.0) ||
        !read_fixed_arg(cursor, "phase", &f->rest[3], 0.0, 1.0))
        return false;
    // Rake lines pass null here, since one quality holds for the whole recipe.
    if (quality && !read_short_arg(cursor, "quality", quality, 1, 4)) return false;
    // The first test is optional and the second required, so a line with neither word fails. For
    // "vertical" the flag keeps its initial 0.
    if (match_keyword(cursor, "horizontal"))
        f->flag = 1;
    else if (!expect_keyword(cursor, "vertical"))
        return false;
    return true;
}

// Prints the words in the order parse_pass expects, so the output can be parsed again. Five
// decimals are finer than one 16.16 step, about 0.000015.
void print_pass(const char* lead, const pass_fields& f, const int16_t* quality, const char* tail) {
    char quality_text[24] = "";
    if (quality) std::snprintf(quality_text, sizeof quality_text, "quality %d ", int(*quality));
    char line[320];
    std::snprintf(line, sizeof line,
                  "%sspacing %10.5f offset %10.5f pull %10.5f waviness %10.5f wavelength %10.5f "
                  "phase %10.5f %s%s%s\n",
                  lead, f.first[0] / 65536.0, f.first[1] / 65536.0, f.rest[0] / 65536.0, f.rest[1] / 65536.0,
                  f.rest[2] / 65536.0, f.rest[3] / 65536.0, quality_text, f.flag ? "horizontal" : "vertical", tail);
    write_script_text_line(line);
}

// Describes each field at the current address, then steps over it by reading into null. Steps must
// match put_pass in size and order, or later labels would point at the wrong bytes.
bool describe_pass(script_session* script) {
    struct fixed_field {
        int16_t label;
        int32_t lower, upper;
    };
    const fixed_field first[2] = {{spacing_label, 256, 0x10000}, {offset_label, 0, 0x10000}};
    for (const auto& d : first)
        if (!describe_param_fixed_range(d.label, session_get_address(script), 3, d.lower, d.upper) ||
            session_get_bytes(script, nullptr, 4, bo_long))
            return false;
    if (!describe_param_int16(flag_label, session_get_address(script), 0) ||
        session_get_bytes(script, nullptr, 2, bo_short))
        return false;
    const fixed_field rest[4] = {{pull_label, 0, 10 * 0x10000},
                                 {waviness_label, 0, 10 * 0x10000},
                                 {wavelength_label, 0, 0x10000},
                                 {phase_label, 0, 0x10000}};
    for (const auto& d : rest)
        if (!describe_param_fixed_range(d.label, session_get_address(script), 3, d.lower, d.upper) ||
            session_get_bytes(script, nullptr, 4, bo_long))
            return false;
    return true;
}

}  // namespace

void record_apply_marbling(const std::vector<rake_pass>& passes) {
    if (passes.empty()) return;
    record_fields f;
    for (const rake_pass& p : passes) f.passes.push_back(fields_of(p));
    f.quality = settings.quality;
    write_record(f, [](uint32_t length) { record_header(marbling_command_id, 0, length); },
                 [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

bool apply_marbling(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("apply_marbling", apply_marbling);
        register_command(marbling_command_id, apply_marbling, 2);
        set_command_flags(marbling_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        record_fields f;
        f.passes.assign(1, pass_fields{});
        if (!parse_pass(cursor, &f.passes[0], &f.quality)) return false;
        // Further passes: "passes n", then a "rake" line for each pass after the first.
        int16_t count = 1;
        // Without "passes" the count stays 1 and no rake lines are read; "passes 3" calls for two.
        if (match_keyword(cursor, "passes") && !read_short_arg(cursor, nullptr, &count, 2, int16_t(most_recorded_passes)))
            return false;
        if (!expect_end_of_line(cursor)) return false;
        for (int16_t k = 1; k < count; ++k) {
            char line[256];
            pass_fields p;
            if (!expect_keyword_line(cursor, line, "rake") || !parse_pass(cursor, &p, nullptr) ||
                !expect_end_of_line(cursor))
                return false;
            f.passes.push_back(p);
        }
        // Written only after every line has parsed, so a bad rake line leaves no partial record
        // behind.
        write_record(f, [script](uint32_t length) { emit_header(script, marbling_command_id, 0, length); },
                     [script](const void* d, uint16_t n, int16_t type) { session_put_bytes(script, d, n, type); });
        return true;
    }
    case op_print: {
        record_fields f;
        if (!read_record(script, header, &f)) return false;
        // The count is printed only for several passes, so a single pass remains one plain line.
        char count[32] = "";
        if (f.passes.size() > 1) std::snprintf(count, sizeof count, " passes %d", int(f.passes.size()));
        print_pass("apply_marbling ", f.passes[0], &f.quality, count);
        for (size_t k = 1; k < f.passes.size(); ++k) print_pass("  rake ", f.passes[k], nullptr, "");
        return true;
    }
    case op_play: {
        record_fields f;
        // Everything is checked before the settings are touched, so a refused record leaves them
        // as they were.
        if (!read_record(script, header, &f) || f.quality < 1 || f.quality > 4) return false;
        for (const pass_fields& p : f.passes)
            if (!in_text_ranges(p)) return false;
        settings.played.clear();
        for (const pass_fields& p : f.passes) settings.played.push_back(pass_of(p));
        settings.single = settings.played.front();
        settings.quality = f.quality;
        // Returns no result, so the play step reports success even when the run was cancelled.
        do_apply_marbling(1);
        return true;
    }
    case op_describe: {
        uint32_t further = 0;
        if (header && header->length >= record_length) further = (header->length - record_length) / pass_bytes;
        // The quality lies between the first pass and the further ones, and has to be stepped over
        // here.
        if (!describe_pass(script) || !describe_param_int16_range(quality_label, session_get_address(script), 1, 4) ||
            session_get_bytes(script, nullptr, 2, bo_short))
            return false;
        for (uint32_t k = 0; k < further; ++k)
            if (!describe_pass(script)) return false;
        return true;
    }
    default:
        return true;
    }
}
