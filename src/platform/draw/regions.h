#pragma once
// Regions: arbitrary sets of pixels in local coordinates, on pixman's region algebra.
//
// Every call takes regions made by NewRgn; a destination may be one of the sources. A null
// handle is ignored (and counts as empty). Results past the 16-bit range are kept exactly
// inside; only rgnBBox is limited to 16 bits.
#include "platform/draw/draw_types.h"

RgnHandle NewRgn();  // empty; null when memory is short
void DisposeRgn(RgnHandle rgn);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void CopyRgn(RgnHandle src, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);  // a less b
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
// Moves every edge dh, dv inwards (outwards when negative): an erosion (or dilation) of the
// region by the given distances.
void InsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
bool EmptyRgn(RgnHandle rgn);
bool EqualRgn(RgnHandle a, RgnHandle b);
bool PtInRgn(Point pt, RgnHandle rgn);
bool RectInRgn(const Rect* r, RgnHandle rgn);  // true when they share a pixel

// Region recording: between OpenRgn and CloseRgn the current port draws nothing; lines and
// the frames of rectangles, ovals, round rectangles, polygons and regions add outlines, and
// CloseRgn makes dst the pixels an odd number of outlines enclose.
void OpenRgn();
void CloseRgn(RgnHandle dst);

// The region's rectangles in order, top to bottom and left to right within a band (for tests
// and for callers that walk a region).
int rgn_rect_count(RgnHandle rgn);
bool rgn_rect(RgnHandle rgn, int index, Rect* out);
