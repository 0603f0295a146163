/*
 * Checks text measuring and drawing in two ways: widths are compared with the advances FreeType
 * itself gives for the same font file, and drawing is judged by the pixels left on a small canvas.
 * Each test makes its canvas before it touches the port, then sets font and size, which the later
 * measuring and drawing calls read. Strings travel as a length byte followed by the characters.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "platform/draw/text.h"
#include "support/draw_canvas.h"

using namespace draw_test;

namespace {

// The length goes into one byte, so s may hold at most 255 characters; "Wax" becomes 3, 'W', 'a',
// 'x'.
std::string pascal(const char* s) {
    std::string p(1, char(std::strlen(s)));
    return p + s;
}
// The result points into s, so s has to outlive the call that uses it; a temporary lasts to the
// end of the full expression.
ConstStr255Param P(const std::string& s) { return reinterpret_cast<ConstStr255Param>(s.data()); }

// The advances FreeType gives for the face at a pixel size, rounded to whole pixels.
int freetype_width(const char* file, int size, const char* s) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return -1;
    FT_Face face;
    if (FT_New_Face(lib, file, 0, &face)) return -1;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    int w = 0;
    for (const char* c = s; *c; ++c) {
        FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_DEFAULT);
        // Advances are in 64ths of a pixel and each one is rounded before it is added: 480 (7.5
        // pixels) gives (480 + 32) >> 6 = 8.
        w += int((face->glyph->advance.x + 32) >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return w;
}

TEST(platform_draw_text, WidthsAreTheFacesAdvances) {
    Canvas c(10, 10);
    char file[512];
    for (int16_t font : {0, 3, 4, 21}) {
        ASSERT_TRUE(font_file_for(font, normal, file, sizeof file)) << "font " << font;
        EXPECT_NE(std::strstr(file, "DejaVu"), nullptr) << file;
        for (int size : {9, 12, 14}) {
            TextFont(font);
            TextSize(int16_t(size));
            const char* text = "Tessaro paints 42 ways!";
            int want = freetype_width(file, size, text);
            ASSERT_GT(want, 0);
            EXPECT_EQ(StringWidth(P(pascal(text))), want) << font << " at " << size;
            // Skips the 8 characters of "Tessaro " and measures the next 6.
            EXPECT_EQ(TextWidth(text, 8, 6), freetype_width(file, size, "paints"));
        }
    }
    TextFont(4);  // monospaced
    TextSize(12);
    EXPECT_EQ(CharWidth('i'), CharWidth('W'));
    TextFont(21);
    int plain = StringWidth(P(pascal("Bold")));
    TextFace(bold);
    EXPECT_GT(StringWidth(P(pascal("Bold"))), plain);
    TextFace(bold | extend);
    EXPECT_EQ(StringWidth(P(pascal("Bold"))), StringWidth(P(pascal("Bo"))) + StringWidth(P(pascal("ld"))));
}

TEST(platform_draw_text, DrawingStaysInsideTheLineBox) {
    for (int16_t font : {0, 4, 21}) {
        Canvas c(160, 40);
        TextFont(font);
        TextSize(14);
        FontInfo fi;
        GetFontInfo(&fi);
        ASSERT_GT(fi.ascent, 0);
        ASSERT_GT(fi.descent, 0);
        ASSERT_GE(fi.widMax, CharWidth('W'));
        const std::string s = pascal("Jumpy Hamburg quay");
        const int width = StringWidth(P(s));
        MoveTo(10, 25);
        DrawString(P(s));
        Point pen;
        GetPen(&pen);
        // Point is vertical first: the baseline stays at 25 and the pen moves right by the
        // measured width.
        EXPECT_EQ(pen, (Point{25, int16_t(10 + width)}));
        int touched = 0, outside = 0;
        for (int v = 0; v < c.height; ++v)
            for (int h = 0; h < c.width; ++h) {
                if (c.at(h, v) == kWhite) continue;
                ++touched;
                if (v < 25 - fi.ascent || v >= 25 + fi.descent || h < 10 || h >= 10 + width) ++outside;
            }
        EXPECT_GT(touched, 100) << font;
        EXPECT_EQ(outside, 0) << font;
        // Anti-aliased: some pixels are neither black nor white.
        EXPECT_NE(c.art().find('?'), std::string::npos);
    }
}

TEST(platform_draw_text, ModesAndClipping) {
    Canvas c(80, 20);
    TextFont(21);
    TextSize(12);
    const std::string s = pascal("Wax");
    Rect clip = R(0, 0, 20, 20);
    ClipRect(&clip);
    MoveTo(10, 15);
    DrawString(P(s));
    for (int v = 0; v < 20; ++v)
        for (int h = 20; h < 80; ++h) ASSERT_EQ(c.at(h, v), kWhite) << h << "," << v;
    // XOR twice restores the port.
    Rect all = R(0, 0, 20, 80);
    ClipRect(&all);
    const auto before = c.pixels;
    TextMode(srcXor);
    MoveTo(30, 15);
    DrawString(P(s));
    EXPECT_NE(c.pixels, before);
    // The first drawing moved the pen, so it goes back to cover the same pixels.
    MoveTo(30, 15);
    DrawString(P(s));
    EXPECT_EQ(c.pixels, before);
    // srcCopy paints the characters' boxes in the background colour first.
    std::fill(c.pixels.begin(), c.pixels.end(), 0x00FF00u);
    TextMode(srcCopy);
    MoveTo(2, 15);
    DrawChar('.');
    EXPECT_EQ(c.at(2, 15 - 1), kWhite);  // inside the box, above the dot... background
    // Column 2 + CharWidth is the first one past the box.
    EXPECT_EQ(c.at(2 + CharWidth('.'), 15), 0x00FF00u);
}

}  // namespace
