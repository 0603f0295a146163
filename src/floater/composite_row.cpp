/*
 * Flattens a document into plain pixels, as a row, a rectangle or a single point. The canvas is
 * read first, then the shown floaters that overlap the area are laid over it in walk order,
 * pictures through a composite kernel and shapes through the rasteriser. The selected kernel, the
 * scratch row and the walk's position are shared rather than passed along, so a kernel must be
 * selected right before it is used and one walk must end before another begins.
 */
#include "floater/composite_row.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "floater/layer_walks.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/pixelops/composite_select.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"

namespace {

constexpr uint8_t node_hidden = 0x40;

// The row is either allocated here or lent by set_composite_row, and owned tells which, so that
// only an allocated one is freed. The vector serves when there is neither.
struct compositor_state {
    uint32_t* row = nullptr;  // the scratch row in use
    bool owned = false;       // allocated here
    std::vector<uint32_t> fallback;
} state;

// A row that has been set is returned whatever count asks for, so it has to be long enough for the
// widest run. The fallback only grows, and growing it invalidates pointers handed out earlier.
uint32_t* scratch_for(int32_t count) {
    if (state.row) return state.row;
    if (state.fallback.size() < size_t(count)) state.fallback.resize(size_t(count));
    return state.fallback.data();
}

bool shown(const cruiser* c) { return !(c->flags & node_hidden); }

// The shape rasteriser works in blocks of at most this many pixels a side.
constexpr int32_t shape_block = 120;

// A shape's fill, then its stroke, composited over a block of dest (row_pixels apart) as the
// display draws them: anti-aliased, through the shape's methods and opacities.
void composite_shape_block(cruiser* shape, const Rect& image, uint32_t* dest, int32_t row_pixels) {
    const uint32_t flags = as_shape(shape)->shape_flags;
    // The block's own rectangle moved to the origin, because dest points at the block's first
    // pixel and not at the start of the image.
    const Rect local{0, 0, int16_t(image.bottom - image.top), int16_t(image.right - image.left)};
    // Fill before stroke, so that the outline ends up on top.
    if (flags & shape_filled) render_shape(shape, image, 1, dest, local.bottom, int16_t(row_pixels), local, 0, 0);
    if (flags & shape_stroked) render_shape(shape, image, 1, dest, local.bottom, int16_t(row_pixels), local, 1, 0);
}

// The same over any rectangle, block by block.
void composite_shape_rect(cruiser* shape, const Rect& image, uint32_t* dest, int32_t row_pixels) {
    for (int32_t top = image.top; top < image.bottom; top += shape_block)
        for (int32_t left = image.left; left < image.right; left += shape_block) {
            // The last block in each direction is cut to the rectangle: a width of 300 gives
            // blocks of 120, 120 and 60.
            const Rect block{int16_t(top), int16_t(left), int16_t(std::min<int32_t>(top + shape_block, image.bottom)),
                             int16_t(std::min<int32_t>(left + shape_block, image.right))};
            // Finds the block's first pixel in dest. In the first row of blocks the second one
            // starts at dest + 120, while rows stay row_pixels apart.
            composite_shape_block(shape, block, dest + size_t(top - image.top) * size_t(row_pixels) + (left - image.left),
                                  row_pixels);
        }
}

}  // namespace

bool alloc_composite_row(picture* document) {
    free_composite_row();
    if (!document) return false;
    // The longer side is taken, so the row can hold a full line of the document in either
    // direction: 3000 by 2000 needs 3000 pixels, or 12000 bytes. If the allocation fails the row
    // stays null and scratch_for uses its fallback.
    const int32_t n = std::max<int32_t>({document->height, document->width, 1});
    state.row = reinterpret_cast<uint32_t*>(NewPtr(Size(n) * 4));
    state.owned = state.row != nullptr;
    return state.row != nullptr;
}

void free_composite_row() {
    if (state.owned && state.row) DisposePtr(reinterpret_cast<Ptr>(state.row));
    state.row = nullptr;
    state.owned = false;
}

// The block remains the caller's: it is used but never freed here, and must outlive its use.
// Passing null returns to the fallback.
void set_composite_row(uint32_t* block) {
    free_composite_row();
    state.row = block;
}

uint32_t* composite_scratch_row() { return state.row; }

bool cruiser_needs_blend(cruiser* item) {
    if (!item) return false;
    // A hidden node answers true, which keeps it off the plain copy path of composite_item_run.
    if (!shown(item)) return true;
    if (item->type == cruiser_picture) {
        const picture* layer = as_picture(item);
        return layer->item_masking_on || layer->background_masking_on || layer->opacity < 0xFFFF ||
               layer->composite_method != 0 || layer->mask_view;
    }
    if (item->type == cruiser_shape) {
        const shape_node* s = as_shape(item);
        // An opacity below full counts only if that part of the shape is drawn at all; a faint
        // stroke that is switched off does not matter.
        return ((s->shape_flags & shape_filled) && s->fill_opacity < 0xFFFF) ||
               ((s->shape_flags & shape_stroked) && s->stroke_opacity < 0xFFFF);
    }
    return false;
}

// Lays count pixels of a picture floater over dest, taking every step-th pixel from document
// position (x, y). The run is not clipped here, so callers pass only what lies within the
// floater's bounds. The scratch must hold the whole span read, not just count pixels.
void composite_item_run(cruiser* node, int32_t y, int32_t x, int32_t count, int16_t step, uint32_t* dest,
                        uint32_t* scratch, item_row_map map) {
    if (!node || node->type != cruiser_picture || count <= 0 || step <= 0) return;
    picture* layer = as_picture(node);
    const auto ly = int16_t(y - node->bounds.top), lx = int16_t(x - node->bounds.left);
    const bool blend = cruiser_needs_blend(node);
    // An opaque floater at step 1 can be read straight into dest, leaving the scratch untouched.
    if (step == 1 && !blend) {
        read_tile_row(&layer->canvas, ly, lx, int16_t(count), dest);
        if (map) map(dest, dest, count);
        return;
    }
    // For count 4 and step 3 the span is 10 pixels, of which 0, 3, 6 and 9 are kept.
    const int32_t span = (count - 1) * step + 1;
    read_tile_row(&layer->canvas, ly, lx, int16_t(span), scratch);
    // Packing in place works because the source index i * step is never behind i, so no pixel is
    // overwritten before it has been read.
    for (int32_t i = 1; i < count; ++i) scratch[i] = scratch[i * step];
    if (map) map(scratch, scratch, count);
    if (blend) {
        select_composite_kernel(layer);
        current_composite_kernel()(dest, scratch, int16_t(count));
    } else {
        std::memcpy(dest, scratch, size_t(count) * 4);
    }
}

void composite_document_row(picture* document, int16_t y, int16_t x, int16_t count, uint32_t* dest) {
    if (!document || !dest || count < 1) return;
    read_tile_row(&document->canvas, y, x, count, dest);
    if (!document->node.children.next || list_is_empty(&document->node.children)) return;
    composite_layers_over(document, y, x, count, dest, scratch_for(count));
}

// Expects dest to hold the colours beneath already, and scratch to have room for count pixels
// unless every floater met is opaque or a shape.
void composite_layers_over(picture* document, int16_t y, int16_t x, int16_t count, uint32_t* dest,
                           uint32_t* scratch) {
    if (!document || !dest || !scratch || count < 1) return;
    if (!document->node.children.next || list_is_empty(&document->node.children)) return;
    // Held in 32 bits because x + count may pass the int16_t limit, as 32000 + 1000 does.
    const int32_t end = int32_t(x) + count;
    cruiser_iter_begin(&document->node, false);
    for (cruiser* c = cruiser_iter_next(); c; c = cruiser_iter_next()) {
        if (!shown(c) || (c->type != cruiser_picture && c->type != cruiser_shape)) continue;
        const Rect& b = c->bounds;
        if (y < b.top || y >= b.bottom || end <= b.left || x >= b.right) continue;
        // Cuts the run to the floater. A row from 10 to 110 over bounds from 50 to 200 leaves 50
        // to 110, written from dest + 40.
        const int32_t start = std::max<int32_t>(x, b.left), stop = std::min<int32_t>(end, b.right);
        if (c->type == cruiser_shape)
            composite_shape_rect(c, Rect{y, int16_t(start), int16_t(y + 1), int16_t(stop)}, dest + (start - x), stop - start);
        else
            composite_item_run(c, y, start, stop - start, 1, dest + (start - x), scratch);
    }
}

namespace {

// The rectangle's part inside the document: its canvas rows, then every shown image floater
// over them; `previewed` (may be null) from `result` (laid out as dest) under its own mask.
void composite_rect_layers(picture* document, const Rect& rect, const Rect& inside, uint32_t* dest,
                           int32_t row_pixels, cruiser* previewed, const uint32_t* result, int32_t result_row_pixels) {
    // Addresses are counted from rect and not from its clipped part, so pixels keep their place.
    // With rect.left at -10, document column 0 is column 10 of the buffer.
    auto at = [&](auto* base, int32_t pixels, int32_t y, int32_t x) {
        return base + size_t(y - rect.top) * size_t(pixels) + size_t(x - rect.left);
    };
    const int16_t w = int16_t(inside.right - inside.left);
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        read_tile_row(&document->canvas, int16_t(y), inside.left, w, at(dest, row_pixels, y, inside.left));
    if (!document->node.children.next || list_is_empty(&document->node.children)) return;
    // The width of the clipped part is enough, since every run below is at step 1 and no wider.
    uint32_t* scratch = scratch_for(w);
    std::vector<uint32_t> own;
    cruiser_iter_begin(&document->node, false);
    for (cruiser* c = cruiser_iter_next(); c; c = cruiser_iter_next()) {
        if (!shown(c) || (c->type != cruiser_picture && c->type != cruiser_shape)) continue;
        const Rect& b = c->bounds;
        const Rect common{std::max(b.top, inside.top), std::max(b.left, inside.left), std::min(b.bottom, inside.bottom),
                          std::min(b.right, inside.right)};
        if (common.bottom <= common.top || common.right <= common.left) continue;
        if (c->type == cruiser_shape) {
            composite_shape_rect(c, common, at(dest, row_pixels, common.top, common.left), row_pixels);
            continue;
        }
        const int32_t n = common.right - common.left;
        for (int32_t y = common.top; y < common.bottom; ++y) {
            uint32_t* d = at(dest, row_pixels, y, common.left);
            // Only a picture floater can take the preview result, as shapes have already been
            // drawn above.
            if (c != previewed || !result) {
                composite_item_run(c, y, common.left, n, 1, d, scratch);
                continue;
            }
            const uint32_t* from = at(result, result_row_pixels, y, common.left);
            picture* layer = as_picture(c);
            // While the mask is being viewed the result is shown as it stands, with no kernel in
            // between.
            if (layer->mask_view) {
                std::memcpy(d, from, size_t(n) * 4);
                continue;
            }
            // The result's colour under the floater's own mask byte, through its kernel.
            own.resize(size_t(n));
            read_tile_row(&layer->canvas, int16_t(y - b.top), int16_t(common.left - b.left), int16_t(n), own.data());
            // Keeps the floater's top byte and takes the other three from the result: 0x80112233
            // with 0x00445566 gives 0x80445566.
            for (int32_t i = 0; i < n; ++i) own[size_t(i)] = (own[size_t(i)] & 0xFF000000u) | (from[i] & 0xFFFFFFu);
            select_composite_kernel(layer);
            current_composite_kernel()(d, own.data(), int16_t(n));
        }
    }
}

// Clips the rectangle to the document and returns false if nothing is left, in which case the
// stored rectangle must not be used.
bool inside_document(const picture* document, const Rect& rect, Rect* inside) {
    *inside = Rect{std::max<int16_t>(rect.top, 0), std::max<int16_t>(rect.left, 0), std::min(rect.bottom, document->height),
                   std::min(rect.right, document->width)};
    return inside->bottom > inside->top && inside->right > inside->left;
}

}  // namespace

// Pixels of dest that lie outside the document are left as they were; the preview variant fills
// them.
void composite_document_rect(picture* document, const Rect& rect, uint32_t* dest, int32_t row_pixels) {
    if (!document || !dest) return;
    Rect inside;
    if (!inside_document(document, rect, &inside)) return;
    composite_rect_layers(document, rect, inside, dest, row_pixels, nullptr, nullptr, 0);
}

void composite_document_rect_preview(picture* document, const Rect& rect, uint32_t* dest, int32_t row_pixels,
                                     cruiser* previewed, const uint32_t* result, int32_t result_row_pixels,
                                     uint32_t background) {
    if (!document || !dest || rect.bottom <= rect.top || rect.right <= rect.left) return;
    // The background goes in before the clipping test, so a rectangle wholly outside the document
    // is still filled.
    for (int32_t y = 0; y < rect.bottom - rect.top; ++y)
        std::fill_n(dest + size_t(y) * size_t(row_pixels), rect.right - rect.left, background);
    Rect inside;
    if (!inside_document(document, rect, &inside)) return;
    composite_rect_layers(document, rect, inside, dest, row_pixels, previewed, result, result_row_pixels);
}

void composite_layer_pixel(picture* layer, uint32_t* dest, const uint32_t* source) {
    select_composite_kernel(layer);
    current_composite_kernel()(dest, source, 1);
}

void composite_shape_pixel(shape_node* shape, uint32_t* dest, const uint32_t* source, int16_t which) {
    select_shape_composite_kernel(shape_composite_fields{shape->shape_flags, shape->fill_opacity, shape->stroke_opacity},
                                  which != 0);
    current_composite_kernel()(dest, source, 1);
}

namespace {

// A shape at pixel (x, y) as the display shows it: its fill, then its stroke, rasterised with
// their coverage and composited through the shape's kernel (or, with `replace`, taking the
// place of the colour where they cover it).
void shape_over(shape_node* s, int32_t x, int32_t y, uint32_t* colour, bool replace) {
    const Rect pixel{int16_t(y), int16_t(x), int16_t(y + 1), int16_t(x + 1)}, local{0, 0, 1, 1};
    for (int16_t which = 0; which < 2; ++which) {
        if (!(s->shape_flags & (which ? shape_stroked : shape_filled))) continue;
        // A top byte of 0xFF stands for no coverage. The rasteriser lowers it where the shape
        // covers the pixel, and if it is unchanged afterwards that part is skipped.
        uint32_t source = 0xFF000000u;  // nothing covered
        render_shape(&s->node, pixel, 1, &source, 1, 1, local, which, 1);
        if ((source >> 24) == 0xFF) continue;
        // Replacing drops the top byte, so even a white shape yields 0x00FFFFFF, which differs
        // from the 0xFFFFFFFF that floater_color_at starts with.
        if (replace)
            *colour = source & 0xFFFFFFu;
        else
            composite_shape_pixel(s, colour, &source, which);
    }
}

// The walk of composite_pixel_at and floater_color_at over the layers at a point.
uint32_t layers_over(cruiser* owner, int32_t x, int32_t y, uint32_t colour, bool replace_with_shapes = false) {
    if (!owner->children.next) return colour;
    cruiser_iter_begin(owner, false);
    for (cruiser* c = cruiser_iter_next(); c; c = cruiser_iter_next()) {
        if (!shown(c)) continue;
        const Rect& b = c->bounds;
        if (y < b.top || y >= b.bottom || x < b.left || x >= b.right) continue;
        if (c->type == cruiser_shape) {
            shape_over(as_shape(c), x, y, &colour, replace_with_shapes);
            continue;
        }
        if (c->type != cruiser_picture) continue;
        uint32_t source = 0;
        // The point is shifted into the floater's own coordinates, and the row comes before the
        // column here, unlike in get_picture_pixel above the walk.
        read_tile_row(&as_picture(c)->canvas, int16_t(y - b.top), int16_t(x - b.left), 1, &source);
        composite_layer_pixel(as_picture(c), &colour, &source);
    }
    return colour;
}

}  // namespace

uint32_t composite_pixel_at(picture* document, int32_t x, int32_t y) {
    if (!document || document->height <= 0 || document->width <= 0) return 0;
    // Clamping comes before the narrowing, which would otherwise wrap 40000 to -25536 and read a
    // wrong pixel. The walk over the layers still gets the full coordinates.
    uint32_t colour = get_picture_pixel(document, int16_t(std::clamp<int32_t>(x, -32767, 32767)),
                                        int16_t(std::clamp<int32_t>(y, -32767, 32767)));
    if (document->mask_view) {
        // In mask view the canvas shows its top byte as grey: 0x80 turns the pixel into
        // 0x80808080.
        uint32_t m = colour >> 24;
        colour = (colour & 0xFF000000u) | m << 16 | m << 8 | m;
    }
    return layers_over(&document->node, x, y, colour);
}

uint32_t floater_color_at(picture* document, int32_t x, int32_t y) {
    if (!document) return 0xFFFFFFFFu;
    // The start value comes back unchanged if no floater covers the point. Shapes put their own
    // colour in place instead of blending with that start value.
    return layers_over(&document->node, x, y, 0xFFFFFFFFu, true);
}

// Here x and y count from the group's top left corner: (5, 2) in a group at left 30, top 20 is
// looked up at (35, 22). Its children are laid over white.
uint32_t group_color_at(cruiser* group, int32_t x, int32_t y) {
    if (!group) return 0x00FFFFFFu;
    return layers_over(group, group->bounds.left + x, group->bounds.top + y, 0x00FFFFFFu);
}
