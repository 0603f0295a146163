#pragma once
// The pen: its place, size, mode and pattern, and lines.
//
// A line covers every pixel that the pen's top-left corner visits moving along it, the pen
// hanging below and to the right; both ends are drawn. A pen of zero width or height, or a
// hidden pen, draws nothing (lines still move it).
#include "platform/draw/draw_types.h"

void PenNormal();  // 1 by 1, patCopy, black pattern
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern* pat);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void HidePen();
void ShowPen();
void GetPen(Point* pt);

void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);

// A pattern from the resource file: entry index (from 1) of 'PAT#' id (a 16-bit count,
// then 8 bytes a pattern). A missing resource or entry leaves *pat unchanged.
void GetIndPattern(Pattern* pat, int16_t patListID, int16_t index);
// The same from a 'PAT#' block in memory: false when the block is too short for the entry.
bool pattern_from_list(const uint8_t* data, size_t size, int index, Pattern* pat);
