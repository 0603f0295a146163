#include "floater/composite_row.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"

namespace {

uint32_t* scratch_row = nullptr;

}  // namespace

void composite_document_row(picture* p, int16_t y, int16_t x, int16_t count, uint32_t* buffer) {
    if (!p || !buffer || count < 1) return;
    read_tile_row(&p->canvas, y, x, count, buffer);
}

void set_composite_scratch_row(uint32_t* row) { scratch_row = row; }
uint32_t* composite_scratch_row() { return scratch_row; }
void free_composite_row() { scratch_row = nullptr; }
