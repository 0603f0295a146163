/*
 * Moves the pixels of a rectangle toward a fill source, one row at a time. A fill clips the
 * rectangle to the picture, checks the source and begins an undo record; then fill_source_row
 * supplies each row's source pixels, a row kernel blends them in, and the row goes back to the
 * tiles. A preview runs the same kernels on the preview's buffer and takes no undo record. The
 * source, its colour and the gradation's centre come from the shared `settings`, which must be set
 * before a kernel is called.
 */
#include "colour/fill_kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "colour/weave.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "ui/alerts.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t no_undo_message = 249;

fill_settings_state settings;

// c + (s - c) * w / 65536, rounded, for each of the three colour channels; the fourth byte
// of `keep` stays.
inline uint32_t move_colour(uint32_t c, uint32_t s, uint32_t w) {
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t a = int32_t((c >> shift) & 0xFF), b = int32_t((s >> shift) & 0xFF);
        // Adding 32768 before the flooring shift rounds halves up in both directions: 200 toward
        // 100 at weight 32768 moves by -49.5, floored to -50, and gives 150. At weight 65536 the
        // result is exactly b.
        const int32_t v = a + int32_t((int64_t(b - a) * w + 32768) >> 16);
        out |= uint32_t(v) << shift;
    }
    return out;
}

// The weights add up to 100, so the result stays within 0 to 255 and white gives 255.
inline int32_t luminance(uint32_t s) {
    return (30 * int32_t((s >> 16) & 0xFF) + 59 * int32_t((s >> 8) & 0xFF) + 11 * int32_t(s & 0xFF)) / 100;
}

bool clone_source_present() { return clone_state().clone_source != nullptr; }

// An undo record for the fill of `rect` of the target: the document's canvas, or the whole of
// its current floater; option 1 saves mask bytes, 0 colours.
bool begin_fill_undo(picture* target, const Rect& rect, uint8_t option, uint16_t command) {
    picture* document = current_picture;
    bool begun;
    // A floater's record is begun through the document that holds it. For any other target
    // `document` becomes the target itself, so the check below looks for the newest record in the
    // picture that was asked to make it.
    if (document && target != document && document->current_cruiser == &target->node)
        begun = begin_floater_undo_all_ex(document, option, command);
    else {
        document = target;
        begun = begin_canvas_undo_rect_ex(target, &rect, option, command);
    }
    // An abort is cleared and ends the fill without the alert, since the user chose it.
    if (user_abort()) {
        set_user_abort(0);
        return false;
    }
    undo_record* r = newest_undo_record(document);
    // A true `begun` is not enough: the newest record must also carry this command's id, or the
    // fill is refused before a pixel changes.
    if (!begun || !r || r->command_id != command) {
        message_alert(no_undo_message);
        return false;
    }
    return true;
}

void run_row_kernel(fill_form form, uint32_t* row, const uint32_t* source, int32_t n, uint32_t w) {
    switch (form) {
    case fill_form::rect: fill_row_toward(row, source, n, w); break;
    case fill_form::through_mask: fill_row_through_mask(row, source, n, w); break;
    case fill_form::mask: fill_row_mask(row, source, n, w); break;
    }
}

bool run_fill(fill_form form, picture* target, const Rect* rect, double opacity, bool previewing, uint16_t command) {
    if (!target || !rect) return false;
    // Clipping can leave the area empty or inverted, so both paths below test for that before
    // using its width.
    const Rect area{std::max<int16_t>(rect->top, 0), std::max<int16_t>(rect->left, 0),
                    std::min(rect->bottom, target->height), std::min(rect->right, target->width)};
    if (!fill_source_available(settings.fill_source)) {
        // An unavailable source reaches only the branches that alert and return false, so the null
        // row is not written.
        fill_source_row(0, 0, 0, area, nullptr);  // says why
        return false;
    }
    const uint32_t w = fill_weight(opacity);
    if (previewing) {
        Rect shown{};
        // Having nothing to preview counts as success, as does a missing buffer.
        if (!preview_source_rect(&shown)) return true;
        uint32_t* buffer = preview_fetch_source();
        if (!buffer) return true;
        const int32_t stride = preview().work_row_width;
        const int16_t left = std::max(shown.left, area.left), right = std::min(shown.right, area.right);
        const int16_t top = std::max(shown.top, area.top), bottom = std::min(shown.bottom, area.bottom);
        // At least one element, because right - left is zero or negative when the shown part and
        // the area do not meet.
        std::vector<uint32_t> source(size_t(std::max(right - left, 1)));
        for (int16_t y = top; y < bottom && left < right; ++y) {
            if (!fill_source_row(y, left, right - left, area, source.data())) return false;
            // The buffer's first pixel is the shown rectangle's top left: with shown at row 10,
            // column 20, the pixel at row 12, column 25 lies at 2 * stride + 5.
            uint32_t* row = buffer + int64_t(y - shown.top) * stride + (left - shown.left);
            run_row_kernel(form, row, source.data(), right - left, w);
        }
        preview_finish_result(buffer, int16_t(shown.bottom - shown.top));
        return true;
    }
    // An empty area succeeds before begin_fill_undo, so it leaves no undo record.
    if (area.left >= area.right || area.top >= area.bottom) return true;
    const int32_t n = area.right - area.left;
    std::vector<uint32_t> row, source;
    // The rows are allocated before the undo record begins, so running out of memory changes
    // neither the picture nor its undo records.
    try {
        row.resize(size_t(n));
        source.resize(size_t(n));
    } catch (...) {
        return false;
    }
    if (!begin_fill_undo(target, area, form == fill_form::mask ? 1 : 0, command)) return false;
    for (int16_t y = area.top; y < area.bottom; ++y) {
        if (!fill_source_row(y, area.left, n, area, source.data())) return false;
        // The kernels need the old pixels even at full weight, because each keeps the bytes it
        // does not fill.
        read_tile_row(&target->canvas, y, area.left, int16_t(n), row.data());
        run_row_kernel(form, row.data(), source.data(), n, w);
        write_tile_row(&target->canvas, y, area.left, int16_t(n), row.data());
    }
    return true;
}

}  // namespace

fill_settings_state& fill_settings() { return settings; }
void reset_fill_settings() { settings = fill_settings_state{}; }

uint32_t fill_weight(double opacity) {
    // Written as a negated test so that a NaN opacity also gives 0.
    if (!(opacity > 0.0)) return 0;
    if (opacity >= 1.0) return 65536;
    return uint32_t(std::lround(opacity * 65536.0));
}

// Full weight is a plain copy of the colour bytes; it gives what move_colour would, without the
// arithmetic.
void fill_row_toward(uint32_t* row, const uint32_t* source, int32_t n, uint32_t weight) {
    if (weight >= 65536) {
        for (int32_t i = 0; i < n; ++i) row[i] = (row[i] & 0xFF000000u) | (source[i] & 0x00FFFFFFu);
        return;
    }
    for (int32_t i = 0; i < n; ++i) row[i] = move_colour(row[i], source[i], weight);
}

void fill_row_through_mask(uint32_t* row, const uint32_t* source, int32_t n, uint32_t weight) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = row[i] >> 24;
        // Mask 0 leaves the weight whole and mask 255 makes it 0; mask 51 turns 65536 into 52429,
        // about 0.8. Adding 127 rounds the division.
        row[i] = move_colour(row[i], source[i], (weight * (255 - m) + 127) / 255);
    }
}

void fill_row_mask(uint32_t* row, const uint32_t* source, int32_t n, uint32_t weight) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t m = int32_t(row[i] >> 24);
        // A mask byte of 0 under a white source at weight 32768 becomes 128.
        const int32_t v = m + int32_t((int64_t(luminance(source[i]) - m) * weight + 32768) >> 16);
        row[i] = (row[i] & 0x00FFFFFFu) | (uint32_t(v) << 24);
    }
}

bool fill_source_available(uint16_t source) {
    return source == fill_with_colour || source == fill_with_gradation || source == fill_with_weave ||
           (source == fill_with_pattern && clone_source_present());
}

// Only the gradation uses `area`; pattern and weave depend on y and x alone. The top byte of `out`
// does not matter to the row kernels, which read just the three colour bytes.
bool fill_source_row(int16_t y, int16_t x, int32_t n, const Rect& area, uint32_t* out) {
    switch (settings.fill_source) {
    case fill_with_colour:
        std::fill(out, out + n, settings.fill_colour & 0x00FFFFFFu);
        return true;
    case fill_with_gradation:
        // Point takes the vertical part first. gradation_row reads the ramp as it stands, so
        // prepare_gradation_fill belongs before the fill, not in each row.
        gradation_row(y, x, n, area, Point{settings.fill_centre_v, settings.fill_centre_h}, out);
        return true;
    case fill_with_pattern:
        if (clone_source_present()) {
            read_source_row(y, x, n, out);
            return true;
        }
        text_alert("There is no pattern to fill with: choose a clone source first.");
        return false;
    case fill_with_weave:
        ensure_current_weave();
        weave_row(y, x, n, current_colors().current_background_color, out);
        return true;
    default:
        text_alert("There is nothing to fill with: choose the current colour, a gradation, a pattern or a weave.");
        return false;
    }
}

// Follows the same order as run_fill without the preview: clip, check the source, allocate, begin
// undo. The undo record covers the whole clipped area, not just the marked pixels.
bool fill_marked_kernel(picture* target, const Rect* rect, double opacity, fill_form form, uint16_t command,
                        row_marks_proc marks) {
    if (!target || !rect || !marks) return false;
    const Rect area{std::max<int16_t>(rect->top, 0), std::max<int16_t>(rect->left, 0),
                    std::min(rect->bottom, target->height), std::min(rect->right, target->width)};
    if (!fill_source_available(settings.fill_source)) {
        fill_source_row(0, 0, 0, area, nullptr);  // says why
        return false;
    }
    if (area.left >= area.right || area.top >= area.bottom) return true;
    const int32_t n = area.right - area.left;
    std::vector<uint32_t> row, source;
    std::vector<uint8_t> marked;
    try {
        row.resize(size_t(n));
        source.resize(size_t(n));
        marked.resize(size_t(n));
    } catch (...) {
        return false;
    }
    if (!begin_fill_undo(target, area, form == fill_form::mask ? 1 : 0, command)) return false;
    const uint32_t w = fill_weight(opacity);
    for (int16_t y = area.top; y < area.bottom; ++y) {
        marks(y, area.left, n, marked.data());
        bool read = false;
        // Each run of marked pixels takes its source and its kernel whole.
        for (int32_t i = 0; i < n;) {
            if (!marked[size_t(i)]) {
                ++i;
                continue;
            }
            int32_t end = i + 1;
            while (end < n && marked[size_t(end)]) ++end;
            // The row is read at its first marked run, so a row without marks is neither read nor
            // written. Marks 0 1 1 0 1 give two runs, pixels 1 to 2 and pixel 4.
            if (!read) {
                read_tile_row(&target->canvas, y, area.left, int16_t(n), row.data());
                read = true;
            }
            // The run's own picture column is passed, so a pattern, weave or gradation stays in
            // register across the gaps.
            if (!fill_source_row(y, int16_t(area.left + i), end - i, area, source.data())) return false;
            run_row_kernel(form, row.data() + i, source.data(), end - i, w);
            i = end;
        }
        if (read) write_tile_row(&target->canvas, y, area.left, int16_t(n), row.data());
    }
    return true;
}

bool fill_rect_kernel(picture* target, const Rect* rect, double opacity, bool preview, uint16_t command) {
    return run_fill(fill_form::rect, target, rect, opacity, preview, command);
}
bool fill_through_mask_kernel(picture* target, const Rect* rect, double opacity, bool preview, uint16_t command) {
    return run_fill(fill_form::through_mask, target, rect, opacity, preview, command);
}
bool fill_mask_kernel(picture* target, const Rect* rect, double opacity, bool preview, uint16_t command) {
    return run_fill(fill_form::mask, target, rect, opacity, preview, command);
}
