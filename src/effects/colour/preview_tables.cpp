/*
 * Maps pixel rows through four 256-byte tables that share one block, both to show a tone change in
 * the document window and to write it into the picture. The tables must be allocated before they
 * can map; without a block the row functions leave the destination untouched. apply_preview_tables
 * runs the same row functions in place over the chosen area, after opening the undo and before
 * finishing the effect.
 */
#include "effects/colour/preview_tables.h"

#include <cstring>
#include <initializer_list>

#include "effects/effect_frame.h"
#include "picture/display/blitters.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "selection/selection_state.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

uint8_t* preview_red_table = nullptr;
uint8_t* preview_green_table = nullptr;
uint8_t* preview_blue_table = nullptr;
uint8_t* preview_mask_table = nullptr;
uint8_t preview_identity = 1;

namespace {
uint8_t* block = nullptr;
}

// A second call keeps the block and its contents and only sets the pointers again. When the
// allocation fails, the pointers stay as they were.
void alloc_preview_tables() {
    if (!block) block = reinterpret_cast<uint8_t*>(NewPtrClear(1024));
    if (!block) return;
    preview_red_table = block;
    preview_green_table = block + 256;
    preview_blue_table = block + 512;
    preview_mask_table = block + 768;
    blitter_state.preview_lut_red = preview_red_table;
    blitter_state.preview_lut_green = preview_green_table;
    blitter_state.preview_lut_blue = preview_blue_table;
    blitter_state.preview_lut_mask = preview_mask_table;
}

void set_preview_identity() {
    if (block) {
        for (int i = 0; i < 256; ++i) preview_mask_table[i] = uint8_t(i);
        for (uint8_t* t : {preview_red_table, preview_green_table, preview_blue_table})
            std::memcpy(t, preview_mask_table, 256);
    }
    preview_identity = 1;
}

void preview_map_row_rgb(const uint32_t* source, uint32_t* destination, int32_t count) {
    if (!block) return;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = source[i];
        // Each colour byte indexes its own table: 0x00FF4020 reads red at 255, green at 64 and
        // blue at 32. The top byte comes from the destination, not the source.
        destination[i] = (destination[i] & 0xFF000000u) | uint32_t(preview_red_table[(p >> 16) & 0xFF]) << 16 |
                         uint32_t(preview_green_table[(p >> 8) & 0xFF]) << 8 | preview_blue_table[p & 0xFF];
    }
}

void preview_map_row_mask(const uint32_t* source, uint32_t* destination, int32_t count) {
    if (!block) return;
    for (int32_t i = 0; i < count; ++i)
        destination[i] = (destination[i] & 0x00FFFFFFu) | uint32_t(preview_mask_table[source[i] >> 24]) << 24;
}

void reset_preview_tables() {
    if (block) DisposePtr(reinterpret_cast<Ptr>(block));
    block = nullptr;
    preview_red_table = preview_green_table = preview_blue_table = preview_mask_table = nullptr;
    preview_identity = 1;
    // blitter_state holds copies of the table pointers, which point into freed memory after the
    // dispose, so it is reset too.
    reset_blitter_state();
}

void invalidate_document_window(picture* p) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    Rect content = p->port->portRect;
    InvalRect(&content);
    SetPort(saved);
}

void show_tone_preview(bool whole_window) {
    picture* p = current_picture;
    WindowPtr w = document_windows().current_document_window;
    if (!p || !w) return;
    if (whole_window) {
        invalidate_document_window(p);
        return;
    }
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    bool rect = false, floating = false;
    get_selection_kind_or_all(p, &rect, &floating);
    if (!rect && !floating) {
        // A Rect lists top, left, bottom, right, so height comes before width. The window
        // rectangle is derived again to match the widened bounds.
        p->node.bounds = Rect{0, 0, p->height, p->width};
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
    }
    invalidate_image_rect(p, &p->node.bounds);
    SetPort(saved);
}

namespace {

void map_colour_rows(uint32_t* row, int32_t count, const void*) { preview_map_row_rgb(row, row, count); }
void map_mask_rows(uint32_t* row, int32_t count, const void*) { preview_map_row_mask(row, row, count); }

}  // namespace

effect_pass_result apply_preview_tables(uint16_t command_id, bool entire_image, int16_t message) {
    effect_area area;
    if (!choose_effect_area(&area)) return effect_pass_result::failed;
    picture* p = area.document;
    // Only a plain rectangle is widened; a floating selection or one applied through the mask
    // keeps its own area. This comes before the undo is opened, so the undo is given the widened
    // rectangle.
    if (entire_image && !area.floating && !area.through_mask) {
        p->node.bounds = Rect{0, 0, p->height, p->width};
        area.rect = p->node.bounds;
    }
    const bool mask_view = area.target->mask_view != 0;
    if (!begin_effect_undo(area, command_id, mask_view)) return effect_pass_result::cancelled;
    effect_pass pass;
    pass.target = area.target;
    pass.rect = area.rect;
    // In mask view the mask byte is what gets mapped, so it does not also serve as the weight.
    pass.through_mask = area.through_mask && !mask_view;
    pass.message = message;
    pass.rule = mask_view ? map_mask_rows : map_colour_rows;
    const effect_pass_result result = run_effect_pass(pass);
    if (result != effect_pass_result::done) return result;
    if (entire_image) invalidate_document_window(p);
    finish_effect(area);
    return result;
}
