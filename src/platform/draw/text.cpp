/*
 * Draws and measures single-byte text in the current port and exports glyph outlines, using
 * fontconfig to find font files and FreeType to load them. A font number and style become a family
 * key, then a cached face; setup sets that face to the port's size before anything is measured or
 * drawn. Faces, advances and the family list are kept in shared state for the life of the process.
 * Because a face and its glyph slot are shared too, each entry point sets the size again and uses
 * a loaded glyph before loading the next.
 */
#include "platform/draw/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <set>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/draw/colour_tables.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"
#include "platform/text/strings.h"

namespace {

// Bold and italic are part of the key because each combination may come from a different font
// file.
struct FaceKey {
    std::string family;
    bool bold;
    bool italic;
    bool operator<(const FaceKey& o) const {
        return std::tie(family, bold, italic) < std::tie(o.family, o.bold, o.italic);
    }
};

// Process-wide caches. The advances are keyed by face pointer, pixel size and character, so they
// stay valid only as long as the faces are kept open.
struct TextState {
    bool started = false;
    FT_Library library = nullptr;
    FcConfig* fonts = nullptr;  // loaded on first use, kept for the process
    std::map<FaceKey, FT_Face> faces;  // null entries: nothing found
    std::map<std::tuple<FT_Face, int, uint32_t>, int16_t> advances;
};
TextState text;

const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F go through the table, so 0x85 takes entry 5; every other byte is its own code
// point.
uint32_t unicode_of(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

// Filled once by listed_families. The position in all fixes a family's font number, so reordering
// or adding to it later would change what stored numbers mean.
struct family_lists {
    bool listed = false;
    std::vector<std::string> all;  // every outline family once, sorted: the numbered ones
    std::vector<std::string> truetype, type1;
};
family_lists families;

const family_lists& listed_families();

// Numbers from font_family_base up index the sorted list: base + 3 is entry 3. A number past the
// end falls through to the switch and gets a built-in family, so a caller always has a name to
// look up.
std::string family_of(int16_t font) {
    if (font >= font_family_base) {
        const family_lists& f = listed_families();
        const size_t i = size_t(font - font_family_base);
        if (i < f.all.size()) return f.all[i];
    }
    switch (font) {
        case 2:
        case 20: return "DejaVu Serif";
        case 4:
        case 22: return "DejaVu Sans Mono";
        default: return "DejaVu Sans";
    }
}

// started is set before the attempt, so a failed initialisation is remembered and not tried again.
bool start() {
    if (text.started) return text.library != nullptr;
    text.started = true;
    if (FT_Init_FreeType(&text.library) != 0) text.library = nullptr;
    return text.library != nullptr;
}

// Unlike start, a failed load leaves fonts null and the next call tries again.
bool load_font_config() {
    if (!text.fonts) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();  // fontconfig keeps blocks of its configuration out of reach
#endif
        text.fonts = FcInitLoadConfigAndFonts();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    return text.fonts != nullptr;
}

// Orders names with the platform's string comparison, which takes length-prefixed strings, and not
// by byte value.
bool name_before(const std::string& a, const std::string& b) {
    Str255 pa, pb;
    std_to_pstring(a, pa);
    std_to_pstring(b, pb);
    return IUCompString(pa, pb) < 0;
}

// Asks fontconfig for family, format and outline flag of each font and sorts the names into
// TrueType and Type 1. The sets drop repeats, since a family can be listed with several values.
// listed is set first, so a failed configuration load leaves the lists empty from then on.
const family_lists& listed_families() {
    if (families.listed) return families;
    families.listed = true;
    if (!load_font_config()) return families;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // fontconfig keeps what its listing caches out of reach
#endif
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_OUTLINE, nullptr);
    FcFontSet* set = pat && os ? FcFontList(text.fonts, pat, os) : nullptr;
    std::set<std::string> tt, t1;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* format = nullptr;
        // A font that doesn't state the property keeps this false value and is left out.
        FcBool outline = FcFalse;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
        if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) continue;
        FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline);
        // The pattern owns the string, so it is copied before the font set is destroyed.
        const std::string name(reinterpret_cast<const char*>(family));
        // Menu items hold at most 255 bytes; names that long or empty are left out.
        if (!outline || name.empty() || name.size() > 200) continue;
        const std::string kind(reinterpret_cast<const char*>(format));
        // Fonts of other formats get no family number.
        if (kind == "TrueType") tt.insert(name);
        else if (kind == "Type 1") t1.insert(name);
    }
    if (set) FcFontSetDestroy(set);
    if (os) FcObjectSetDestroy(os);
    if (pat) FcPatternDestroy(pat);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    families.truetype.assign(tt.begin(), tt.end());
    families.type1.assign(t1.begin(), t1.end());
    // A family present in both formats appears once here and so has a single number.
    std::set<std::string> all(tt);
    all.insert(t1.begin(), t1.end());
    families.all.assign(all.begin(), all.end());
    // The names come out of the sets in byte order, and a stable sort keeps that order for names
    // the comparison treats as equal, so the numbering is repeatable.
    for (auto* v : {&families.truetype, &families.type1, &families.all}) std::stable_sort(v->begin(), v->end(), name_before);
    return families;
}

// Finds the font file that best fits the key, with the index of the face inside it. fontconfig
// picks the nearest font, so a family that isn't installed usually still gives a path; an empty
// path means that nothing could be found.
std::string match_file(const FaceKey& key, int* index) {
    std::string path;
    *index = 0;
    if (!load_font_config()) return path;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return path;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, key.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, key.italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
    // Both substitutions must come before the match: they add the configured aliases and the
    // default values that FcFontMatch compares with.
    FcConfigSubstitute(text.fonts, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* found = FcFontMatch(text.fonts, pat, &result);
    if (found) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        // On failure the index keeps the zero set above, the first face in the file.
        FcPatternGetInteger(found, FC_INDEX, 0, index);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    return path;
}

// Font 0 is always taken as bold, whatever the style says.
FaceKey key_for(int16_t font, Style face) {
    return FaceKey{family_of(font), font == 0 || (face & bold) != 0, (face & italic) != 0};
}

// Opens a face once per key and shares it afterwards. The pixel size belongs to the shared face,
// so it is whatever the last user set; callers must set their own before loading a glyph.
FT_Face face_for(int16_t font, Style style) {
    if (!start()) return nullptr;
    FaceKey key = key_for(font, style);
    auto it = text.faces.find(key);
    if (it != text.faces.end()) return it->second;
    int index = 0;
    std::string path = match_file(key, &index);
    FT_Face face = nullptr;
    if (path.empty() || FT_New_Face(text.library, path.c_str(), index, &face) != 0) face = nullptr;
    // A failure is stored as null as well, so a missing font costs one search and not one per
    // call.
    text.faces[key] = face;
    return face;
}

// The port's text settings as used for one call. A null face means that nothing can be drawn and
// all widths are zero.
struct Setup {
    FT_Face face = nullptr;
    int size = 12;
    Style style = 0;
    int16_t mode = srcOr;
};

// Works without a port too, using font 0 at 12 pixels. A size of zero or less also becomes 12, and
// larger sizes stop at 512. Call it before advance or font_info, which rely on the face being set
// to this size.
Setup setup() {
    Setup s;
    GrafPtr p = current_port();
    int16_t font = p ? p->txFont : 0;
    s.style = p ? p->txFace : 0;
    s.mode = p ? p->txMode : int16_t(srcOr);
    s.size = p && p->txSize > 0 ? std::min<int>(p->txSize, 512) : 12;
    s.face = face_for(font, s.style);
    if (s.face && FT_Set_Pixel_Sizes(s.face, 0, FT_UInt(s.size)) != 0) s.face = nullptr;
    return s;
}

// The cached value is the plain advance; condense and extend are applied after the lookup, so the
// key needs no style.
int16_t advance(const Setup& s, uint8_t c) {
    if (!s.face) return 0;
    uint32_t u = unicode_of(c);
    auto key = std::make_tuple(s.face, s.size, u);
    auto it = text.advances.find(key);
    int16_t adv = 0;
    if (it != text.advances.end()) {
        adv = it->second;
    } else {
        // The advance is in 64ths of a pixel and is rounded to the nearest: 437 gives (437 + 32)
        // >> 6 = 7. A character that fails to load is cached with zero.
        if (FT_Load_Char(s.face, u, FT_LOAD_DEFAULT) == 0)
            adv = int16_t(std::clamp<long>((s.face->glyph->advance.x + 32) >> 6, 0, 32767));
        text.advances[key] = adv;
    }
    if (s.style & condense) adv = int16_t(std::max(0, adv - 1));
    if (s.style & extend) adv = int16_t(adv + 1);
    return adv;
}

// Rounds ascent and descent up so that the glyphs fit: an ascender of 700 gives 763 >> 6 = 11, and
// a descender of -150 gives 213 >> 6 = 3. A height of 960 is 15 pixels, which leaves a leading of
// 1.
void font_info(const Setup& s, FontInfo* info) {
    *info = FontInfo{0, 0, 0, 0};
    if (!s.face) return;
    const FT_Size_Metrics& m = s.face->size->metrics;
    info->ascent = int16_t((m.ascender + 63) >> 6);
    info->descent = int16_t((-m.descender + 63) >> 6);
    info->widMax = int16_t((m.max_advance + 32) >> 6);
    info->leading = int16_t(std::max<long>(0, (m.height >> 6) - info->ascent - info->descent));
}

// Mixes the three 8-bit channels one at a time. Adding 127 rounds the division: coverage 128 of
// 255 over 0 gives 32767 / 255 = 128. The top byte of the result is zero.
inline uint32_t blend(uint32_t dst, uint32_t src, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t d = (dst >> shift) & 255, s = (src >> shift) & 255;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Puts one covered pixel (coverage 1..255) into the map.
void put_pixel(const MapView& m, int32_t h, int32_t v, uint32_t a, int16_t mode, uint32_t fg, uint32_t bg) {
    // There is no bounds check here; the caller must pass a pixel inside the map, as draw_bytes
    // does by testing its clipped area.
    uint8_t* row = m.row(v);
    int32_t col = h - m.bounds.left;
    if (m.depth == 32) {
        uint32_t d;
        std::memcpy(&d, row + size_t(col) * 4, 4);
        // Xor inverts the pixel from half coverage up and ignores the text colour, so drawing the
        // same glyph again restores it.
        if (mode == srcXor)
            d = a >= 128 ? d ^ 0xFFFFFF : d;
        else
            d = blend(d & 0xFFFFFF, mode == srcBic ? bg : fg, a);
        std::memcpy(row + size_t(col) * 4, &d, 4);
        return;
    }
    // Shallower maps can't hold blended colours, so coverage becomes a yes or no at one half.
    if (a < 128) return;
    uint32_t colour = mode == srcBic ? bg : fg;
    if (m.depth == 8) {
        row[col] = mode == srcXor ? uint8_t(row[col] ^ 0xFF) : uint8_t(pixel_of(m, colour));
    } else {
        // The leftmost pixel is the highest bit: column 10 is byte 1, mask 0x20.
        uint8_t bit = uint8_t(0x80 >> (col & 7));
        bool on = mode == srcXor ? !(row[col >> 3] & bit) : pixel_of(m, colour) != 0;
        row[col >> 3] = on ? uint8_t(row[col >> 3] | bit) : uint8_t(row[col >> 3] & ~bit);
    }
}

// Measures the whole run, moves the pen, then draws glyph by glyph inside the clipped text box.
void draw_bytes(const uint8_t* bytes, int n) {
    GrafPtr p = current_port();
    if (!p || n <= 0) return;
    Setup s = setup();
    int32_t width = 0;
    for (int i = 0; i < n; ++i) width += advance(s, bytes[i]);
    const Point start_at = p->pnLoc;
    // The pen moves before the checks below, so text advances it even when the port has no valid
    // pixels or is clipped away entirely.
    p->pnLoc.h = int16_t(std::clamp<int32_t>(start_at.h + width, -32768, 32767));
    MapView m = port_view(p);
    if (!s.face || !m.valid) return;
    FontInfo fi;
    font_info(s, &fi);
    pixman_region32_t area;
    pixman_region32_init(&area);
    if (!port_clip(p, &area)) {
        pixman_region32_fini(&area);
        return;
    }
    // Everything drawn stays within the text's box: the ascent and descent, and the advances
    // (what callers erase and invalidate around text).
    const int32_t top = start_at.v - fi.ascent, bottom = start_at.v + fi.descent;
    pixman_region32_intersect_rect(&area, &area, start_at.h, top, unsigned(std::max(width, 0)),
                                   unsigned(bottom - top));
    const uint32_t fg = rgb32_of(p->rgbFgColor), bg = rgb32_of(p->rgbBkColor);
    // The low three bits decide the mode, so 9 acts as 1.
    const int16_t mode = int16_t(s.mode & 7);
    // Copy mode is done in two steps: the box is filled with background, then the glyphs go over
    // it as in srcOr. Without the fill, old pixels would show between the letters.
    if (mode == srcCopy) {
        pixman_region32_t box;
        pixman_region32_init_rect(&box, start_at.h, top, unsigned(std::max(width, 0)), unsigned(bottom - top));
        pixman_region32_intersect(&box, &box, &area);
        Pattern solid = qd.white;  // all background
        fill_shape(p, &box, solid, patCopy);
        pixman_region32_fini(&box);
    }
    const int16_t pixel_mode = mode == srcCopy ? int16_t(srcOr) : mode;
    int32_t pen = start_at.h;
    for (int i = 0; i < n; ++i) {
        // These are the advances summed into width, so after the last glyph the drawing position
        // agrees with the port's pen before clamping.
        int16_t adv = advance(s, bytes[i]);
        if (FT_Load_Char(s.face, unicode_of(bytes[i]), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            // A face has one glyph slot, so the bitmap must be used before the next load replaces
            // it.
            const FT_GlyphSlot g = s.face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
                // bitmap_top counts upwards from the baseline while v grows downwards: baseline 20
                // with a top of 9 starts at row 11.
                int32_t gx = pen + g->bitmap_left, gy = start_at.v - g->bitmap_top;
                for (unsigned r = 0; r < bm.rows; ++r) {
                    // Rows are pitch bytes apart, which may be more than the bitmap's width.
                    const uint8_t* src = bm.buffer + int64_t(r) * bm.pitch;
                    int32_t y = gy + int32_t(r);
                    for (unsigned c = 0; c < bm.width; ++c) {
                        uint32_t a = src[c];
                        int32_t x = gx + int32_t(c);
                        if (a && pixman_region32_contains_point(&area, x, y, nullptr))
                            put_pixel(m, x, y, a, pixel_mode, fg, bg);
                    }
                }
            }
        }
        pen += adv;
    }
    if (s.style & underline) {
        pixman_region32_t line;
        // One row just below the baseline. It is clipped to the text box, so it shows only when
        // the descent is at least 2.
        pixman_region32_init_rect(&line, start_at.h, start_at.v + 1, unsigned(std::max(width, 0)), 1);
        pixman_region32_intersect(&line, &line, &area);
        int nb = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&line, &nb);
        for (int i = 0; i < nb; ++i)
            for (int32_t y = b[i].y1; y < b[i].y2; ++y)
                for (int32_t x = b[i].x1; x < b[i].x2; ++x) put_pixel(m, x, y, 255, pixel_mode, fg, bg);
        pixman_region32_fini(&line);
    }
    pixman_region32_fini(&area);
}

// Adds up the same advances as draw_bytes, so a measured width matches the pen movement up to
// clamping.
int16_t width_of(const uint8_t* bytes, int n) {
    if (n <= 0) return 0;
    Setup s = setup();
    int32_t w = 0;
    for (int i = 0; i < n; ++i) w += advance(s, bytes[i]);
    return int16_t(std::clamp<int32_t>(w, -32768, 32767));
}

}  // namespace

// The setters store the value unchecked; setup interprets it at the next drawing or measuring
// call, so no font is loaded here.
void TextFont(int16_t font) {
    if (GrafPtr p = current_port()) p->txFont = font;
}
void TextFace(Style face) {
    if (GrafPtr p = current_port()) p->txFace = face;
}
void TextMode(int16_t mode) {
    if (GrafPtr p = current_port()) p->txMode = mode;
}
void TextSize(int16_t size) {
    if (GrafPtr p = current_port()) p->txSize = size;
}

// Just the low byte of ch is used.
void DrawChar(int16_t ch) {
    uint8_t b = uint8_t(ch);
    draw_bytes(&b, 1);
}

// The first byte is the length, so the text starts at s + 1.
void DrawString(ConstStr255Param s) {
    if (s) draw_bytes(s + 1, s[0]);
}

// A negative firstByte is refused, as it would read before the buffer; a byteCount of zero or less
// draws nothing.
void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount) {
    if (textBuf && firstByte >= 0) draw_bytes(static_cast<const uint8_t*>(textBuf) + firstByte, byteCount);
}

int16_t CharWidth(int16_t ch) {
    uint8_t b = uint8_t(ch);
    return width_of(&b, 1);
}

int16_t StringWidth(ConstStr255Param s) { return s ? width_of(s + 1, s[0]) : 0; }

int16_t TextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount) {
    if (!textBuf || firstByte < 0) return 0;
    return width_of(static_cast<const uint8_t*>(textBuf) + firstByte, byteCount);
}

// When no face can be loaded, the result is all zeros.
void GetFontInfo(FontInfo* info) {
    if (!info) return;
    font_info(setup(), info);
}

// The buffer must have room for the terminator: a 10-byte path needs a path_size of at least 11.
// On failure path is left untouched.
bool font_file_for(int16_t font, Style face, char* path, size_t path_size) {
    int index = 0;
    std::string file = match_file(key_for(font, face), &index);
    if (file.empty() || !path || path_size <= file.size()) return false;
    std::memcpy(path, file.c_str(), file.size() + 1);
    return true;
}

namespace {

// What the FreeType callbacks share. open means that a contour was started and not yet closed;
// stopped records that the sink asked to end, which separates result 2 from a failure. The sink
// and matrix are borrowed for the length of the trace.
struct trace_state {
    const glyph_outline_sink* sink;
    const Fixed* m;
    bool open = false;
    bool stopped = false;
};

// 26.6 glyph units to 16.16, through the matrix.
void map26(const trace_state& t, const FT_Vector* v, Fixed* x, Fixed* y) {
    // One pixel is 64 units, and 64 << 10 is 65536, or 1.0 in 16.16. The 64-bit products leave
    // room for the matrix multiplication before the shift back.
    const int64_t gx = int64_t(v->x) << 10, gy = int64_t(v->y) << 10;
    *x = Fixed((gx * t.m[0] + gy * t.m[1]) >> 16);
    *y = Fixed((gx * t.m[2] + gy * t.m[3]) >> 16);
}

// FreeType reports no contour ends, so they are worked out: the next move_to closes the previous
// contour, and the tracer closes the last one. A nonzero answer from the sink stops the trace.
int close_contour(trace_state& t) {
    if (!t.open) return 0;
    t.open = false;
    if (t.sink->close && t.sink->close(t.sink->context)) {
        t.stopped = true;
        return 1;
    }
    return 0;
}

}  // namespace

// Feeds a glyph's outline to the sink's callbacks and returns 0 when done, 1 when the glyph can't
// be had or walked, and 2 when the sink's close callback stopped it. A glyph without contours
// gives 0 and no callbacks.
int16_t trace_glyph_outline(int16_t font, Style face_style, int16_t size, uint8_t ch, const Fixed matrix[4],
                            const glyph_outline_sink& sink) {
    FT_Face face = face_for(font, face_style);
    if (!face) return 1;
    const int px = size > 0 ? std::min<int>(size, 512) : 12;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return 1;
    // The outline stays in the face's slot while it is walked, so a sink callback that loads
    // another glyph of the same face would overwrite it.
    if (FT_Load_Char(face, unicode_of(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 1;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return 1;
    struct ctx {
        trace_state t;
        // The current point in glyph units before the matrix, needed to convert quadratic curves.
        FT_Vector last{};
    } c{trace_state{&sink, matrix}, {}};
    // Zeroed so that FreeType's own shift and delta are 0 and the points arrive unscaled.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) -> int {
        ctx& k = *static_cast<ctx*>(u);
        if (close_contour(k.t)) return 1;
        Fixed x, y;
        map26(k.t, to, &x, &y);
        if (k.t.sink->move) k.t.sink->move(k.t.sink->context, x, y);
        k.t.open = true;
        k.last = *to;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) -> int {
        ctx& k = *static_cast<ctx*>(u);
        Fixed x, y;
        map26(k.t, to, &x, &y);
        if (k.t.sink->line) k.t.sink->line(k.t.sink->context, x, y);
        k.last = *to;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* u) -> int {
        ctx& k = *static_cast<ctx*>(u);
        // The quadratic as a cubic: controls two thirds of the way to the quadratic's control.
        FT_Vector c1{k.last.x + (control->x - k.last.x) * 2 / 3, k.last.y + (control->y - k.last.y) * 2 / 3};
        // From (0, 0) through control (30, 60) to (60, 0), c1 is (20, 40) and c2 is (40, 40).
        FT_Vector c2{to->x + (control->x - to->x) * 2 / 3, to->y + (control->y - to->y) * 2 / 3};
        Fixed x1, y1, x2, y2, x, y;
        map26(k.t, &c1, &x1, &y1);
        map26(k.t, &c2, &x2, &y2);
        map26(k.t, to, &x, &y);
        if (k.t.sink->curve) k.t.sink->curve(k.t.sink->context, x1, y1, x2, y2, x, y);
        k.last = *to;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) -> int {
        ctx& k = *static_cast<ctx*>(u);
        Fixed x1, y1, x2, y2, x, y;
        map26(k.t, a, &x1, &y1);
        map26(k.t, b, &x2, &y2);
        map26(k.t, to, &x, &y);
        if (k.t.sink->curve) k.t.sink->curve(k.t.sink->context, x1, y1, x2, y2, x, y);
        k.last = *to;
        return 0;
    };
    // Decomposing also fails when a callback returns nonzero, so the flag tells a stop by the sink
    // from a real error.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &c) != 0) return c.t.stopped ? 2 : 1;
    if (close_contour(c.t)) return 2;
    return 0;
}

// The unhinted advance with its fraction, unlike the whole-pixel advance used for drawing. Zero
// means that the glyph could not be loaded.
Fixed glyph_advance(int16_t font, Style face_style, int16_t size, uint8_t ch) {
    FT_Face face = face_for(font, face_style);
    if (!face) return 0;
    const int px = size > 0 ? std::min<int>(size, 512) : 12;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return 0;
    if (FT_Load_Char(face, unicode_of(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
    return Fixed(face->glyph->linearHoriAdvance);  // already 16.16
}

namespace {

const std::vector<std::string>* family_list(ResType kind) {
    const family_lists& f = listed_families();
    if (kind == font_list_truetype) return &f.truetype;
    if (kind == font_list_type1) return &f.type1;
    return nullptr;
}

// The inverse of the list lookup in family_of. Names must match byte for byte, the limit keeps the
// sum within 16 bits, and 0 means not found.
int16_t family_number(const std::string& name) {
    const family_lists& f = listed_families();
    for (size_t i = 0; i < f.all.size() && i < size_t(32767 - font_family_base); ++i)
        if (f.all[i] == name) return int16_t(font_family_base + int(i));
    return 0;
}

// Writes in the machine's own byte order, as does put16.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    uint8_t b[2];
    std::memcpy(b, &v, 2);
    out.insert(out.end(), b, b + 2);
}

struct fixed_point {
    Fixed x, y;
    bool operator==(const fixed_point& o) const { return x == o.x && y == o.y; }
};

// One contour of a quadratic outline as a polygon header and its line and B-spline records.
bool native_contour(const FT_Outline& o, int first, int last, const Fixed m[4], std::vector<uint8_t>& out) {
    // Both ends are inclusive point indices. An empty contour writes nothing and counts as
    // success.
    const int n = last - first + 1;
    if (n <= 0) return true;
    auto point = [&](int i) {
        const FT_Vector& v = o.points[first + i];
        const int64_t gx = int64_t(v.x) << 10, gy = int64_t(v.y) << 10;
        return fixed_point{Fixed((gx * m[0] + gy * m[1]) >> 16), Fixed((gx * m[2] + gy * m[3]) >> 16)};
    };
    auto on = [&](int i) { return FT_CURVE_TAG(o.tags[first + i]) == FT_CURVE_TAG_ON; };
    // Cubic outlines can't be expressed in these records; they are refused before any byte of the
    // contour is written.
    for (int i = 0; i < n; ++i)
        if (FT_CURVE_TAG(o.tags[first + i]) == FT_CURVE_TAG_CUBIC) return false;
    // The walk starts on an on-curve point; a contour of controls alone starts between two.
    int s = -1;
    for (int i = 0; i < n && s < 0; ++i)
        if (on(i)) s = i;
    fixed_point start;
    // The points after the start, in order, each with its on-curve flag; the start is added again
    // at the end to close the contour.
    std::vector<std::pair<fixed_point, bool>> seq;
    if (s >= 0) {
        start = point(s);
        for (int k = 1; k < n; ++k) seq.push_back({point((s + k) % n), on((s + k) % n)});
    } else {
        // With controls alone, the curve passes midway between neighbouring controls, here the
        // last and the first. Halving each before adding keeps the sum from overflowing.
        const fixed_point a = point(n - 1), b = point(0);
        start = fixed_point{a.x / 2 + b.x / 2, a.y / 2 + b.y / 2};
        for (int k = 0; k < n; ++k) seq.push_back({point(k), false});
    }
    seq.push_back({start, true});
    struct record {
        uint16_t type;
        std::vector<fixed_point> points;
    };
    std::vector<record> records;
    // Type 0 means that no record has been begun.
    record current{0, {}};
    auto flush = [&] {
        if (!current.points.empty()) records.push_back(current);
        current = record{0, {}};
    };
    // A run of controls and the on-curve point after it form one spline record; other on-curve
    // points gather in a line record. With start S, controls A and B, then on-curve C and D, the
    // result is a spline of A, B, C and a line of D, S.
    for (const auto& [q, is_on] : seq) {
        if (!is_on) {
            if (current.type == glyph_prim_line) flush();
            current.type = glyph_prim_qspline;
            current.points.push_back(q);
        } else if (current.type == glyph_prim_qspline) {
            current.points.push_back(q);
            flush();
        } else {
            current.type = glyph_prim_line;
            current.points.push_back(q);
        }
    }
    flush();
    // A closing straight piece is left to the reader, which draws back to the start.
    if (!records.empty() && records.back().type == glyph_prim_line && records.back().points.back() == start) {
        records.back().points.pop_back();
        if (records.back().points.empty()) records.pop_back();
    }
    // The size leads the header, so it is summed before writing: 16 bytes of header, then 4 per
    // record and 8 per point. A spline of three points and a line of one make 16 + 28 + 12 = 56.
    uint32_t bytes = 16;
    for (const record& r : records) bytes += 4 + 8 * uint32_t(r.points.size());
    put32(out, bytes);
    put32(out, glyph_polygon_type);
    put32(out, uint32_t(start.x));
    put32(out, uint32_t(start.y));
    for (const record& r : records) {
        put16(out, r.type);
        put16(out, uint16_t(r.points.size()));
        for (const fixed_point& q : r.points) {
            put32(out, uint32_t(q.x));
            put32(out, uint32_t(q.y));
        }
    }
    return true;
}

}  // namespace

// Unknown kinds count as zero families. Together with get_font_family it walks a list, with
// indexes from 1 up to this count.
int16_t count_font_families(ResType kind) {
    const std::vector<std::string>* list = family_list(kind);
    return list ? int16_t(std::min<size_t>(list->size(), 32767)) : 0;
}

bool get_font_family(ResType kind, int16_t index, Str255 name) {
    const std::vector<std::string>* list = family_list(kind);
    if (!name) return false;
    // The name is emptied first, so a failed call leaves an empty string and not old text.
    name[0] = 0;
    if (!list || index < 1 || size_t(index) > list->size()) return false;
    std_to_pstring((*list)[size_t(index - 1)], name);
    return true;
}

// A null or unlisted name gives 0.
void GetFNum(ConstStr255Param name, int16_t* number) {
    if (!number) return;
    *number = name ? family_number(pstring_to_std(name)) : 0;
}

// A number past the end of the family list gives an empty name here, whereas family_of falls back
// to a built-in family for drawing.
void GetFontName(int16_t number, Str255 name) {
    if (!name) return;
    name[0] = 0;
    if (number >= font_family_base) {
        const family_lists& f = listed_families();
        const size_t i = size_t(number - font_family_base);
        if (i < f.all.size()) std_to_pstring(f.all[i], name);
        return;
    }
    std_to_pstring(family_of(number), name);
}

// Returns the outline's size in bytes, or -1 on failure. Without a buffer it reports the size
// needed, so callers can ask first and then fetch. The matrix applies to the outline points; the
// metrics come from the outline before it.
int32_t GetGlyphOutline(int16_t font, Style face_style, int16_t size, uint16_t ch, uint16_t format,
                        glyph_metrics* metrics, uint32_t buffer_size, void* buffer, const Fixed matrix[4]) {
    if (format != glyph_format_native || !matrix) return -1;
    FT_Face face = face_for(font, face_style);
    if (!face) return -1;
    const int px = size > 0 ? std::min<int>(size, 512) : 12;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return -1;
    // Codes below 256 are translated like text bytes; larger ones are taken as Unicode directly.
    const uint32_t code = ch < 256 ? unicode_of(uint8_t(ch)) : ch;
    if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return -1;
    const FT_GlyphSlot g = face->glyph;
    if (g->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
    const FT_Outline& o = g->outline;
    std::vector<uint8_t> out;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        // FreeType stores the index of each contour's last point, so a contour begins right after
        // the previous one ends. The indices are checked before they are used to read points.
        const int last = o.contours[c];
        if (last < first || last >= o.n_points) return -1;
        if (!native_contour(o, first, last, matrix, out)) return -1;
        first = last + 1;
    }
    if (metrics) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&o, &box);
        *metrics = glyph_metrics{};
        if (o.n_points > 0) {
            // The box is rounded up to whole pixels and is at least 1: from 30 to 400 units gives
            // (370 + 63) >> 6 = 6.
            metrics->black_box_x = uint16_t(std::clamp<long>((box.xMax - box.xMin + 63) >> 6, 1, 65535));
            metrics->black_box_y = uint16_t(std::clamp<long>((box.yMax - box.yMin + 63) >> 6, 1, 65535));
            metrics->origin_x = int32_t(box.xMin >> 6);
            metrics->origin_y = int32_t((box.yMax + 63) >> 6);
        } else {
            // A glyph without points, such as a space, still reports a box of 1 by 1.
            metrics->black_box_x = metrics->black_box_y = 1;
        }
        // Rounds the 16.16 advance to the nearest pixel, so 7.5 becomes 8.
        metrics->cell_inc_x = int16_t(std::clamp<long>((g->linearHoriAdvance + 0x8000) >> 16, -32768, 32767));
        metrics->cell_inc_y = 0;
    }
    if (out.size() > 0x7FFFFFFF) return -1;
    if (!buffer || buffer_size == 0) return int32_t(out.size());
    // A buffer that is too small gets no partial data.
    if (buffer_size < out.size()) return -1;
    if (!out.empty()) std::memcpy(buffer, out.data(), out.size());
    return int32_t(out.size());
}

// Both libraries are started on demand, so asking may load the font configuration.
bool outline_font_service_present() { return start() && load_font_config(); }

// Answers 1 when an installed Type 1 font of this family has the wanted weight class and slant,
// else 0. It lists fonts and does not match them, so a substitute from another family can't count.
int16_t outline_font_style_available(ConstStr255Param name, int16_t weight, int16_t italic_flag) {
    if (!name || !outline_font_service_present()) return 0;
    const std::string family = pstring_to_std(name);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
    // Turns leak checking back on at every return, keeping the disable and enable calls balanced.
    struct relisten {
        ~relisten() { __lsan_enable(); }
    } leak_check_back;
#endif
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
    if (!pat || !os) {
        if (pat) FcPatternDestroy(pat);
        if (os) FcObjectSetDestroy(os);
        return 0;
    }
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
    FcFontSet* set = FcFontList(text.fonts, pat, os);
    int16_t found = 0;
    // Weights are reduced to two classes: 600 and up asks for bold, and a font counts as bold from
    // demibold up.
    const int want_weight = weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        int w = 0, slant = 0;
        if (FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &w) != FcResultMatch) continue;
        // A font that gives no slant keeps 0 and counts as upright; any slant other than roman
        // counts as italic.
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        const bool slanted = slant != FC_SLANT_ROMAN;
        if ((w >= FC_WEIGHT_DEMIBOLD) == (want_weight == FC_WEIGHT_BOLD) && slanted == (italic_flag != 0)) found = 1;
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
}
