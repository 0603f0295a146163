/*
 * Turns a rectangle of a picture, its clone source, its mask or the paper grain into rows of
 * 16-bit heights, with optional smoothing. open_source_map must come first; smooth_source_map may
 * then fill a scratch tile layer and blur it, after which source_map::read takes rows from that
 * layer instead of computing them. sum_source_map walks the rows in pairs, each with the one
 * above. A row carries one entry beyond its width, the right-hand neighbour of the last pixel, so
 * row buffers need width + 1 entries.
 */
#include "effects/texture/relief_maps.h"

#include <algorithm>
#include <cstdlib>

#include "brush/stores/clone_source.h"
#include "effects/colour/colour_effect_kit.h"
#include "materials/paper_texture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t out_of_memory_alert = 11, smoothing_message = 101;

template <typename T>
T* new_array(int32_t n) {
    // At least one element is requested even for a count of 0, so null means that memory ran out.
    return reinterpret_cast<T*>(NewPtr(Size(std::max(n, 1)) * Size(sizeof(T))));
}

template <typename T>
void free_array(T*& p) {
    if (p) DisposePtr(reinterpret_cast<Ptr>(p));
    // Cleared so that a second call on the same pointer does nothing.
    p = nullptr;
}

// Sum over red, green and blue, 0 to 765; the mask byte is left out.
int16_t channel_difference(uint32_t a, uint32_t b) {
    int16_t sum = 0;
    for (int shift : {16, 8, 0}) sum = int16_t(sum + std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return sum;
}

// Raw values of n pixels of picture row y from column x, the pixels already in `pixels`.
void raw_values(source_rows* rows, int16_t using_value, int16_t y, int16_t x, int16_t n, const uint32_t* pixels,
                int16_t* raw) {
    // The clone and grain cases fill the buffers in rows from index 0, so the one-pixel call for
    // the extra column overwrites their first entry. An unlisted source leaves raw as it was.
    switch (using_value) {
    case source_grain:
        read_grain_row(y, x, n, rows->grain);
        for (int16_t i = 0; i < n; ++i) raw[i] = rows->grain[i];
        break;
    case source_clone_difference:
        read_source_row(y, x, n, rows->clone);
        for (int16_t i = 0; i < n; ++i) raw[i] = channel_difference(pixels[i], rows->clone[i]);
        break;
    case source_mask:
        for (int16_t i = 0; i < n; ++i) raw[i] = int16_t(pixels[i] >> 24);
        break;
    case source_luminance:
        for (int16_t i = 0; i < n; ++i) raw[i] = luminance_of(pixels[i]);
        break;
    case source_clone_luminance:
        read_source_row_clear(y, x, n, rows->clone);
        for (int16_t i = 0; i < n; ++i) raw[i] = luminance_of(rows->clone[i]);
        break;
    default:
        break;
    }
}

// Folds any index into 0 to n - 1, however many lengths away: with n = 5, -1 gives 4 and 12 gives
// 2.
int32_t wrapped(int32_t i, int32_t n) { return ((i % n) + n) % n; }

// Line i of the map (a row, or a column when `columns`), extended by r on both sides.
void read_line(tile_map* map, bool columns, int16_t i, int16_t length, int16_t r, bool wrap, int32_t* ext) {
    // The line itself starts at ext[r], so ext needs length + 2 * r entries.
    auto* body = reinterpret_cast<uint32_t*>(ext + r);
    if (columns)
        read_tile_column(map, 0, i, length, body);
    else
        read_tile_row(map, i, 0, length, body);
    // With length 5 and r = 2, wrapping puts pixels 3 and 4 before the line and 0 and 1 after it;
    // otherwise the end pixels repeat.
    for (int32_t k = 1; k <= r; ++k) {
        ext[r - k] = wrap ? ext[r + wrapped(-k, length)] : ext[r];
        ext[r + length - 1 + k] = wrap ? ext[r + wrapped(length - 1 + k, length)] : ext[r + length - 1];
    }
}

}  // namespace

source_rows::~source_rows() {
    free_array(pixels);
    free_array(clone);
    free_array(grain);
    free_array(line);
}

bool alloc_source_rows(source_rows* rows, int16_t width) {
    // One more than the width, for the extra column at the right.
    const int32_t n = int32_t(width) + 1;
    rows->width = width;
    rows->pixels = new_array<uint32_t>(n);
    rows->clone = new_array<uint32_t>(n);
    rows->grain = new_array<uint8_t>(n);
    rows->line = new_array<int32_t>(n);
    if (rows->pixels && rows->clone && rows->grain && rows->line) return true;
    rows->~source_rows();
    return false;
}

// Only a row above the top wraps round to the last; a row past the bottom gives the last row in
// either case.
int16_t source_row_of(const picture* p, int32_t y) {
    if (y < 0) return p->wrap ? int16_t(p->height - 1) : int16_t(0);
    return int16_t(std::min<int32_t>(y, p->height - 1));
}

void read_raw_source_row(picture* p, source_rows* rows, int16_t using_value, int32_t y, int16_t left, int16_t* raw) {
    const int16_t row = source_row_of(p, y);
    const int16_t w = rows->width;
    read_tile_row(&p->canvas, row, left, w, rows->pixels);
    raw_values(rows, using_value, row, left, w, rows->pixels, raw);
    // The extra column is the real pixel right of the rectangle when the picture has one, then
    // column 0 if the picture wraps, else a repeat of the last pixel. The repeat reads index w -
    // 1, so the width must be at least 1.
    const int32_t extra = int32_t(left) + w;
    if (extra < p->width || p->wrap) {
        const auto column = int16_t(extra < p->width ? extra : 0);
        read_tile_row(&p->canvas, row, column, 1, rows->pixels + w);
        raw_values(rows, using_value, row, column, 1, rows->pixels + w, raw + w);
    } else {
        rows->pixels[w] = rows->pixels[w - 1];
        raw[w] = raw[w - 1];
    }
}

scratch_heights::~scratch_heights() {
    // Only a layer created by hold_scratch_heights is disposed of; one that was already there
    // stays with the picture.
    if (!made) return;
    dispose_tile_map(&owner->third_layer);
    owner->third_layer_present = 0;
}

tile_map* hold_scratch_heights(scratch_heights* s, picture* p, int16_t height, int16_t width) {
    s->owner = p;
    if (!p->third_layer_present) {
        if (!init_tile_map(&p->third_layer, p, width, height, 1)) return nullptr;
        p->third_layer_present = 1;
        // Set only after the layer exists, so a failed init leaves the destructor nothing to
        // dispose of.
        s->made = true;
    }
    return &p->third_layer;
}

// line needs map_width entries and out one more. Rows outside the map are clamped to it, except
// that row -1 of a wrapping map is its last row.
void read_scratch_row(tile_map* map, int16_t map_height, int16_t map_width, int32_t row, bool wrap, int32_t* line,
                      int16_t* out) {
    const auto y = int16_t(row < 0 ? (wrap ? map_height - 1 : 0) : std::min<int32_t>(row, map_height - 1));
    read_tile_row(map, y, 0, map_width, reinterpret_cast<uint32_t*>(line));
    for (int16_t i = 0; i < map_width; ++i) out[i] = int16_t(line[i]);
    out[map_width] = wrap ? out[0] : out[map_width - 1];
}

void pass_progress::start(int16_t message, bool preview) {
    // Closes any bar still showing, so starting twice does not leave one open.
    end();
    if (preview) return;
    Str255 text;
    GetIndString(text, 1, message);
    progress_start(text);
    shown = true;
}

bool pass_progress::step(int32_t done, int32_t total) {
    // Without a bar, as in a preview, a step never reports a cancel.
    if (!shown || total <= 0) return false;
    // Progress is a 65536th part: 25 of 100 gives 16384. The product needs 64 bits once done
    // reaches 32768.
    return progress_update(uint16_t((int64_t(done) * 65536) / total));
}

void pass_progress::end() {
    if (shown) progress_end();
    shown = false;
}

// Running mean over 2 * r + 1 entries; in needs count + 2 * r of them. With r = 1, the input 3, 6,
// 9, 12 gives 18 / 3 = 6, then (18 + 12 - 3) / 3 = 9.
void box_mean_line(const int32_t* in, int32_t* out, int32_t count, int16_t r) {
    const int32_t window = 2 * r + 1;
    int64_t sum = 0;
    for (int32_t i = 0; i < window; ++i) sum += in[i];
    for (int32_t i = 0; i < count; ++i) {
        out[i] = int32_t(sum / window);
        // Skipped after the last output, where in[i + window] would lie past the end of the input.
        if (i + 1 < count) sum += int64_t(in[i + window]) - in[i];
    }
}

// Smooths the map in place, one radius per round, and needs at least one round because radii[0] is
// read up front. A cancel leaves the map partly smoothed.
box_result box_blur_map(tile_map* map, int16_t height, int16_t width, const int16_t* radii, int rounds, bool wrap,
                        bool preview) {
    int16_t widest = 0;
    for (int i = 0; i < rounds; ++i) widest = std::max(widest, radii[i]);
    const int32_t longest = std::max(height, width) + 2 * int32_t(widest);
    if (!make_memory_available(int32_t(8 * (int64_t(longest) + 32 * (2 * int64_t(radii[0]) + 1)) + 128))) {
        message_alert(out_of_memory_alert);
        return box_result::failed;
    }
    int32_t* ext = new_array<int32_t>(longest + 16);
    int32_t* out = new_array<int32_t>(longest + 16);
    // Frees both buffers on every way out, including a cancel in the middle of the loops.
    struct holder {
        int32_t*& a;
        int32_t*& b;
        ~holder() {
            free_array(a);
            free_array(b);
        }
    } held{ext, out};
    if (!ext || !out) {
        message_alert(out_of_memory_alert);
        return box_result::failed;
    }
    pass_progress progress;
    progress.start(smoothing_message, preview);
    int32_t lines = 0;
    const int32_t total = rounds * (int32_t(height) + width);
    for (int round = 0; round < rounds; ++round) {
        const int16_t r = radii[round];
        // A square box mean splits into a row pass and a column pass over its result. Each line is
        // read whole before it is written back, so working in place is sound.
        for (bool columns : {false, true}) {
            const int16_t count = columns ? width : height, length = columns ? height : width;
            for (int16_t i = 0; i < count; ++i) {
                // A radius of 0 changes nothing, but its lines still count towards the progress
                // total.
                if (r > 0) {
                    read_line(map, columns, i, length, r, wrap, ext);
                    box_mean_line(ext, out, length, r);
                    auto* body = reinterpret_cast<uint32_t*>(out);
                    if (columns)
                        write_tile_column(map, 0, i, length, body);
                    else
                        write_tile_row(map, i, 0, length, body);
                }
                if (progress.step(++lines, total)) return box_result::cancelled;
            }
        }
    }
    return box_result::done;
}

// out receives width + 1 heights. Smoothed heights are 64 times the unsmoothed ones. Unsmoothed
// rows may come from the picture outside the rectangle, as for i = -1, while smoothed ones stay
// within it.
void source_map::read(int32_t i, int16_t* out) {
    const auto w = int16_t(rect.right - rect.left);
    if (map) {
        read_scratch_row(map, int16_t(rect.bottom - rect.top), w, i, wrap, rows.line, out);
        return;
    }
    read_raw_source_row(target, &rows, using_value, rect.top + i, rect.left, raw.data());
    for (int16_t x = 0; x <= w; ++x) out[x] = value(raw[size_t(x)], using_value, invert);
}

bool open_source_map(source_map* m, picture* target, const Rect& rect, int16_t using_value, bool invert,
                     int16_t (*value)(int16_t, int16_t, bool)) {
    m->target = target;
    m->rect = rect;
    m->using_value = using_value;
    m->invert = invert;
    m->value = value;
    const auto w = int16_t(rect.right - rect.left);
    m->raw.assign(size_t(w) + 1, 0);  // a source that reads nothing stays flat
    return alloc_source_rows(&m->rows, w);
}

box_result smooth_source_map(source_map* m, const int16_t* radii, int rounds, int16_t message, bool preview) {
    picture* p = m->target;
    const Rect& r = m->rect;
    const auto w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
    tile_map* map = hold_scratch_heights(&m->scratch, p, h, w);
    if (!map) return box_result::failed;
    std::vector<int16_t> row(size_t(w) + 1);
    pass_progress progress;
    progress.start(message, preview);
    for (int16_t i = 0; i < h; ++i) {
        // Still computed from the source, since m->map is set only once the blur is done.
        m->read(i, row.data());
        // Six extra bits keep fractions through the blur's integer divisions. read_scratch_row
        // casts back to 16 bits, which holds values up to 511 (511 * 64 = 32704).
        for (int16_t x = 0; x < w; ++x) m->rows.line[x] = int32_t(row[size_t(x)]) * 64;
        write_tile_row(map, i, 0, w, reinterpret_cast<uint32_t*>(m->rows.line));
        if (progress.step(i, h)) return box_result::cancelled;
    }
    // Closes this bar before box_blur_map starts its own.
    progress.end();
    // Opposite edges of the map are neighbours only when it covers the whole of a wrapping
    // picture.
    m->wrap = p->wrap && r.top == 0 && r.left == 0 && r.bottom == p->height && r.right == p->width;
    const box_result result = box_blur_map(map, h, w, radii, rounds, m->wrap, preview);
    if (result == box_result::done) m->map = map;
    return result;
}

box_result sum_source_map(source_map* m, map_row_sum row_sum, int16_t mode, int32_t first, int16_t message,
                          bool preview, double* sum) {
    const auto w = int16_t(m->rect.right - m->rect.left);
    const int32_t h = int32_t(m->rect.bottom) - m->rect.top;
    std::vector<int16_t> current(size_t(w) + 1), above(size_t(w) + 1);
    pass_progress progress;
    progress.start(message, preview);
    *sum = 0;
    // Row 0 needs a row above it: the picture's row over the rectangle, or at the top edge the
    // last row if wrapping and row 0 itself if not.
    m->read(-1, above.data());
    for (int32_t i = 0; i < h; ++i) {
        m->read(i, current.data());
        // Rows before first are still read, so the first row counted has its true neighbour above.
        if (i >= first) *sum += row_sum(current.data(), above.data(), w, mode);
        // The row just read becomes the one above; the other buffer is overwritten by the next
        // read.
        std::swap(current, above);
        // A cancel here leaves *sum holding only the rows added so far.
        if (progress.step(i, h)) return box_result::cancelled;
    }
    return box_result::done;
}
