// Document pictures: constructor, reset, release, rectangle fill and single-pixel reads.
#include "picture/display/document_pictures.h"

#include <cstring>
#include <new>

#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "floater/layer_walks.h"
#include "selection/frisket_commands.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "shell/windows/document_zoom.h"

namespace {

document_pictures_state state;

void watch_cursor() {
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

// Unlinks each child before disposing of it, so the list head stays valid and the loop reaches the
// end. A null next pointer means the list was not set up, and there is nothing to walk. The cast
// needs the list links to lie at the very start of a node.
void dispose_layer_tree(picture* p) {
    if (!p->node.children.next) return;
    while (!list_is_empty(&p->node.children)) {
        list_node* child = p->node.children.next;
        list_remove(child);
        dispose_cruiser(reinterpret_cast<cruiser*>(child));
    }
}

// Size must be at least 1: with size 0 a position of 0 would come back as -1. Both pixel readers
// reject empty pictures before they call this.
int16_t clamp(int16_t v, int16_t size) { return v < 0 ? 0 : v >= size ? int16_t(size - 1) : v; }

// The pixel of a map at an in-range position; `empty` where the tile holds nothing.
uint32_t map_pixel(tile_map* map, int16_t x, int16_t y, bool* empty) {
    *empty = false;
    if (!map->entries) {
        *empty = true;
        return 0;
    }
    tile_map_entry* e = map_entry(map, x / tile_side, y / tile_side);
    // A tile with neither a buffer nor a disk copy holds nothing, so it is reported as empty
    // without a load.
    if (!e->buffer && !entry_has_disk_copy(*e)) {
        *empty = true;
        return 0;
    }
    // A tile that is only on disk is brought back here; a failed load is reported as empty too.
    Handle tile = e->buffer ? e->buffer : load_tile(map, x / tile_side, y / tile_side);
    if (!tile) {
        *empty = true;
        return 0;
    }
    // For x 130, y 250 with 120-pixel tiles, this is tile column 1, row 2, and pixel 10 x 120 + 10
    // = 1210 within it.
    return tile_data(tile)[(y % tile_side) * tile_side + x % tile_side];
}

}  // namespace

document_pictures_state& document_pictures() { return state; }
void reset_document_pictures() { state = document_pictures_state{}; }

// Frees the guides but not the record, which the caller still has to dispose of. Each node pointer
// is also the pointer of its memory block, because links is the first member of guide.
void dispose_guides(guides_record* g) {
    if (!g) return;
    for (list_node* head : {&g->horizontal_guides, &g->vertical_guides}) {
        if (!head->next) continue;
        while (!list_is_empty(head)) {
            list_node* n = head->next;
            list_remove(n);
            DisposePtr(reinterpret_cast<Ptr>(n));
        }
    }
}

// Builds the picture, then its rulers and guides, and returns it only when all three exist. Any
// failure falls through to one exit that releases whatever was made and restores the cursor; on
// success the watch cursor is not reset here.
picture* new_document_picture(int16_t height, int16_t width, const document_file_record* file, bool rows_follow) {
    watch_cursor();
    picture* p = height > 0 && width > 0 ? new_picture(height, width, rows_follow) : nullptr;
    if (p) {
        p->modified = 0;
        // The centre is in 16.16, so an odd size keeps its half pixel: width 5 gives 163840, which
        // is 2.5. The largest width, 32767, still fits 32 bits after the shift.
        p->view.centre_x = Fixed((int32_t(width) << 16) / 2);
        p->view.centre_y = Fixed((int32_t(height) << 16) / 2);
        p->zoom = 0;
        if (file) {
            // The shortened count is stored as the length byte as well, so the prefix matches the
            // bytes copied. The node's name is cut in the same way, at 32.
            uint8_t kept = file->name[0] > 63 ? 63 : file->name[0];  // names over 63 are refused before
            p->file_name[0] = kept;
            std::memcpy(&p->file_name[1], &file->name[1], kept);
            uint8_t n = file->name[0] > 32 ? 32 : file->name[0];
            p->node.name[0] = n;
            std::memcpy(&p->node.name[1], &file->name[1], n);
            p->file_volume = int16_t(file->volume);
            p->file_directory = int32_t(file->directory);
        }
        p->port = nullptr;
        p->wet_paint_on = 0;
        p->wet_holds_paint = 0;
        p->node.selected = 0;
        p->current_cruiser = nullptr;
        p->selection_floating = 0;
        p->view_settings[0] = 1;
        p->view_settings[1] = 256;
        p->view_settings[2] = 7;
        p->resolution = 72.0f;
        p->width_unit = int16_t(state.display_default);
        p->height_unit = int16_t(state.display_default);
        p->resolution_unit = 1;
        Ptr rulers = NewPtr(sizeof(rulers_record));
        // NewPtr returns raw memory, so placement new is needed to give the fields their defaults.
        if (rulers) p->rulers = new (rulers) rulers_record{};
        Ptr guides = NewPtr(sizeof(guides_record));
        if (guides) {
            auto* g = new (guides) guides_record{};
            list_init(&g->horizontal_guides);
            list_init(&g->vertical_guides);
            p->guides = g;
        }
        if (rulers && guides) return p;
    }
    free_picture_record(p);
    InitCursor();
    return nullptr;
}

// Works in three depths. Wet paint and undo records go in any case; friskets, annotations and
// layers go when the size changes or force is set; the canvas is replaced only when the size
// changes. The middle step runs before the new canvas is allocated, so after a null return those
// items are already gone although the old canvas remains.
picture* reset_current_picture(int16_t height, int16_t width, bool force) {
    picture* p = current_picture;
    if (!p) return nullptr;
    if (p->wet_paint_on) {
        p->wet_holds_paint = 0;
        clear_tile_map(&p->wet_layer);
    }
    free_picture_undo_records(p);
    bool resized = height != p->height || width != p->width;
    if (resized || force) {
        p->mask_rendered = 0;
        if (!list_is_empty(&p->frisket_list)) {
            // The list head is set up again after disposal so that it is an empty list that can be
            // tested and filled.
            dispose_frisket_list(&p->frisket_list);
            list_init(&p->frisket_list);
            // Through the mode setters, so that the brush kernels follow the draw mode.
            select_frisket_draw_mode(0);
            select_frisket_display_mode(0);
        }
        p->frisket_draw_mode = 0;
        p->frisket_display_mode = 0;
        dispose_annotation_list(p);
        dispose_layer_tree(p);
        p->current_cruiser = nullptr;
        p->selection_floating = 0;
        p->node.selected = 0;
        p->node.bounds = p->whole_rect;
    }
    if (!resized) return p;
    watch_cursor();
    // The new canvas is built in a temporary picture first, so the old one is given up only once
    // its replacement exists.
    picture* temp = height > 0 && width > 0 ? new_picture(height, width) : nullptr;
    if (!temp) {
        InitCursor();
        message_alert(73);
        return nullptr;
    }
    dispose_tile_map(&p->canvas);
    p->canvas = temp->canvas;
    // Ownership has moved to p. Emptying the temporary's map keeps free_picture_record below from
    // disposing of the canvas just handed over.
    temp->canvas = tile_map{};
    // The map came from the temporary picture, which is about to be freed, so its owner must be
    // changed to p.
    set_tile_map_owner(&p->canvas, p);
    p->height = height;
    p->width = width;
    p->whole_rect = Rect{0, 0, height, width};
    free_picture_record(temp);
    // The view follows the new size at the same zoom.
    if (p->port) set_document_zoom(p->zoom, nullptr);
    return p;
}

void free_picture_record(picture* p) {
    if (!p) return;
    // Other users remain, so only the count drops and the contents stay.
    if (p->ref_count > 1) {
        --p->ref_count;
        return;
    }
    free_picture_undo_records(p);
    dispose_tile_map(&p->wet_layer);
    dispose_tile_map(&p->third_layer);
    dispose_layer_tree(p);
    if (p->rulers) DisposePtr(static_cast<Ptr>(p->rulers));
    if (p->guides) {
        dispose_guides(static_cast<guides_record*>(p->guides));
        DisposePtr(static_cast<Ptr>(p->guides));
    }
    // Cleared before release_picture so that the record no longer points at freed memory.
    p->rulers = p->guides = nullptr;
    free_note_text(&p->node);
    p->ref_count = 0;
    // The canvas, friskets and annotations go with the record.
    release_picture(p);
}

// Clips a copy of the rectangle, leaving the caller's unchanged, and writes it row by row through
// one reused buffer. The result is 0 on every path, so it does not tell a finished fill from an
// empty rectangle or a failed allocation.
int16_t fill_picture_rect(picture* p, const Rect* rect, uint32_t colour, bool whole_pixel, bool show_progress) {
    if (!p || !rect) return 0;
    Rect r = *rect;
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > p->height) r.bottom = p->height;
    if (r.right > p->width) r.right = p->width;
    if (r.bottom <= r.top || r.right <= r.left) return 0;
    const int16_t count = int16_t(r.right - r.left);
    auto* row = reinterpret_cast<uint32_t*>(NewPtr(Size(count) * 4));
    if (!row) return 0;
    if (show_progress) {
        Str255 message;
        GetIndString(message, 1, 47);
        progress_start(message);
    }
    for (int16_t y = r.top; y < r.bottom; ++y) {
        if (whole_pixel) {
            fill_pixels(row, uint16_t(count), colour);
        } else {
            // The row is read first because the mask bytes differ from pixel to pixel and must
            // survive the colour change.
            read_tile_row(&p->canvas, y, r.left, count, row);
            for (int16_t i = 0; i < count; ++i) row[i] = (row[i] & 0xFF000000u) | (colour & 0x00FFFFFFu);
        }
        write_tile_row(&p->canvas, y, r.left, count, row);
        if (show_progress) {
            // Cancelling is switched off around the progress update, then put back to what the
            // caller had.
            uint8_t saved = cancel_disabled();
            set_cancel_disabled(1);
            // Progress is a fraction of 65536: row 50 of 200 gives 16384. Even 32766 x 65536 fits
            // a signed 32-bit value, and the quotient stays below 65536.
            progress_update(uint16_t(int32_t(y - r.top) * 65536 / (r.bottom - r.top)));
            set_cancel_disabled(saved);
        }
    }
    if (show_progress) progress_end();
    DisposePtr(reinterpret_cast<Ptr>(row));
    return 0;
}

uint32_t get_picture_pixel(picture* p, int16_t x, int16_t y) {
    if (!p || p->width <= 0 || p->height <= 0) return 0;
    const int16_t w = p->width, h = p->height;
    int32_t px = x, py = y;
    // When no pattern position applies, the coordinates are clamped to the nearest edge pixel
    // instead.
    if (!pattern_position(p, px, py)) {
        px = clamp(int16_t(px), w);
        py = clamp(int16_t(py), h);
    }
    bool empty;
    if (state.read_wet_pixels) {
        uint32_t v = map_pixel(&p->wet_layer, int16_t(px), int16_t(py), &empty);
        // A stored value of 0 counts as no paint, just like a missing tile.
        return empty || v == 0 ? 0xFFFFFFFFu : v;
    }
    uint32_t v = 0;
    read_tile_row(&p->canvas, int16_t(py), int16_t(px), 1, &v);
    return v;
}

uint32_t get_undo_pixel_clamped(picture* p, int16_t x, int16_t y) { return get_undo_pixel_clamped(p, p, x, y); }

uint32_t get_undo_pixel_clamped(picture* p, const picture* sized, int16_t x, int16_t y) {
    if (!p || !sized || sized->width <= 0 || sized->height <= 0) return 0;
    undo_record* r = newest_undo_record(p);
    if (!r) return 0;
    x = clamp(x, sized->width);
    y = clamp(y, sized->height);
    // The saved grid can be smaller than the picture used for clamping, so the tile position is
    // checked before map_pixel looks up its entry.
    if (x / tile_side >= r->saved_grid.across || y / tile_side >= r->saved_grid.down) return 0;
    bool empty;
    uint32_t v = map_pixel(&r->saved_grid, x, y, &empty);
    return empty ? 0 : v;
}
