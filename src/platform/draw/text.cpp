#include "platform/draw/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/draw/colour_tables.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"

namespace {

struct FaceKey {
    std::string family;
    bool bold;
    bool italic;
    bool operator<(const FaceKey& o) const {
        return std::tie(family, bold, italic) < std::tie(o.family, o.bold, o.italic);
    }
};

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

uint32_t unicode_of(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

const char* family_of(int16_t font) {
    switch (font) {
        case 2:
        case 20: return "DejaVu Serif";
        case 4:
        case 22: return "DejaVu Sans Mono";
        default: return "DejaVu Sans";
    }
}

bool start() {
    if (text.started) return text.library != nullptr;
    text.started = true;
    if (FT_Init_FreeType(&text.library) != 0) text.library = nullptr;
    return text.library != nullptr;
}

std::string match_file(const FaceKey& key, int* index) {
    std::string path;
    *index = 0;
    if (!text.fonts) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();  // fontconfig keeps blocks of its configuration out of reach
#endif
        text.fonts = FcInitLoadConfigAndFonts();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    if (!text.fonts) return path;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return path;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, key.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, key.italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(text.fonts, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* found = FcFontMatch(text.fonts, pat, &result);
    if (found) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, index);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    return path;
}

FaceKey key_for(int16_t font, Style face) {
    return FaceKey{family_of(font), font == 0 || (face & bold) != 0, (face & italic) != 0};
}

FT_Face face_for(int16_t font, Style style) {
    if (!start()) return nullptr;
    FaceKey key = key_for(font, style);
    auto it = text.faces.find(key);
    if (it != text.faces.end()) return it->second;
    int index = 0;
    std::string path = match_file(key, &index);
    FT_Face face = nullptr;
    if (path.empty() || FT_New_Face(text.library, path.c_str(), index, &face) != 0) face = nullptr;
    text.faces[key] = face;
    return face;
}

struct Setup {
    FT_Face face = nullptr;
    int size = 12;
    Style style = 0;
    int16_t mode = srcOr;
};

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

int16_t advance(const Setup& s, uint8_t c) {
    if (!s.face) return 0;
    uint32_t u = unicode_of(c);
    auto key = std::make_tuple(s.face, s.size, u);
    auto it = text.advances.find(key);
    int16_t adv = 0;
    if (it != text.advances.end()) {
        adv = it->second;
    } else {
        if (FT_Load_Char(s.face, u, FT_LOAD_DEFAULT) == 0)
            adv = int16_t(std::clamp<long>((s.face->glyph->advance.x + 32) >> 6, 0, 32767));
        text.advances[key] = adv;
    }
    if (s.style & condense) adv = int16_t(std::max(0, adv - 1));
    if (s.style & extend) adv = int16_t(adv + 1);
    return adv;
}

void font_info(const Setup& s, FontInfo* info) {
    *info = FontInfo{0, 0, 0, 0};
    if (!s.face) return;
    const FT_Size_Metrics& m = s.face->size->metrics;
    info->ascent = int16_t((m.ascender + 63) >> 6);
    info->descent = int16_t((-m.descender + 63) >> 6);
    info->widMax = int16_t((m.max_advance + 32) >> 6);
    info->leading = int16_t(std::max<long>(0, (m.height >> 6) - info->ascent - info->descent));
}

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
    uint8_t* row = m.row(v);
    int32_t col = h - m.bounds.left;
    if (m.depth == 32) {
        uint32_t d;
        std::memcpy(&d, row + size_t(col) * 4, 4);
        if (mode == srcXor)
            d = a >= 128 ? d ^ 0xFFFFFF : d;
        else
            d = blend(d & 0xFFFFFF, mode == srcBic ? bg : fg, a);
        std::memcpy(row + size_t(col) * 4, &d, 4);
        return;
    }
    if (a < 128) return;
    uint32_t colour = mode == srcBic ? bg : fg;
    if (m.depth == 8) {
        row[col] = mode == srcXor ? uint8_t(row[col] ^ 0xFF) : uint8_t(pixel_of(m, colour));
    } else {
        uint8_t bit = uint8_t(0x80 >> (col & 7));
        bool on = mode == srcXor ? !(row[col >> 3] & bit) : pixel_of(m, colour) != 0;
        row[col >> 3] = on ? uint8_t(row[col >> 3] | bit) : uint8_t(row[col >> 3] & ~bit);
    }
}

void draw_bytes(const uint8_t* bytes, int n) {
    GrafPtr p = current_port();
    if (!p || n <= 0) return;
    Setup s = setup();
    int32_t width = 0;
    for (int i = 0; i < n; ++i) width += advance(s, bytes[i]);
    const Point start_at = p->pnLoc;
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
    const int16_t mode = int16_t(s.mode & 7);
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
        int16_t adv = advance(s, bytes[i]);
        if (FT_Load_Char(s.face, unicode_of(bytes[i]), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            const FT_GlyphSlot g = s.face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
                int32_t gx = pen + g->bitmap_left, gy = start_at.v - g->bitmap_top;
                for (unsigned r = 0; r < bm.rows; ++r) {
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

int16_t width_of(const uint8_t* bytes, int n) {
    if (n <= 0) return 0;
    Setup s = setup();
    int32_t w = 0;
    for (int i = 0; i < n; ++i) w += advance(s, bytes[i]);
    return int16_t(std::clamp<int32_t>(w, -32768, 32767));
}

}  // namespace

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

void DrawChar(int16_t ch) {
    uint8_t b = uint8_t(ch);
    draw_bytes(&b, 1);
}

void DrawString(ConstStr255Param s) {
    if (s) draw_bytes(s + 1, s[0]);
}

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

void GetFontInfo(FontInfo* info) {
    if (!info) return;
    font_info(setup(), info);
}

bool font_file_for(int16_t font, Style face, char* path, size_t path_size) {
    int index = 0;
    std::string file = match_file(key_for(font, face), &index);
    if (file.empty() || !path || path_size <= file.size()) return false;
    std::memcpy(path, file.c_str(), file.size() + 1);
    return true;
}

namespace {

struct trace_state {
    const glyph_outline_sink* sink;
    const Fixed* m;
    bool open = false;
    bool stopped = false;
};

// 26.6 glyph units to 16.16, through the matrix.
void map26(const trace_state& t, const FT_Vector* v, Fixed* x, Fixed* y) {
    const int64_t gx = int64_t(v->x) << 10, gy = int64_t(v->y) << 10;
    *x = Fixed((gx * t.m[0] + gy * t.m[1]) >> 16);
    *y = Fixed((gx * t.m[2] + gy * t.m[3]) >> 16);
}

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

int16_t trace_glyph_outline(int16_t font, Style face_style, int16_t size, uint8_t ch, const Fixed matrix[4],
                            const glyph_outline_sink& sink) {
    FT_Face face = face_for(font, face_style);
    if (!face) return 1;
    const int px = size > 0 ? std::min<int>(size, 512) : 12;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return 1;
    if (FT_Load_Char(face, unicode_of(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 1;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return 1;
    struct ctx {
        trace_state t;
        FT_Vector last{};
    } c{trace_state{&sink, matrix}, {}};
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
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &c) != 0) return c.t.stopped ? 2 : 1;
    if (close_contour(c.t)) return 2;
    return 0;
}

Fixed glyph_advance(int16_t font, Style face_style, int16_t size, uint8_t ch) {
    FT_Face face = face_for(font, face_style);
    if (!face) return 0;
    const int px = size > 0 ? std::min<int>(size, 512) : 12;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return 0;
    if (FT_Load_Char(face, unicode_of(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
    return Fixed(face->glyph->linearHoriAdvance);  // already 16.16
}
