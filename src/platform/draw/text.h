#pragma once
// Text in the current port, through FreeType faces found by fontconfig.
//
// Font numbers: 0 (the system font) DejaVu Sans Bold; 1, 3, 21 and any other number DejaVu
// Sans; 2 and 20 DejaVu Serif; 4 and 22 DejaVu Sans Mono. Size 0 is 12; sizes are pixels.
// Bold and italic take the family's bold and oblique faces; underline draws a line one pixel
// below the baseline; condense and extend narrow and widen every character by a pixel.
// Characters are Windows-1252 bytes. The pen starts on the baseline at the character's left
// and moves by its advance: the face's hinted advance rounded to whole pixels.
//
// Glyphs are anti-aliased into 32-bit maps in srcOr mode (srcCopy also fills the characters'
// boxes with the background colour first, srcBic draws in the background colour, srcXor
// inverts the pixels half covered or more); 8-bit and 1-bit maps take the pixels half covered
// or more. Nothing is drawn outside the text's box: above the ascent or below the descent
// that GetFontInfo gives, or beyond the advances (overhanging glyph parts are cut).
#include "platform/draw/draw_types.h"

void TextFont(int16_t font);
void TextFace(Style face);
void TextMode(int16_t mode);
void TextSize(int16_t size);

void DrawChar(int16_t ch);
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount);

int16_t CharWidth(int16_t ch);
int16_t StringWidth(ConstStr255Param s);
int16_t TextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount);
void GetFontInfo(FontInfo* info);

// The font file behind a font number and style (empty when none is found), for tests.
bool font_file_for(int16_t font, Style face, char* path, size_t path_size);
