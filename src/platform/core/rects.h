#pragma once
// Toolbox rectangle and point calls on 16-bit rectangles (top, left, bottom, right) and points
// (v, h).
//
// A rectangle is empty when bottom <= top or right <= left. Its bottom and right edges lie
// outside it: PtInRect of (bottom, right) is false. Coordinates are 16-bit; results wrap like
// the Toolbox's (callers keep them in range).
//
// SectRect and InsetRect give the empty rectangle (0, 0, 0, 0) when the result is empty.
// UnionRect is the plain bounding box of the two, empty ones included.
#include "platform/core/types.h"

void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect(Rect* r, int16_t dh, int16_t dv);
// Moves each edge dh, dv inwards (outwards when negative).
void InsetRect(Rect* r, int16_t dh, int16_t dv);
// The intersection into *dst (which may be one of the sources); false when it is empty.
bool SectRect(const Rect* a, const Rect* b, Rect* dst);
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
bool PtInRect(Point pt, const Rect* r);
// The smallest rectangle with both points as corners.
void Pt2Rect(Point a, Point b, Rect* dst);
bool EqualRect(const Rect* a, const Rect* b);
bool EmptyRect(const Rect* r);

void SetPt(Point* pt, int16_t h, int16_t v);
void AddPt(Point src, Point* dst);  // dst += src
void SubPt(Point src, Point* dst);  // dst -= src
bool EqualPt(Point a, Point b);
