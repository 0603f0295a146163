#pragma once
// Pictures: drawing 'PICT' data into the current port.
//
// A picture starts with its 16-bit size and its frame; version 1 (0x11 0x01, byte opcodes) and
// version 2 (0x0011 0x02FF, word opcodes on even offsets, with the 0x0C00 header) are read.
// Drawn: the clip region, the colours (RGBFgCol, RGBBkCol, FgColor, BkColor), the pen size,
// mode and pattern, the rectangle and oval opcodes, BitsRect, BitsRgn, PackBitsRect and
// PackBitsRgn (1, 2, 4 and 8 bits a pixel), DirectBitsRect and DirectBitsRgn (16 and 32 bits,
// packed or not), and the end. Every other opcode of known length is skipped. The frame is
// scaled onto the destination rectangle; drawing keeps within the port's clip.
//
// Every length, count and size is checked against the data: an opcode that does not fit, or
// one not known, ends the drawing; what it would have drawn is not drawn (pixel data is decoded
// whole before any of it is shown) and QDError() answers paramErr (memFullErr when memory ran
// short). A picture that reaches its end opcode leaves QDError() at noErr.
#include <cstddef>
#include <cstdint>

#include "platform/draw/draw_types.h"

// Draws the picture in the handle, or, when the current port has a getPicProc, takes the
// 10-byte header from the handle and every further byte from that routine.
void DrawPicture(PicHandle pic, const Rect* dstRect);
void KillPicture(PicHandle pic);
// 'PICT' id from the resource files (null when missing).
PicHandle GetPicture(int16_t picID);

// Recording: between OpenPicture and ClosePicture the current port's CopyBits calls (as
// 32-bit DirectBitsRect, with their mask region), its rectangles and ovals (with the pen and
// colours) and its clip changes are added to the picture as well as drawn. Null when memory is
// short; a picture that ran out of memory while recording is left empty (QDError memFullErr).
PicHandle OpenPicture(const Rect* picFrame);
void ClosePicture();

// A whole picture in memory; true when it reached its end opcode.
bool draw_picture_data(const uint8_t* data, size_t size, const Rect* dstRect);
