/*
 * Keeps the one current paper: reads it by name from the open library, applies scale and
 * inversion, and holds the grain in a buffer whose rows are extended by repetition. The brush
 * reads that buffer through current_paper_grain, which carries a raw pointer, so publish_grain
 * must follow a change of buffer, size or position. A library is opened first; select_paper or
 * select_first_paper then makes a paper current, and load_paper does the reading for both. The
 * action functions also refresh the palette, record the setting and redraw the brush sample.
 */
#include "materials/paper_texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "brush/brush_sample.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/variant/brush_variant.h"
#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_record.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/palette_table.h"
#include "picture/pixelops/resample.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/draw/ports.h"
#include "platform/resources/resources.h"
#include "script/records.h"
#include "ui/alerts.h"
#include "picture/display/pixel_maps.h"

namespace {

constexpr Fixed kOne = 0x10000;
// Bytes kept free beside a paper being read: the read must not eat the tile pool's reserve.
constexpr int32_t kPaperReadRoom = 131072;
// Papers above this many values give their memory back to the tile pool's reserve.
constexpr int64_t kLargePaper = 100000;

enum : int16_t {
    check_grain_inverted = 5,
    check_random_grain = 6,
    slider_paper_scale = 1,
    paper_swatch = 3,
    paper_slots = 4,
    text_paper_height = 1,
    text_paper_width = 2,
    text_paper_name = 68,
    setting_grain_inverted = 4,
    setting_paper_scale = 7,
};

current_paper_state state;

// Cuts names at 63 bytes, so a longer Str255 cannot run past the destination.
void copy_str63(unsigned char* dst, const unsigned char* src) {
    const uint8_t n = std::min<uint8_t>(src[0], 63);
    dst[0] = n;
    std::memcpy(dst + 1, src + 1, n);
}

// The brush view of the grain: the same buffer and position.
void publish_grain() {
    // Without a usable paper the brush view is reset, so no pointer to disposed grain stays
    // behind.
    paper_grain& g = current_paper_grain();
    if (!state.grain || state.width < 1 || state.height < 1) {
        reset_paper_grain();
        return;
    }
    g = paper_grain{state.height, state.width, state.grain_stride,
                    reinterpret_cast<const uint8_t*>(*state.grain), state.row_offset, state.column_offset};
}

}  // namespace

current_paper_state& current_paper() { return state; }

// The state is cleared before publishing, which makes publish_grain drop the brush's view of the
// disposed buffer.
void reset_current_paper() {
    if (state.grain) DisposeHandle(state.grain);
    state = current_paper_state{};
    publish_grain();
}

// Leaves at least 120 values after the paper's own width: width 100 gives 300, width 250 gives
// 370.
int32_t grain_stride_for(int32_t width) { return std::max<int32_t>(300, width + 120); }

bool set_paper_grain(const uint8_t* values, int16_t width, int16_t height) {
    if (width < 1 || height < 1 || !values) return false;
    const int32_t stride = grain_stride_for(width);
    // The new buffer first: when it cannot be had the old paper stays whole.
    Handle h = NewHandle(Size(stride) * height);
    if (!h) return false;
    auto* out = reinterpret_cast<uint8_t*>(*h);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = values + size_t(r) * size_t(width);
        uint8_t* line = out + size_t(r) * size_t(stride);
        // Repeats the row until the stride is full, the last copy cut short: width 250 in a stride
        // of 370 is one whole copy and 120 values more. A run that starts inside the paper can
        // then cross its right edge without wrapping.
        for (int32_t k = 0; k < stride; k += width) std::memcpy(line + k, row, size_t(std::min<int32_t>(width, stride - k)));
    }
    if (state.grain) DisposeHandle(state.grain);
    state.grain = h;
    state.width = width;
    state.height = height;
    state.grain_stride = stride;
    publish_grain();
    return true;
}

// Reads the named paper with the scale and inversion already in `state`, so callers set the scale
// before calling. The current grain is replaced only once the new one has been read and checked; a
// failure shows an alert and keeps the old paper.
bool load_paper(ConstStr255Param name) {
    const library_openers_state& lib = library_openers();
    const bool old_style = lib.paper_type == four_cc("QVFP");
    const OSType type = old_style ? four_cc("QVFP") : four_cc("QVPG");
    if (FreeMem() - kPaperReadRoom < 0) make_memory_available(kPaperReadRoom);
    Handle record = lib.paper_library > 0 ? read_library_item(lib.paper_library, type, name, nullptr) : nullptr;
    if (!record) {
        message_alert(15);
        return false;
    }
    if (!old_style && state.scale != kOne) {
        // Only the newer form is scaled. If no scaled copy comes back, the unscaled record is
        // used.
        if (Handle scaled = scale_grey_map(record, state.scale)) {
            DisposeHandle(record);
            record = scaled;
        }
    }
    paper_record header{};
    std::vector<uint8_t> values;
    const bool read = read_paper_grain(reinterpret_cast<const uint8_t*>(*record), size_t(GetHandleSize(record)),
                                       old_style, &header, &values);
    DisposeHandle(record);
    if (!read) {
        message_alert(15);
        return false;
    }
    // Caught here because set_paper_grain refuses an empty paper too, and that would show alert 11
    // instead of 91.
    if (header.width == 0 || header.height == 0) {
        message_alert(91);
        return false;
    }
    if (!set_paper_grain(values.data(), header.width, header.height)) {
        message_alert(11);
        return false;
    }
    // A movie keeps its own grain offsets; elsewhere they are 0.
    state.row_offset = state.movie_row_offset;
    state.column_offset = state.movie_column_offset;
    // At scale 1.0 a paper of 300 x 300 is 90000 values and stays below the limit; 400 x 300 is
    // 120000 and goes over it.
    if (state.scale != kOne || int64_t(header.width) * header.height > kLargePaper) restore_memory_reserve();
    // The record in the library is not inverted, so the inversion is applied anew after a load.
    if (state.inverted) invert_grain();
    // set_paper_grain published the previous offsets; this hands the brush the ones just set.
    publish_grain();
    return true;
}

void read_grain_row(int16_t row, int16_t column, int16_t count, uint8_t* out) {
    read_grain_row(current_paper_grain(), row, column, count, out);
}

void read_grain_pixels(int16_t row, int16_t column, int16_t count, uint32_t* out) {
    // In pieces through a small buffer: grain reads never allocate.
    uint8_t values[256];
    for (int32_t done = 0; done < count;) {
        const int16_t n = int16_t(std::min<int32_t>(count - done, 256));
        // The column is widened before adding, so a long run cannot overflow 16 bits.
        read_grain_row(current_paper_grain(), row, int32_t(column) + done, n, values);
        // Puts the grain value in all four bytes: 0x80 becomes 0x80808080, a grey.
        for (int16_t i = 0; i < n; ++i) out[done + i] = uint32_t(values[i]) * 0x01010101u;
        done += n;
    }
}

// Lasts until the next load_paper, which goes back to the movie's offsets.
void set_grain_position(int16_t row, int16_t column) {
    state.row_offset = row;
    state.column_offset = column;
    publish_grain();
}

// Kept apart from the position in use so that loading another paper can restore them.
void set_movie_grain_offsets(int16_t row, int16_t column) {
    state.movie_row_offset = row;
    state.movie_column_offset = column;
    set_grain_position(row, column);
}

// Mirrors the grain within its own range instead of around 255, so the darkest and lightest values
// change places and the range stays the same. With values from 40 to 200 the sum is 240, and 90
// becomes 150. A second call restores the paper.
void invert_grain() {
    if (!state.grain || state.width < 1 || state.height < 1) return;
    auto* bytes = reinterpret_cast<uint8_t*>(*state.grain);
    uint8_t lo = 255, hi = 0;
    for (int32_t r = 0; r < state.height; ++r) {
        const uint8_t* line = bytes + size_t(r) * size_t(state.grain_stride);
        // The paper's own width is enough for finding the range, since the rest of the line
        // repeats it.
        for (int32_t c = 0; c < state.width; ++c) {
            lo = std::min(lo, line[c]);
            hi = std::max(hi, line[c]);
        }
    }
    const int32_t sum = lo + hi;
    const size_t n = size_t(state.height) * size_t(state.grain_stride);
    // Covers the whole stride, or the repeated part would no longer match the paper.
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(sum - bytes[i]);
}

void set_grain_inverted(bool flag) {
    // invert_grain flips whatever is there, so a call that changes nothing must stop here.
    if (uint8_t(flag) == state.inverted) return;
    state.inverted = uint8_t(flag);
    set_check_box(check_grain_inverted, flag, true);
    invert_grain();
    refresh_rect_program_object(paper_swatch, true);
}

void set_random_grain(bool flag) {
    method_block& m = current_method();
    // Changes just the random grain bit of the current brush method and keeps its other flags.
    m.method_flags = uint16_t(flag ? m.method_flags | method_random_grain : m.method_flags & ~method_random_grain);
    set_check_box(check_random_grain, flag, true);
}

// Limits the scale to 0.25 through 4.0, or 16384 through 262144 in 16.16.
Fixed clamp_paper_scale(Fixed scale) { return std::clamp<Fixed>(scale, kOne / 4, 4 * kOne); }

void draw_tiled_pixmap(PixMapHandle map, const Rect* rect) {
    if (!map || !*map || !rect) return;
    const PixMap& pm = **map;
    const int16_t w = int16_t(pm.bounds.right - pm.bounds.left), h = int16_t(pm.bounds.bottom - pm.bounds.top);
    if (w < 1 || h < 1) return;
    const BitMap* dest = GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(current_port()));
    if (!dest) return;
    // The counters are 32-bit so that stepping past the right or bottom edge cannot overflow a
    // 16-bit coordinate.
    for (int32_t top = rect->top; top < rect->bottom; top += h) {
        for (int32_t left = rect->left; left < rect->right; left += w) {
            // Tiles at the edges are cropped, not squeezed: a 100-wide map across 250 draws 100,
            // 100 and 50. Source and destination keep the same size.
            const int16_t cw = int16_t(std::min<int32_t>(w, rect->right - left));
            const int16_t ch = int16_t(std::min<int32_t>(h, rect->bottom - top));
            Rect src{pm.bounds.top, pm.bounds.left, int16_t(pm.bounds.top + ch), int16_t(pm.bounds.left + cw)};
            Rect dst{int16_t(top), int16_t(left), int16_t(top + ch), int16_t(left + cw)};
            CopyBits(&pm, dest, &src, &dst, 0, nullptr);
        }
    }
}

// Shows the paper from row 0, column 0 at one grain value per pixel; an empty rectangle draws
// nothing.
void draw_paper_swatch(const Rect* rect) {
    if (!rect || rect->bottom <= rect->top || rect->right <= rect->left) return;
    const int16_t w = int16_t(rect->right - rect->left), h = int16_t(rect->bottom - rect->top);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int16_t i = 0; i < h; ++i) read_grain_pixels(i, 0, w, pixels.data() + size_t(i) * size_t(w));
    draw_rgb_pixels(pixels.data(), h, w, rect);
}

void refresh_paper_controls() {
    refresh_rect_program_object(paper_swatch, true);
    for (int16_t n : {text_paper_name, text_paper_height, text_paper_width}) refresh_text_object(n, true);
}

void paper_scale_action(Fixed scale) {
    state.scale = clamp_paper_scale(scale);
    // Loads the stored paper again instead of scaling the grain in memory, so repeated changes do
    // not build on each other. The new scale has to be in `state` by now.
    if (state.paper_name[0]) load_paper(state.paper_name);
    refresh_paper_controls();
    record_setting_long(setting_paper_scale, uint32_t(state.scale));
    redraw_brush_sample();
}

// Records the setting and redraws even when the flag is unchanged; only the flip itself depends on
// a change.
void grain_inverted_action(bool flag) {
    if (uint8_t(flag) != state.inverted) {
        state.inverted = uint8_t(flag);
        invert_grain();
    }
    refresh_rect_program_object(paper_swatch, true);
    record_setting_short(setting_grain_inverted, flag ? 1 : 0);
    redraw_brush_sample();
}

// Notes the library once it has opened; a failure leaves the noted names and file alone. No paper
// is loaded here.
bool open_paper_library(ConstStr255Param name, int16_t volume) {
    if (!open_paper_library_file(name, volume)) return false;
    const library_openers_state& lib = library_openers();
    copy_str63(state.library_name, name);
    state.library_volume = volume;
    state.library_file = lib.paper_library;
    state.old_style = lib.paper_type == four_cc("QVFP");
    return true;
}

bool select_paper(ConstStr255Param name) {
    // Scale and inversion go back to their defaults before the load, because load_paper applies
    // both.
    state.scale = kOne;
    if (state.inverted) {
        state.inverted = 0;
        set_check_box(check_grain_inverted, 0, true);
    }
    const bool loaded = load_paper(name);
    // The name follows only a successful load, since later reloads look the paper up by it.
    if (loaded) copy_str63(state.paper_name, name);
    refresh_paper_controls();
    refresh_slider(slider_paper_scale, true);
    refresh_radio_group(paper_slots, true);  // the drawer's front shows the paper chosen
    return loaded;
}

void reload_paper_library(int16_t) {
    const library_openers_state& lib = library_openers();
    if (lib.paper_library <= 0) return;
    int16_t id = 0;
    // Read only to learn whether the library still holds the current paper; the copy is disposed
    // at once.
    Handle still = state.paper_name[0] ? read_library_item(lib.paper_library, lib.paper_type, state.paper_name, &id) : nullptr;
    if (still) {
        DisposeHandle(still);
        // load_paper keeps the user's scale and inversion, which select_paper would reset.
        load_paper(state.paper_name);
        return;
    }
    select_first_paper();
}

bool select_first_paper() {
    const library_openers_state& lib = library_openers();
    if (lib.paper_library <= 0) return false;
    const int16_t saved = CurResFile();
    UseResFile(lib.paper_library);
    Str255 name{};
    bool found = false;
    if (Count1Resources(lib.paper_type) > 0) {
        // Only the name is wanted, so the paper's data is not read in. Resource loading is
        // switched back on right after the call because the setting is global.
        SetResLoad(false);
        Handle h = Get1IndResource(lib.paper_type, 1);
        SetResLoad(true);
        if (h) {
            GetResInfo(h, nullptr, nullptr, name);
            found = true;
        }
    }
    // The caller's resource file is made current again before select_paper runs, whether or not a
    // paper was found.
    UseResFile(saved);
    return found && select_paper(name);
}
