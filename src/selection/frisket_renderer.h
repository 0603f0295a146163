#pragma once
// The frisket renderer: friskets in the mask are scan-converted with 4 by 4 samples a pixel
// into the fourth byte of the canvas pixels (0 inside, 255 outside), by the even-odd rule or,
// for pen outlines, the nonzero rule; a feathered outline goes through a cleared scratch mask,
// the box-blur feather filter and a merge. Colour bytes are never changed.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct frisket;
struct list_node;

// Renders every eligible frisket of the list (in the mask; not a curve frisket, not traced),
// groups entered; *out is the union of the pixels touched, (0, 0, 0, 0) when none.
void render_frisket(picture* p, list_node* list, Rect* out);
// The mask of a floater made anew from another (turned, scaled): its friskets rendered over
// `touched` when `render`, then the mask marked rendered and unchanged over what was touched.
void settle_rendered_mask(picture* p, bool render, Rect touched);
// One outline with its holes into the canvas mask, or into the scratch map; *out the pixels
// touched (empty when none).
void scan_frisket(picture* p, frisket* f, bool into_scratch, Rect* out);
// Blurs the mask byte round *area by the 16.16 feather; *area becomes the filtered area,
// clipped to the picture.
void feather_area(Rect* area, Fixed feather, picture* p, bool into_scratch, bool palette_stop);
// Combines the scratch mask into the canvas mask over the rectangle.
void merge_feathered_mask(picture* p, const Rect& area, const frisket* f);

// At most this many crossings of one quarter row are used.
constexpr int max_row_crossings = 50;
