#pragma once
// Transformed floaters: a floater that shows a source picture (or a pyramid image) through a
// floater_transform and renders its own tiles from it whenever the transform changes.
//
// Source coordinates are pixels of the source with (0, 0) at its top-left corner; destination
// coordinates are document pixels. The floater's bounds are the whole-pixel hull of the
// transformed source rectangle and its canvas holds the rendered pixels.
#include <cstdint>

#include "base/geometry.h"
#include "picture/tiles/picture.h"

// The destination point of a 16.16 source point, in place; and the inverse.
void affine_map_point(const floater_transform& t, FixedPoint* point);
void affine_unmap_point(const floater_transform& t, FixedPoint* point);

// The identity placed with source (0, 0) at (dest_x, dest_y).
floater_transform identity_transform(Fixed dest_x, Fixed dest_y);
// Words 6-9 from words 2-5; false (the words left as they were) when the determinant is 0.
bool invert_transform(floater_transform* t);
// The 16.16 minimum and maximum of the four transformed source corners (left, top the
// minimums).
LongRect transformed_bounds(int16_t height, int16_t width, const floater_transform& t);
// Whether a source of the size can be shown through the transform: an invertible matrix whose
// corners stay within 16.16 and whose hull is 1 to 32,767 pixels a side; with the hull.
bool transform_hull(int16_t height, int16_t width, const floater_transform& t, Rect* hull);

// The size of what a transformed floater shows (its source picture, or level 0 of its
// pyramid); false without a source.
bool transform_source_size(const picture* floater, int16_t* height, int16_t* width);

// A new transformed floater of reference kind 1 (a source picture) or 2 (a pyramid), the
// source's use count raised, its pixels rendered; none when out of memory or when the
// transform cannot be shown. Its outline stays empty until its first update.
picture* new_transformed_picture(picture* source, void* pyramid, const floater_transform& t,
                                 uint8_t retain_mask, bool make_pyramid);
// After the words changed: the new hull (a new canvas when its size differs), the pixels and
// the outline. When the new canvas cannot be had, one beep, and the floater keeps its pixels,
// its rectangle and (given `previous`) its words. False when nothing was rendered.
bool update_transformed_picture(picture* floater, const floater_transform* previous);
// Fills the floater's canvas from its source; false without a source, a level or a row buffer.
bool render_transformed_picture(picture* floater);
// The floater's frisket list made again: the source's friskets carried through the transform
// (retain mask, kind 1), or one four-point outline of the transformed source rectangle.
void rebuild_transformed_outline(picture* floater);

// The pyramid level rendering reads for the forward matrix of `t` (words 2-9 are adjusted to
// that level in place), of a pyramid with `levels` levels.
int16_t pick_pyramid_level(int16_t levels, floater_transform* t);

// The counter that numbers new outlines.
int16_t& transform_outline_counter();
