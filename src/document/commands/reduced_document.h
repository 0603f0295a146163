#pragma once
// A document drawn reduced, straight from its tiles: canvas, wet paint, shown image layers and
// shapes, by a whole factor that divides the 120-pixel tile, into a destination pixel map.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct picture;

// The factor of a 16.16 scale: 1 from 65536 up, else the smallest of 1, 2, 3, 4, 5, 6, 8, 10,
// 12, 15, 20, 24, 30, 40, 60 whose reciprocal is not above the scale (60 below 65536 / 60).
int16_t reduction_factor(Fixed scale);

// Where the reduced image lands in destination_rect: centred when its top and left are 0
// (never before 0), else at its top-left corner; height / f by width / f.
Rect reduced_placement(const picture* p, const Rect& destination_rect, int16_t f);

// Draws the picture reduced into destination_rect of destination_map (dithered copy). A
// rectangle whose top and left are 0 gets the reduced image centred; any other starts at its
// top-left corner. Nothing outside the reduced image is drawn. Returns false; a memory failure
// shows alert 11 and draws nothing. option is unused (its only caller passes 0).
bool draw_reduced_document(picture* p, const Rect& destination_rect, int16_t option, const BitMap* destination_map,
                           Fixed scale);
