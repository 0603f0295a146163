/*
 * Keeps one record of the cursor being shown and hands it to an observer whenever a call sets,
 * hides or shows the cursor. Cursor resources are decoded from big-endian bytes into handles of
 * their own, which the set calls then copy into the record, so a handle can be disposed of once
 * its cursor is set. Black-and-white and colour resources share the same 68-byte reader, and a
 * colour cursor without a pixel map falls back to that form.
 */
#include "platform/cursors/cursors.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"

const Cursor kArrowCursor = {
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
     0x0600, 0x0300, 0x0300, 0x0000},
    {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00, 0xEF00,
     0xCF00, 0x8780, 0x0780, 0x0380},
    {1, 1},
};

namespace {

struct CursorState {
    cursors::Shown shown;
    int hide_level = 0;
    std::function<void(const cursors::Shown&)> observer;
};

// Built on first use with the arrow already in place, so current() has a cursor to give before any
// call has set one.
CursorState& st() {
    static CursorState s = [] {
        CursorState c;
        c.shown.bw = kArrowCursor;
        c.shown.source = &kArrowCursor;
        return c;
    }();
    return s;
}

void notify() {
    auto& s = st();
    // Visibility is derived from the level here, so code that changes hide_level must call this
    // afterwards or the observer keeps the old answer.
    s.shown.visible = s.hide_level >= 0;
    if (s.observer) s.observer(s.shown);
}

// Reads 32 bytes of data, 32 of mask and 4 of hot spot, vertical first, and asks about failure
// once at the end.
bool read_bw(be::Reader& r, Cursor* c) {
    for (auto& row : c->data) row = r.u16();
    for (auto& row : c->mask) row = r.u16();
    c->hotSpot.v = r.i16();
    c->hotSpot.h = r.i16();
    return !r.failed();
}

}  // namespace

CursHandle GetCursor(int16_t cursorID) {
    Handle res = GetResource(four_cc("CURS"), cursorID);
    if (!res || !*res) return nullptr;
    be::Reader r(*res, size_t(GetHandleSize(res)));
    // Decoded into a local first, so a short resource returns null with no handle to free.
    Cursor c;
    if (!read_bw(r, &c)) return nullptr;
    auto h = reinterpret_cast<CursHandle>(NewHandle(Size(sizeof(Cursor))));
    if (!h) return nullptr;
    **h = c;
    return h;
}

CCrsrHandle GetCCursor(int16_t crsrID) {
    Handle res = GetResource(four_cc("crsr"), crsrID);
    if (!res || !*res) return nullptr;
    CCrsr c;
    if (!cursors::decode_crsr(reinterpret_cast<const uint8_t*>(*res), size_t(GetHandleSize(res)), &c))
        return nullptr;
    auto h = reinterpret_cast<CCrsrHandle>(NewHandle(Size(sizeof(CCrsr))));
    if (!h) return nullptr;
    **h = c;
    return h;
}

void DisposeCCursor(CCrsrHandle cursor) { DisposeHandle(reinterpret_cast<Handle>(cursor)); }

void SetCursor(const Cursor* cursor) {
    if (!cursor) return;
    auto& s = st();
    s.shown.bw = *cursor;
    s.shown.colour = false;
    // Just the address is kept, as an identity to compare. show_cursor_resource disposes of its
    // record straight after this call, so the image itself has to be copied.
    s.shown.source = cursor;
    notify();
}

void SetCCursor(CCrsrHandle cursor) {
    if (!cursor || !*cursor) return;
    auto& s = st();
    s.shown.bw = (**cursor).bw;
    std::memcpy(s.shown.pixels, (**cursor).pixels, sizeof(s.shown.pixels));
    s.shown.colour = (**cursor).has_colour;
    s.shown.source = *cursor;
    notify();
}

void InitCursor() {
    st().hide_level = 0;
    SetCursor(&kArrowCursor);
}

void HideCursor() {
    --st().hide_level;
    notify();
}

void ShowCursor() {
    // The level stops at 0, so surplus calls do not build up: two hides need two shows, and a
    // third show changes nothing.
    if (st().hide_level < 0) ++st().hide_level;
    notify();
}

void ObscureCursor() {}

namespace cursors {

const Shown& current() { return st().shown; }
void set_observer(std::function<void(const Shown&)> observer) { st().observer = std::move(observer); }

// 'crsr': type, offsets of its pixel map and pixel data, six reserved fields, the
// black-and-white cursor, then (at the given offsets) the map, its colour table and pixels.
bool decode_crsr(const uint8_t* data, size_t size, CCrsr* out) {
    be::Reader r(data, size);
    r.u16();                    // crsrType
    uint32_t map_at = r.u32();  // crsrMap
    uint32_t data_at = r.u32(); // crsrData
    r.skip(4 + 2 + 4);          // expanded data, its depth, its handle
    if (!read_bw(r, &out->bw)) return false;
    out->has_colour = false;
    for (int i = 0; i < 256; ++i) {
        int row = i / 16, col = i % 16;
        // Column 0 is the top bit: a row of 0x4000 has ink in column 1 alone. The mask is not
        // applied, so pixels outside it come out white.
        bool ink = out->bw.data[row] & (0x8000 >> col);
        out->pixels[i] = ink ? 0x000000 : 0xFFFFFF;
    }
    if (map_at == 0 || map_at >= size) return true;  // no colour part: the black-and-white one
    be::Reader m(data, size);
    if (!m.seek(map_at)) return false;
    m.skip(4);
    // The top two bits are dropped, leaving a row length of at most 16383 bytes.
    uint16_t row_bytes = m.u16() & 0x3FFF;
    int16_t top = m.i16(), left = m.i16(), bottom = m.i16(), right = m.i16();
    m.skip(2 + 2 + 4 + 4 + 4 + 2);
    int16_t depth = m.i16();
    m.skip(2 + 2 + 4);
    uint32_t table_at = m.u32();
    if (m.failed()) return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
    // A row must hold 16 pixels: at depth 4 that is at least 8 bytes.
    if (bottom - top != 16 || right - left != 16 || row_bytes < 16 * depth / 8) return false;
    // data_at is compared with size before the subtraction, which is unsigned and would otherwise
    // wrap.
    if (data_at == 0 || data_at > size || size - data_at < size_t(row_bytes) * 16) return false;
    be::Reader t(data, size);
    if (table_at == 0 || !t.seek(table_at)) return false;
    t.skip(4 + 2);
    // The table stores its count less one. Adding in 32 bits turns 65535 into 65536, which is then
    // refused, instead of wrapping to 0.
    int32_t entries = int32_t(t.u16()) + 1;
    if (t.failed() || entries > 256 || t.remaining() < size_t(entries) * 8) return false;
    uint32_t colours[256];
    // Pixel values that no table entry names stay black.
    for (auto& c : colours) c = 0;
    for (int32_t i = 0; i < entries; ++i) {
        uint16_t value = t.u16();
        uint16_t red = t.u16(), green = t.u16(), blue = t.u16();
        // An entry's value is its index (out-of-range values fall back to the position).
        uint16_t index = value < 256 ? value : uint16_t(i);
        // Keeps the high byte of each 16-bit component: red 0xFFFF, green 0x8000, blue 0 gives
        // 0xFF8000.
        colours[index] = (uint32_t(red >> 8) << 16) | (uint32_t(green >> 8) << 8) | (blue >> 8);
    }
    for (int row = 0; row < 16; ++row) {
        const uint8_t* line = data + data_at + size_t(row) * row_bytes;
        for (int col = 0; col < 16; ++col) {
            int bit = col * depth;
            // At depth 4, column 3 starts at bit 12: byte 1, shifted by 8 - 4 - 4 = 0 and masked
            // with 15, which is the low half of the byte.
            int value = (line[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
            out->pixels[row * 16 + col] = colours[value];
        }
    }
    out->has_colour = true;
    return true;
}

// Puts the starting state back without a notification, and drops the observer.
void reset() {
    auto& s = st();
    s.shown = Shown{};
    s.shown.bw = kArrowCursor;
    s.shown.source = &kArrowCursor;
    s.hide_level = 0;
    s.observer = nullptr;
}

}  // namespace cursors

bool show_cursor_resource(int16_t cursorID) {
    CursHandle c = GetCursor(cursorID);
    if (!c) return false;
    SetCursor(*c);  // copied: the handle can go
    DisposeHandle(reinterpret_cast<Handle>(c));
    return true;
}

void show_watch_cursor() { show_cursor_resource(watchCursor); }
