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

// The outline-font service: traces character `ch` (Windows-1252) of a font number, style and
// pixel size through four callbacks, unhinted, every point mapped by the 2 x 2 matrix
// (a, b, c, d in 16.16: x' = a x + b y, y' = c x + d y) from glyph space, where y grows
// upward from the baseline at the character's origin. Quadratic pieces arrive as cubics. Each
// contour ends with `close`; a non-zero result from it stops the trace. Returns 0 on success,
// 1 when the font or character has no outline, 2 when a callback stopped it.
struct glyph_outline_sink {
    void* context;
    void (*move)(void* context, Fixed x, Fixed y);
    void (*line)(void* context, Fixed x, Fixed y);
    void (*curve)(void* context, Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
    int (*close)(void* context);
};
int16_t trace_glyph_outline(int16_t font, Style face, int16_t size, uint8_t ch, const Fixed matrix[4],
                            const glyph_outline_sink& sink);
// The character's unhinted advance at that size in 16.16 pixels (0 when it has none).
Fixed glyph_advance(int16_t font, Style face, int16_t size, uint8_t ch);

// Installed families, from fontconfig: TrueType ('sfnt') and Type 1 ('FONT') outline fonts,
// each family once, sorted by name. Every installed family has a font number of its own from
// `font_family_base` on (the fixed numbers above stay); `GetFNum` gives it for a family name
// (0 when none is installed) and `GetFontName` the name back.
constexpr ResType font_list_truetype = 0x73666E74;  // 'sfnt'
constexpr ResType font_list_type1 = 0x464F4E54;     // 'FONT'
constexpr int16_t font_family_base = 1024;
int16_t count_font_families(ResType kind);
// The 1-based index-th family of the list; false past its end.
bool get_font_family(ResType kind, int16_t index, Str255 name);
void GetFNum(ConstStr255Param name, int16_t* number);
void GetFontName(int16_t number, Str255 name);

// The glyph outline service in its native form (format 2): for each contour a polygon header
// {u32 byte count of the contour, header included; u32 type 24; 16.16 start x, y}, then curve
// records {u16 type (1 lines, 2 quadratic B-spline), u16 point count c, c points of 16.16 x, y}
// up to the byte count, the last point of each record starting the next. A B-spline's points
// are its off-curve controls with the on-curve end last; the points between two controls are
// their midpoints. Host byte order, glyph y growing up from the baseline, pixels at `size`,
// unhinted, every point through the 2 x 2 matrix (a, b, c, d in 16.16).
constexpr uint16_t glyph_format_native = 2;
constexpr uint32_t glyph_polygon_type = 24;
constexpr uint16_t glyph_prim_line = 1;
constexpr uint16_t glyph_prim_qspline = 2;
struct glyph_metrics {
    uint16_t black_box_x = 0, black_box_y = 0;
    int32_t origin_x = 0, origin_y = 0;  // whole pixels
    int16_t cell_inc_x = 0, cell_inc_y = 0;
};
// The bytes the outline takes, or, with a buffer of that size, those bytes written; -1 when the
// font, format or character has none or the buffer is too small. A blank glyph takes 0 bytes.
int32_t GetGlyphOutline(int16_t font, Style face, int16_t size, uint16_t ch, uint16_t format,
                        glyph_metrics* metrics, uint32_t buffer_size, void* buffer, const Fixed matrix[4]);

// The Type 1 outline service: present once FreeType and fontconfig answer; the style query is
// non-zero when the Type 1 family is installed in that weight (400 or 700) and slant.
bool outline_font_service_present();
int16_t outline_font_style_available(ConstStr255Param name, int16_t weight, int16_t italic);
