#include "selection/frisket_commands.h"

#include <algorithm>
#include <vector>

#include "brush/kernels/kernel_selection.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "shell/services/stand_in_log.h"
#include "shell/windows/current_document.h"

bool picture_has_selected_frisket(picture*) { return false; }
void delete_selected_friskets() { note_stand_in("delete_selected_friskets"); }
void untangle_selected_friskets() { note_stand_in("untangle_selected_friskets"); }
void draw_selected_frisket_points() { note_stand_in("draw_selected_frisket_points"); }
void frisket_options_dialog() { note_stand_in("frisket_options_dialog"); }
void draw_frisket_handles() {}
void offset_selected_friskets(Fixed, Fixed) {}
void render_frisket(picture*, const Rect&) {}
void record_current_frisket_selection(int16_t) {}
void refresh_selection_readouts(int16_t) {}

void set_frisket_draw_mode(int16_t mode) {
    if (!current_picture || mode < 0 || mode > 2) return;
    current_picture->frisket_draw_mode = uint8_t(mode);
    select_brush_kernels();
}

void set_frisket_display_mode(int16_t mode) {
    if (!current_picture || mode < 0 || mode > 2) return;
    current_picture->frisket_display_mode = uint8_t(mode);
}

void fill_mask_rect(picture* p, const Rect& rect, bool) {
    if (!p) return;
    int16_t top = std::max<int16_t>(rect.top, 0), left = std::max<int16_t>(rect.left, 0);
    int16_t bottom = std::min(rect.bottom, p->height), right = std::min(rect.right, p->width);
    if (bottom <= top || right <= left) return;
    std::vector<uint32_t> row(size_t(right - left));
    for (int16_t y = top; y < bottom; ++y) {
        read_tile_row(&p->canvas, y, left, int16_t(right - left), row.data());
        for (uint32_t& v : row) v |= 0xFF000000u;
        write_tile_row(&p->canvas, y, left, int16_t(right - left), row.data());
    }
}

void drop_selected_floaters(picture*) { note_stand_in("drop_selected_floaters"); }
