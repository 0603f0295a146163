#pragma once
// What a document shows: its canvas with every shown floater and shape composited over it,
// back to front (the forward layer-tree iteration, groups entered open or closed). Rows for the
// display and for readers of the visible colour, rectangles, and single points. Nothing here
// changes the document.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct cruiser;
struct shape_node;

// The scratch row floater runs are read into: allocated to the document's longer side, or
// another caller's block lent to the compositor (at least as long as any run it asks for).
bool alloc_composite_row(picture* document);
void free_composite_row();
void set_composite_row(uint32_t* block);
uint32_t* composite_scratch_row();

// count pixels of row y from column x: the canvas, then the shown floaters over it.
void composite_document_row(picture* document, int16_t y, int16_t x, int16_t count, uint32_t* dest);
// The shown floaters alone, composited over count pixels of row y already in dest; scratch
// holds count pixels.
void composite_layers_over(picture* document, int16_t y, int16_t x, int16_t count, uint32_t* dest,
                           uint32_t* scratch);
// The rectangle (clipped to the document) into dest, row_pixels apart.
void composite_document_rect(picture* document, const Rect& rect, uint32_t* dest, int32_t row_pixels);
// For effect previews: the same for a rectangle that may reach outside the document (dest
// takes `background` there), with `previewed`'s pixels taken from `result`, laid out as dest
// (result_row_pixels apart): the result's colour under the floater's own mask byte through
// its kernel, or the result as it stands while the floater shows its mask.
void composite_document_rect_preview(picture* document, const Rect& rect, uint32_t* dest, int32_t row_pixels,
                                     cruiser* previewed, const uint32_t* result, int32_t result_row_pixels,
                                     uint32_t background);
// The visible colour at a point, canvas included (clamped or wrapped to the picture as its
// pattern mode says); the mask as grey while the document shows it.
uint32_t composite_pixel_at(picture* document, int32_t x, int32_t y);
// The layers alone at a point: 0xFFFFFFFF where none lies.
uint32_t floater_color_at(picture* document, int32_t x, int32_t y);
// A group's shown members composited over white at a point measured from the group's
// top-left corner.
uint32_t group_color_at(cruiser* group, int32_t x, int32_t y);
// One pixel of a layer through its kernel.
void composite_layer_pixel(picture* layer, uint32_t* dest, const uint32_t* source);
// One pixel of a shape's fill (which 0) or stroke (1) through the shape's kernel; the source
// carries the coverage in its fourth byte (0 full).
void composite_shape_pixel(shape_node* shape, uint32_t* dest, const uint32_t* source, int16_t which);

// True when the item cannot be drawn as a plain opaque copy.
bool cruiser_needs_blend(cruiser* item);
// The per-item step: the image node's samples of row y from document column x, every step-th
// pixel, count of them, composited over dest through the node's kernel (a plain copy when it
// needs no blend). The run must lie inside the node's bounds; scratch holds
// (count - 1) * step + 1 pixels.
// `map` (may be null) changes the node's pixels before they are composited (the tone preview).
using item_row_map = void (*)(const uint32_t* source, uint32_t* destination, int32_t count);
void composite_item_run(cruiser* node, int32_t y, int32_t x, int32_t count, int16_t step, uint32_t* dest,
                        uint32_t* scratch, item_row_map map = nullptr);
