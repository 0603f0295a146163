#pragma once
// Copying pixels between bit and pixel maps, and scrolling.
//
// CopyBits copies srcRect of srcBits (in its bounds' coordinates) into dstRect of dstBits,
// scaling by nearest pixel when the rectangles differ (destination pixel x takes source
// column srcRect.left + (x - dstRect.left) * srcWidth / dstWidth, rounded down, likewise rows).
// Only pixels inside both maps' bounds move; the copy is limited to maskRgn when given (in
// destination coordinates) and, when dstBits is the current port's map, to the port's clip and
// visible regions. Source and destination may overlap.
//
// Maps of 1, 8 and 32 bits a pixel mix freely: 8-bit pixels go through their map's colour
// table, colours into an 8-bit map take the nearest entry (ditherCopy adds an ordered 4 x 4
// dither first). Modes: srcCopy and ditherCopy (64) copy (a 1-bit source is drawn in the
// port's foreground and background colours);
// notSrcCopy copies the inverse; srcOr draws the source's ink (its 1 bits, or its
// non-white pixels), srcBic draws the background colour there and srcXor inverts there (the
// not- forms act on the other pixels); transparent copies all but the background colour.
// ditherCopy added to another mode is ignored. Other modes copy.
#include "platform/draw/draw_types.h"

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
              int16_t mode, RgnHandle maskRgn);
// Copies the source pixels where the mask (a map of any depth, its ink meaning copy) is set;
// maskRect is scaled onto dstRect like srcRect.
void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect);
// Moves the pixels of r (within the current port's clip and visible regions) by dh, dv; the
// pixels left uncovered are erased with the background pattern and make updateRgn (when not
// null).
void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn);
// Draws rows x columns 0x00RRGGBB pixels (the fourth byte ignored) into `dest` of the current
// port, scaled as CopyBits scales, with the transfer mode (0 copy, 64 dithered copy).
void draw_rgb_pixels(const uint32_t* pixels, int16_t rows, int16_t columns, const Rect* dest, int16_t mode = 0);
