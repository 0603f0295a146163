#pragma once
// Rectangles, ovals, round rectangles, arcs, polygons and regions: frame, paint, erase,
// invert and fill, in the current port.
//
// Frame and paint use the pen (frame: the shape less the shape inset by the pen size; a
// hidden pen draws neither); erase fills with the background pattern in patCopy; fill with the
// given pattern in patCopy; invert inverts every pixel. Pixel rules: see shape_regions.h.
#include "platform/draw/draw_types.h"

void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);

void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pat);

void FrameRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight, const Pattern* pat);

// Angles in degrees clockwise from 12 o'clock.
void FrameArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect* r, int16_t startAngle, int16_t arcAngle, const Pattern* pat);

// Polygons: between OpenPoly and ClosePoly the current port draws no lines; LineTo adds its
// end points (the pen's place before the first). Null when memory is short.
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv);
void FramePoly(PolyHandle poly);  // lines from point to point, as drawn
void PaintPoly(PolyHandle poly);  // the enclosed pixels (the outline closed)
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pat);

void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);

// For the pen module.
bool poly_recording();
void poly_record_line(Point from, Point to);
void reset_poly_recording();  // an open polygon is closed empty
