/*
 * Paints cells of a nozzle picture as brush dabs, and loads, builds and describes such pictures. A
 * nozzle's note gives the number and size of its cells; once parse_nozzle_description has checked
 * it against the picture, make_current installs picture, description and two row buffers together
 * in the shared `state`. For a dab, set_hose_dab_values stores the strengths first, then
 * draw_hose_item chooses a cell, clips it, saves the undo tiles and blends it row by row into the
 * picture or its mask. Without a current nozzle and both buffers it paints nothing.
 */
#include "materials/image_hose.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brush/brush_sample.h"
#include "brush/stores/dab_stores.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "document/commands/document_commands.h"
#include "floater/floater_services.h"
#include "materials/nozzle_grid_dialog.h"
#include "palette/runtime/palette_refresh.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr uint16_t id_load_nozzle = 114;
constexpr uint16_t setting_use_brush_grid = 55;
constexpr uint16_t setting_add_to_mask = 56;
constexpr int16_t kMaxCount = 1000;
enum : int16_t {
    check_use_brush_grid = 8,
    check_add_to_mask = 9,
    alert_no_memory = 11,
    alert_cancelled = 333,
    alert_bad_note = 334,
    alert_group_member = 352,
    alert_item_outside = 388,
};

image_hose_state state;

// Clears the pointers as well, so a second call does nothing and draw_hose_item can tell that
// there are no buffers.
void free_rows() {
    if (state.item_row) DisposePtr(reinterpret_cast<Ptr>(state.item_row));
    if (state.target_row) DisposePtr(reinterpret_cast<Ptr>(state.target_row));
    state.item_row = state.target_row = nullptr;
}

// The current nozzle is dropped: freed unless the library keeps it.
void drop_nozzle() {
    if (state.current_nozzle && state.current_nozzle != state.library_nozzle) free_picture_record(state.current_nozzle);
    state.current_nozzle = nullptr;
    // The buffers are sized for the dropped nozzle's cell width, so they cannot outlive it.
    free_rows();
}

// `p` with its parsed description becomes the current nozzle; false (p freed) when its row
// buffers cannot be had.
bool make_current(picture* p, const nozzle_description& d) {
    // One cell row of 32-bit pixels: a cell 50 wide needs 200 bytes. The old buffers must be gone
    // by now, which is why each caller runs drop_nozzle first.
    const Size bytes = Size(d.item_width) * 4;
    state.item_row = reinterpret_cast<uint32_t*>(NewPtr(bytes));
    state.target_row = reinterpret_cast<uint32_t*>(NewPtr(bytes));
    if (!state.item_row || !state.target_row) {
        // One of the two may have been allocated; free_rows releases whichever exists.
        free_rows();
        if (p != state.library_nozzle) free_picture_record(p);
        message_alert(alert_no_memory);
        return false;
    }
    state.current_nozzle = p;
    state.description = d;
    for (int16_t& c : state.sequence_counters) c = 0;
    return true;
}

// The tokenizer of the description: blanks between tokens, words upper-cased, numbers that
// must fit 16 bits.
struct note_tokens {
    // The read position. A failed match moves it past blanks at most, so another token can be
    // tried at the same place.
    const char* p;
    void blanks() {
        while (*p == ' ' || *p == '\t') ++p;
    }
    // Matches a whole token against `expected`, which must be in upper case. For "ITEMS", "items"
    // passes while "item" and "items2" fail; the end of `expected` never equals a letter or digit,
    // so the loop cannot run beyond it.
    bool word(const char* expected) {
        blanks();
        const char* q = p;
        if (!((*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z'))) return false;
        size_t n = 0;
        for (; (*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z') || (*q >= '0' && *q <= '9'); ++q, ++n) {
            char c = *q >= 'a' && *q <= 'z' ? char(*q - 'a' + 'A') : *q;
            if (expected[n] != c) return false;
        }
        if (expected[n] != 0) return false;
        p = q;
        return true;
    }
    bool peek_word(const char* expected) {
        const char* saved = p;
        bool ok = word(expected);
        p = saved;
        return ok;
    }
    // Takes -32767 to 32767 and leaves `out` alone on failure. Checking after each digit also
    // keeps the sum small: it is at most 32767 * 10 + 9 before it is refused.
    bool number(int16_t* out) {
        blanks();
        const char* q = p;
        bool negative = *q == '-';
        if (negative) ++q;
        if (*q < '0' || *q > '9') return false;
        int32_t v = 0;
        for (; *q >= '0' && *q <= '9'; ++q) {
            v = v * 10 + (*q - '0');
            if (v > 32767) return false;  // never taken modulo 65536
        }
        *out = int16_t(negative ? -v : v);
        p = q;
        return true;
    }
    bool punct(char c) {
        blanks();
        if (*p != c) return false;
        ++p;
        return true;
    }
};

// Weighted brightness from 0 to 255. The weights add up to 100 and the 50 rounds: pure red gives
// (7650 + 50) / 100 = 77, white gives 255.
int16_t luminance(uint32_t px) {
    return int16_t((30 * ((px >> 16) & 0xFF) + 59 * ((px >> 8) & 0xFF) + 11 * (px & 0xFF) + 50) / 100);
}

// The item row laid onto the target row into the mask (mask painting).
void combine_into_mask(uint32_t* target, uint32_t* item, int32_t n, bool opacity_path, bool penetration_path) {
    const int32_t lb = luminance(current_colors().current_background_color);
    const uint32_t opacity = state.dab_concentration;
    for (int32_t i = 0; i < n; ++i) {
        int32_t l = luminance(item[i]);
        // Moves the item's brightness toward the background's as penetration falls. Halving gives
        // a 15-bit weight and 0x4000 rounds: with l 200, lb 100 and penetration 0x8000 the result
        // is 150.
        if (penetration_path) l = lb + (((l - lb) * (state.dab_penetration >> 1) + 0x4000) >> 15);
        // The fourth byte counts cover backwards, 0 for fully covered and 255 for empty, so it is
        // turned round here.
        const int32_t c = 255 - int32_t(item[i] >> 24);
        int32_t m = int32_t(target[i] >> 24), w15;
        if (opacity_path) {
            // Cover times concentration, then widened to 15 bits. Full cover at 0x8000 gives 127
            // and a weight of 16319, which takes a mask value of 0 toward 200 as far as 100.
            const int32_t w = int32_t((uint32_t(c) * opacity) >> 16);
            w15 = ((w * 257) >> 1) & 0x7FFF;
        } else if (c == 255) {
            // Full cover at full strength replaces the mask value outright; the pixel's colour
            // stays in both cases.
            target[i] = (target[i] & 0x00FFFFFFu) | uint32_t(std::clamp(l, 0, 255)) << 24;
            continue;
        } else {
            w15 = ((c * 257) >> 1) & 0x7FFF;
        }
        m = m + (((l - m) * w15 + 0x4000) >> 15);
        target[i] = (target[i] & 0x00FFFFFFu) | uint32_t(std::clamp(m, 0, 255)) << 24;
    }
}

// Penetration rewrites the item row in place but keeps its cover byte, which the kernels and the
// mask step in draw_hose_item still need.
void combine_colour(picture* target, uint32_t* dest, uint32_t* item, int32_t n, bool opacity_path, bool penetration_path) {
    if (penetration_path) {
        const uint32_t back = current_colors().current_background_color & 0x00FFFFFFu;
        for (int32_t i = 0; i < n; ++i)
            item[i] = (item[i] & 0xFF000000u) | (blend_rgb_dithered(back, item[i] & 0x00FFFFFFu, state.dab_penetration) & 0x00FFFFFFu);
    }
    static constexpr composite_kernel kernels[3][2] = {
        {blend_row_normal, blend_row_normal_opacity},
        {blend_row_where_dest_mask, blend_row_where_dest_mask_opacity},
        {blend_row_where_dest_unmasked, blend_row_where_dest_unmasked_opacity},
    };
    // Values other than 1 and 2 count as 0, so the index stays inside the table.
    const int mode = target->frisket_draw_mode == 1 ? 1 : target->frisket_draw_mode == 2 ? 2 : 0;
    if (mode == 0 && !opacity_path) {
        // Full weight: covered pixels take the item's colour exactly, the others blend.
        bool all_opaque = true;
        // A single pixel that is not fully covered sends the whole row through the kernel instead.
        for (int32_t i = 0; i < n && all_opaque; ++i) all_opaque = (item[i] >> 24) == 0;
        if (all_opaque) {
            for (int32_t i = 0; i < n; ++i) dest[i] = (dest[i] & 0xFF000000u) | (item[i] & 0x00FFFFFFu);
            return;
        }
    }
    // The concentration reaches the kernels through the shared composite_state, so the old value
    // is put back for its other users.
    const uint16_t saved_opacity = composite_state.opacity;
    if (opacity_path) composite_state.opacity = state.dab_concentration;
    kernels[mode][opacity_path ? 1 : 0](dest, item, int16_t(n));
    composite_state.opacity = saved_opacity;
}

}  // namespace

image_hose_state& image_hose() { return state; }

void reset_image_hose() {
    // Has to come before the assignment, which would otherwise lose the pointers to the nozzle and
    // its buffers.
    drop_nozzle();
    state = image_hose_state{};
}

picture* current_nozzle() { return state.current_nozzle; }

// Reads a Pascal string such as "image hose 3 by 4 items (height 50, width 40)" in either case.
// `out` is written only after every check has passed, so a refused note leaves it untouched.
bool parse_nozzle_description(const unsigned char* note, const picture* nozzle, nozzle_description* out) {
    if (!note || !nozzle || note[0] == 0) return false;
    // Room for the 255 characters a length byte can give and the closing zero the tokenizer stops
    // at.
    char text[257];
    std::memcpy(text, note + 1, note[0]);
    text[note[0]] = 0;
    note_tokens t{text};
    nozzle_description d;
    if (!t.word("IMAGE") || !t.word("HOSE") || !t.number(&d.counts[0])) return false;
    d.dimensions = 1;
    // Looks ahead because ITEMS may follow any count; a fourth BY is left unread and then fails as
    // a missing ITEMS.
    while (d.dimensions < 3 && t.peek_word("BY")) {
        t.word("BY");
        if (!t.number(&d.counts[d.dimensions])) return false;
        ++d.dimensions;
    }
    if (!t.word("ITEMS") || !t.punct('(') || !t.word("HEIGHT") || !t.number(&d.item_height) || !t.punct(',') ||
        !t.word("WIDTH") || !t.number(&d.item_width) || !t.punct(')'))
        return false;
    t.blanks();
    if (*t.p != 0) return false;
    // Sizes of at least 1 and counts of 1 to 1000, as the grid dialog takes them.
    if (d.item_width < 1 || d.item_height < 1) return false;
    // Counts the note does not give are checked and multiplied too, so their defaults have to lie
    // in this range.
    for (int16_t c : d.counts)
        if (c < 1 || c > kMaxCount) return false;
    // Only whole cells count: a nozzle 210 wide with items 50 wide has 4 columns, and the last 10
    // pixels are unused.
    d.columns = int16_t(nozzle->width / d.item_width);
    d.rows = int16_t(nozzle->height / d.item_height);
    if (d.columns < 1 || d.rows < 1) return false;
    // Spare cells are allowed, missing ones are not: 3 by 4 items need at least 12 cells.
    if (int64_t(d.counts[0]) * d.counts[1] * d.counts[2] > int64_t(d.rows) * d.columns) return false;
    *out = d;
    return true;
}

// Writes the wording parse_nozzle_description reads. Even with the longest 16-bit numbers the text
// stays well below 255 characters, so its length fits the first byte; `note` needs room for that
// byte and the text.
void format_nozzle_description(const nozzle_description& d, unsigned char* note) {
    char text[256];
    switch (d.dimensions) {
    case 3:
        std::snprintf(text, sizeof text, "image hose %d by %d by %d items (height %d, width %d)", d.counts[0],
                      d.counts[1], d.counts[2], d.item_height, d.item_width);
        break;
    case 2:
        std::snprintf(text, sizeof text, "image hose %d by %d items (height %d, width %d)", d.counts[0], d.counts[1],
                      d.item_height, d.item_width);
        break;
    default:
        std::snprintf(text, sizeof text, "image hose %d items (height %d, width %d)", d.counts[0], d.item_height,
                      d.item_width);
        break;
    }
    const size_t n = std::strlen(text);
    note[0] = uint8_t(n);
    std::memcpy(note + 1, text, n);
}

// Turns one selector per dimension into a cell number, counted along the rows of the nozzle from
// 0.
int32_t choose_hose_item(const int32_t selectors[3], bool advance) {
    const nozzle_description& d = state.description;
    int32_t index[3] = {0, 0, 0};
    for (int k = 0; k < d.dimensions && k < 3; ++k) {
        const int32_t count = std::max<int16_t>(d.counts[k], 1);
        if (selectors[k] == kSequenceMarker) {
            // Stepped before use: the first sequential dab takes index 1.
            int16_t& counter = state.sequence_counters[k];
            // With `advance` off the counter stays put and the same item is given again. A count
            // of 3 runs 1, 2, 0, 1.
            if (advance && ++counter >= count) counter = 0;
            index[k] = counter;
        } else {
            // The selector is a fraction of 0x10000: with 10 items 0x8000 gives 5 and 0xFFFF gives
            // 9.
            index[k] = int32_t((int64_t(count) * selectors[k]) >> 16);
        }
    }
    // The first dimension runs fastest. With counts 3 by 4, indexes 2 and 1 give 1 * 3 + 2 = 5;
    // with 3 by 4 by 2, indexes 2, 1 and 1 give (1 * 4 + 1) * 3 + 2 = 17.
    const int32_t c1 = d.counts[0], c2 = d.counts[1];
    switch (d.dimensions) {
    case 3: return (index[2] * c2 + index[1]) * c1 + index[0];
    case 2: return index[1] * c1 + index[0];
    default: return index[0];
    }
}

// Kept for the dabs that follow; 0xFFFF is full strength.
void set_hose_dab_values(uint16_t concentration, uint16_t penetration) {
    state.dab_concentration = concentration;
    state.dab_penetration = penetration;
}

void save_hose_item_undo_tiles(picture* target, const Rect& r) {
    // `r` must be clipped to the picture and not empty. Its bottom and right lie one past the last
    // pixel, hence the - 1 when the last tile is found.
    const dab_store_state& ds = dab_stores();
    for (int32_t row = r.top / tile_side; row <= (r.bottom - 1) / tile_side; ++row)
        for (int32_t col = r.left / tile_side; col <= (r.right - 1) / tile_side; ++col)
            undo_save_tile_into(ds.undo_owner, target, col, row, ds.undo_switch != 0);
}

bool draw_hose_item(picture* target, Fixed h, Fixed v, int32_t selector_1, int32_t selector_2, int32_t selector_3,
                    Rect* out, bool advance) {
    picture* nozzle = state.current_nozzle;
    if (!nozzle || !target || !state.item_row || !state.target_row) return false;
    const int32_t selectors[3] = {selector_1, selector_2, selector_3};
    // Chosen before the dab is placed, so a sequence steps on even when the dab then falls outside
    // the picture.
    const int32_t item = choose_hose_item(selectors, advance);
    const method_block& m = current_method();
    // Each blend is skipped only when the expression is 1 and the strength is full.
    const bool opacity_path = !(m.expression_concentration == 1 && state.dab_concentration == 0xFFFF);
    const bool penetration_path = !(m.expression_penetration == 1 && state.dab_penetration == 0xFFFF);
    const nozzle_description& d = state.description;
    // Rounds 16.16 to the nearest pixel, 10.5 to 11; 64 bits keep the added half from overflowing.
    const int32_t cy = int32_t((int64_t(v) + 0x8000) >> 16), cx = int32_t((int64_t(h) + 0x8000) >> 16);
    int32_t top = cy - d.item_height / 2, left = cx - d.item_width / 2;
    // Places the dab on a grid of item-sized cells instead of centring it: with items 50 high, a
    // centre at 130 gives a top of 100.
    if (state.use_brush_grid) {
        top = (cy / d.item_height) * d.item_height;
        left = (cx / d.item_width) * d.item_width;
    }
    int32_t bottom = top + d.item_height, right = left + d.item_width;
    const int32_t cell_row = d.columns > 0 ? item / d.columns : -1, cell_column = d.columns > 0 ? item % d.columns : -1;
    // With 4 columns, item 5 is row 1, column 1; cells 50 high and 40 wide put its corner at top
    // 50, left 40.
    int32_t source_top = cell_row * d.item_height, source_left = cell_column * d.item_width;
    if (item < 0 || source_top < 0 || source_left < 0 || source_top + d.item_height > nozzle->height ||
        source_left + d.item_width > nozzle->width) {
        message_alert(alert_item_outside);
        return false;
    }
    if (bottom <= 0 || right <= 0 || top >= target->height || left >= target->width) return false;
    // The source moves by as much as was cut off: a top of -10 starts 10 rows further down in the
    // cell. Cuts at the bottom and right need no shift, since they only shorten the copy.
    if (top < 0) source_top -= top, top = 0;
    if (left < 0) source_left -= left, left = 0;
    bottom = std::min<int32_t>(bottom, target->height);
    right = std::min<int32_t>(right, target->width);
    const int32_t n = right - left;
    const Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    // Must come before the first write_tile_row, or the undo tiles would already hold the dab.
    save_hose_item_undo_tiles(target, r);
    for (int32_t y = top; y < bottom; ++y) {
        read_tile_row(&nozzle->canvas, int16_t(source_top + (y - top)), int16_t(source_left), int16_t(n), state.item_row);
        read_tile_row(&target->canvas, int16_t(y), int16_t(left), int16_t(n), state.target_row);
        if (target->mask_view) {
            combine_into_mask(state.target_row, state.item_row, n, opacity_path, penetration_path);
        } else {
            combine_colour(target, state.target_row, state.item_row, n, opacity_path, penetration_path);
            // Keeps the lower of the two fourth bytes, which means the greater cover: an item at
            // 0x40 replaces 0xFF but leaves 0x20 alone.
            if (state.add_to_mask)
                for (int32_t i = 0; i < n; ++i)
                    if ((state.target_row[i] >> 24) > (state.item_row[i] >> 24))
                        state.target_row[i] = (state.target_row[i] & 0x00FFFFFFu) | (state.item_row[i] & 0xFF000000u);
        }
        write_tile_row(&target->canvas, int16_t(y), int16_t(left), int16_t(n), state.target_row);
    }
    *out = r;
    // The target need not be the current picture, so both are marked.
    if (current_picture) current_picture->modified = 1;
    target->modified = 1;
    return true;
}

// Records the bare file name; load_nozzle_file looks it up in the nozzle folder on playback.
void record_load_nozzle() {
    if (!state.current_nozzle) return;
    record_command_pstring(id_load_nozzle, state.current_nozzle->file_name);
}

// Parses before dropping, so a picture with an unusable note leaves the old nozzle in place and
// stays with the caller. Nothing is recorded here.
bool make_nozzle_current(picture* p) {
    nozzle_description d;
    if (!p || !parse_nozzle_description(p->node.note, p, &d)) return false;
    drop_nozzle();
    return make_current(p, d);
}

void prepare_image_hose() {
    // The old nozzle goes first, so there is none afterwards if no picture is loaded or the grid
    // is not given.
    drop_nozzle();
    picture* p = load_picture(nullptr, false, false, false, false);
    if (!p) return;
    nozzle_description d;
    if (!parse_nozzle_description(p->node.note, p, &d)) {
        // The user describes the grid; the description goes into the picture's note.
        if (!ask_nozzle_grid(p, &d)) {
            free_picture_record(p);
            return;
        }
        allocate_note_text(&p->node);
        // `d` already holds the grid, so the nozzle works even when there is no room for a note.
        if (p->node.note) format_nozzle_description(d, p->node.note);
    }
    if (!make_current(p, d)) return;
    record_load_nozzle();
}

namespace {

// A played name may only name a file inside the nozzle folder.
bool plain_file_name(ConstStr255Param name) {
    // An FSSpec name holds 63 characters, so the limit also keeps the copy in load_from_folder
    // within bounds.
    if (!name || name[0] == 0 || name[0] > 63) return false;
    const char* s = reinterpret_cast<const char*>(name + 1);
    const int n = name[0];
    for (int i = 0; i < n; ++i)
        if (s[i] == '/' || s[i] == ':' || s[i] == '\\' || s[i] == 0) return false;
    if ((n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return false;
    // Refuses two dots in a row anywhere, so "a..b" fails as well.
    for (int i = 0; i + 1 < n; ++i)
        if (s[i] == '.' && s[i + 1] == '.') return false;
    return true;
}

picture* load_from_folder(ConstStr255Param name) {
    FSSpec spec{};
    spec.vRefNum = state.nozzle_folder.volume;
    spec.parID = state.nozzle_folder.directory;
    std::memcpy(spec.name, name, size_t(name[0]) + 1);
    return load_picture(&spec, false, false, false, false);
}

}  // namespace

bool load_nozzle_file(ConstStr255Param name) {
    // Done before the name is checked, so any failure below leaves no nozzle current.
    drop_nozzle();
    if (!plain_file_name(name)) {
        text_alert("The nozzle file name is not a plain file name; nothing was opened.");
        return false;
    }
    // Volume 0 means that no nozzle folder has been chosen yet.
    picture* p = state.nozzle_folder.volume != 0 ? load_from_folder(name) : nullptr;
    // Asks until the named file loads or the user cancels. The chosen file only supplies its
    // folder, which is kept for later loads.
    while (!p) {
        FSSpec chosen{};
        if (!load_picture(&chosen, false, true, false, true)) {
            message_alert(alert_cancelled);
            return false;
        }
        state.nozzle_folder = {chosen.vRefNum, chosen.parID};
        p = load_from_folder(name);
    }
    nozzle_description d;
    if (!parse_nozzle_description(p->node.note, p, &d)) {
        // Not yet current, so it has to be freed here; after make_current the state owns it.
        free_picture_record(p);
        message_alert(alert_bad_note);
        return false;
    }
    if (!make_current(p, d)) return false;
    record_load_nozzle();
    return true;
}

// Finds a near-square grid with room for every member, raising the cell count until it divides
// into fewer than three times as many columns as rows. 7 allows only 1 by 7, so 8 is tried and
// gives 2 rows of 4; 12 gives 3 rows of 4.
void nozzle_grid_for(int32_t members, int32_t* rows, int32_t* columns) {
    int32_t m = std::max<int32_t>(members, 1), s = 1;
    for (;;) {
        s = 1;
        while (int64_t(s + 1) * (s + 1) <= m) ++s;  // the floor of the root
        while (s > 1 && m % s != 0) --s;
        if (m / (s * s) < 3) break;
        ++m;
    }
    *rows = s;
    *columns = m / s;
}

// Lays the floaters of a group out as the cells of a new nozzle document. The first pass only
// measures and refuses nested groups, so nothing has been created when it gives up.
void make_nozzle_from_floater_group(cruiser* group) {
    if (!group) return;
    int32_t members = 0;
    int16_t cell_w = 0, cell_h = 0;
    // The list is circular and the group's own `children` node marks its end.
    for (list_node* n = group->children.next; n != &group->children; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) {
            message_alert(alert_group_member);
            return;
        }
        ++members;
        if (c->type == cruiser_picture) {
            cell_w = std::max(cell_w, as_picture(c)->width);
            cell_h = std::max(cell_h, as_picture(c)->height);
        }
    }
    if (members == 0 || cell_w < 1 || cell_h < 1) return;
    int32_t rows = 0, columns = 0;
    nozzle_grid_for(members, &rows, &columns);
    // Checked in 64 bits before the sizes are narrowed to 16 for the new picture.
    if (int64_t(rows) * cell_h > 32000 || int64_t(columns) * cell_w > 32000) {
        message_alert(alert_no_memory);
        return;
    }
    document_file_record file{};
    GetIndString(file.name, 1, 6);
    picture* p = new_document_picture(int16_t(rows * cell_h), int16_t(columns * cell_w), &file);
    if (!p) return;
    // A fourth byte of 255 is no cover, so the margins around smaller floaters paint nothing.
    std::vector<uint32_t> row(size_t(p->width), 0xFF000000u);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    int32_t k = 0;
    // Goes backwards through the list, so the last child takes cell 0.
    for (list_node* n = group->children.prev; n != &group->children; n = n->prev) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type != cruiser_picture) continue;
        picture* f = as_picture(c);
        // Centres the floater in its cell: 30 high in a cell of 50 leaves 10 above. The cell is as
        // large as the largest floater, so none reaches into its neighbour.
        const int32_t top = (k / columns) * cell_h + (cell_h - f->height) / 2;
        const int32_t left = (k % columns) * cell_w + (cell_w - f->width) / 2;
        std::vector<uint32_t> line(size_t(f->width));
        for (int16_t y = 0; y < f->height; ++y) {
            read_tile_row(&f->canvas, y, 0, f->width, line.data());
            write_tile_row(&p->canvas, int16_t(top + y), int16_t(left), f->width, line.data());
        }
        ++k;
    }
    if (!open_document_window(p)) return;
    p->modified = 1;
    p->whole_rect = Rect{0, 0, p->height, p->width};
    allocate_note_text(&p->node);
    if (p->node.note) {
        nozzle_description d;
        d.dimensions = 1;
        d.counts[0] = int16_t(std::min<int32_t>(members, 32767));
        d.item_height = cell_h;
        d.item_width = cell_w;
        format_nozzle_description(d, p->node.note);
    }
    refresh_floater_controls(0);
    adjust_menus();
}

// Also brings the check box into line; use_brush_grid_action stores and records the same value but
// redraws the brush sample instead.
void set_use_brush_grid(bool value) {
    state.use_brush_grid = value ? 1 : 0;
    record_setting_short(setting_use_brush_grid, state.use_brush_grid);
    set_check_box(check_use_brush_grid, state.use_brush_grid, true);
}

void set_add_to_mask(bool value) {
    state.add_to_mask = value ? 1 : 0;
    record_setting_short(setting_add_to_mask, state.add_to_mask);
    set_check_box(check_add_to_mask, state.add_to_mask, true);
}

void use_brush_grid_action(bool value) {
    state.use_brush_grid = value ? 1 : 0;
    record_setting_short(setting_use_brush_grid, state.use_brush_grid);
    redraw_brush_sample();
}

// The counterpart of set_add_to_mask that leaves the check box alone and refreshes the brush
// sample.
void add_to_mask_action(bool value) {
    state.add_to_mask = value ? 1 : 0;
    record_setting_short(setting_add_to_mask, state.add_to_mask);
    redraw_brush_sample();
}
