/*
 * Builds a version 2 picture in a byte buffer while drawing goes on, then copies it into a handle.
 * OpenPicture writes the header and the first clip, the record functions append opcodes, and
 * ClosePicture adds the end opcode and fills the handle, whose contents are not set before that.
 * They share the one global rec, so a single recording exists at a time, and opcodes are added
 * only while the port it was opened on is current. Once rec.failed is set, nothing more is
 * recorded and ClosePicture reports memFullErr.
 */
#include "platform/draw/pict_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"

namespace {

struct RecordState {
    bool open = false;
    GrafPtr port = nullptr;
    PicHandle pic = nullptr;
    std::vector<uint8_t> bytes;
    bool failed = false;
    RGBColor fg{}, bg{};
    bool colours_known = false;
};
RecordState rec;

void rect(be::Appender& a, const Rect& r) {
    a.i16(r.top);
    a.i16(r.left);
    a.i16(r.bottom);
    a.i16(r.right);
}

// The buffer starts at the picture's first byte, so an odd length means the next opcode would fall
// on an odd offset.
void pad() {
    if (rec.bytes.size() & 1) rec.bytes.push_back(0);
}

bool active() { return rec.open && !rec.failed && current_port() == rec.port; }

// A region as stored: size, box, then the rows where it changes with the columns where it
// changes. False when it would not fit the 16-bit size.
bool put_region(be::Appender& a, pixman_region32_t* r) {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(r, &n);
    const pixman_box32_t* e = pixman_region32_extents(r);
    auto c16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); };
    Rect box = n ? Rect{c16(e->y1), c16(e->x1), c16(e->y2), c16(e->x2)} : Rect{0, 0, 0, 0};
    // One box or none needs no rows: the 10-byte form is enough, with an empty region stored as an
    // all-zero rectangle.
    if (n <= 1) {
        a.u16(10);
        rect(a, box);
        return true;
    }
    std::vector<int16_t> words;
    std::vector<int32_t> prev, cur, flips;
    int32_t prev_bottom = INT32_MIN;
    // Writes a row listing only the columns that differ from the row above, or nothing when none
    // do. A box 0 to 10 over rows 0 to 5 and one 0 to 20 over rows 5 to 10 give row 0 with 0 10,
    // row 5 with 10 20 and row 10 with 0 20. The set difference needs sorted lists, which pixman's
    // left-to-right order within a band provides.
    auto emit = [&](int32_t v, const std::vector<int32_t>& next) {
        flips.clear();
        std::set_symmetric_difference(prev.begin(), prev.end(), next.begin(), next.end(), std::back_inserter(flips));
        if (flips.empty()) return;
        words.push_back(c16(v));
        for (int32_t x : flips) words.push_back(c16(x));
        words.push_back(0x7FFF);
        prev = next;
    };
    for (int i = 0; i < n;) {
        int32_t y1 = b[i].y1, y2 = b[i].y2;
        cur.clear();
        for (; i < n && b[i].y1 == y1; ++i) {
            cur.push_back(b[i].x1);
            cur.push_back(b[i].x2);
        }
        // A gap between bands needs a row of its own that closes the open columns, or the band
        // above would run on down to the next one.
        if (prev_bottom != INT32_MIN && prev_bottom < y1) emit(prev_bottom, {});
        emit(y1, cur);
        prev_bottom = y2;
    }
    emit(prev_bottom, {});
    words.push_back(0x7FFF);
    size_t size = 10 + words.size() * 2;
    if (size > 0x7FFE) return false;
    a.u16(uint16_t(size));
    rect(a, box);
    for (int16_t w : words) a.i16(w);
    return true;
}

// Colours are written only when they differ from the last ones recorded. The first call writes
// both, so playback of what follows does not depend on the colours of the port it draws in.
void put_colours() {
    GrafPtr p = rec.port;
    be::Appender a(rec.bytes);
    auto same = [](const RGBColor& x, const RGBColor& y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue;
    };
    if (!rec.colours_known || !same(rec.fg, p->rgbFgColor)) {
        a.u16(0x001A);
        a.u16(p->rgbFgColor.red);
        a.u16(p->rgbFgColor.green);
        a.u16(p->rgbFgColor.blue);
    }
    if (!rec.colours_known || !same(rec.bg, p->rgbBkColor)) {
        a.u16(0x001B);
        a.u16(p->rgbBkColor.red);
        a.u16(p->rgbBkColor.green);
        a.u16(p->rgbBkColor.blue);
    }
    rec.fg = p->rgbFgColor;
    rec.bg = p->rgbBkColor;
    rec.colours_known = true;
}

}  // namespace

bool picture_recording() { return active(); }

void reset_picture_recording() {
    if (rec.open) {
        // Marking the recording failed first makes ClosePicture drop the recorded opcodes; the
        // handle itself is not disposed of.
        rec.failed = true;
        ClosePicture();
    }
    rec = RecordState{};
}

PicHandle OpenPicture(const Rect* picFrame) {
    GrafPtr p = current_port();
    if (!p || !picFrame) return nullptr;
    // Allocated before the old recording is touched, so a shortage leaves that one running.
    Handle h = NewHandle(10);
    if (!h) {
        set_qd_error(memFullErr);
        return nullptr;
    }
    if (rec.open && rec.pic) DisposeHandle(rec.pic);
    rec = RecordState{};
    rec.open = true;
    rec.port = p;
    rec.pic = h;
    be::Appender a(rec.bytes);
    a.u16(0);
    rect(a, *picFrame);
    a.u16(0x0011);
    a.u16(0x02FF);
    a.u16(0x0C00);
    a.i16(-1);
    a.i16(-1);
    // With the two words before and the long after, these make the 24 bytes of the 0x0C00 header.
    // Its first word is -1, not -2, so the player keeps the picture's own frame.
    for (int16_t v : {picFrame->left, picFrame->top, picFrame->right, picFrame->bottom}) {
        a.i16(v);
        a.u16(0);  // 16.16 bounds
    }
    a.u32(0);
    a.u16(0x001E);  // default highlight
    record_clip();
    return h;
}

void ClosePicture() {
    if (!rec.open) return;
    PicHandle pic = rec.pic;
    bool failed = rec.failed;
    pad();
    be::Appender a(rec.bytes);
    a.u16(0x00FF);
    std::vector<uint8_t> bytes = std::move(rec.bytes);
    rec = RecordState{};
    if (!pic) return;
    be::put16(bytes.data(), uint16_t(bytes.size()));  // the low 16 bits, as stored
    SetHandleSize(pic, Size(bytes.size()));
    if (MemError() != noErr || failed) {
        // Memory ran out: an empty picture (its header and the end) is left.
        SetHandleSize(pic, 12);
        if (MemError() == noErr) {
            std::memcpy(*pic, bytes.data(), 10);
            be::put16(*pic, 12);
            be::put16(*pic + 10, 0x1101);  // version 1 ...
            (*pic)[11] = char(0xFF);        // ... and its end
        }
        set_qd_error(memFullErr);
        return;
    }
    std::memcpy(*pic, bytes.data(), bytes.size());
}

void record_clip() {
    if (!active()) return;
    pixman_region32_t* clip = rgn_px(rec.port->clipRgn);
    if (!clip) return;
    pad();
    be::Appender a(rec.bytes);
    a.u16(0x0001);
    // The mark lies just behind the opcode, so the box written instead becomes that opcode's data.
    size_t at = rec.bytes.size();
    if (!put_region(a, clip)) {
        // Too complex to store: its box stands in (drawing stays inside the box).
        rec.bytes.resize(at);
        pixman_region32_t box;
        const pixman_box32_t* e = pixman_region32_extents(clip);
        pixman_region32_init_rect(&box, e->x1, e->y1, unsigned(e->x2 - e->x1), unsigned(e->y2 - e->y1));
        put_region(a, &box);
        pixman_region32_fini(&box);
    }
}

void record_shape(int verb, bool oval, const Rect& r, const Pattern* fill) {
    if (!active() || verb < 0 || verb > 4) return;
    pad();
    put_colours();
    be::Appender a(rec.bytes);
    if (verb == 4 && fill) {
        a.u16(0x000A);
        a.bytes(fill->pat, 8);
    }
    // Framing and painting use the pen, so its state goes along each time, without the comparison
    // that colours get.
    if (verb <= 1) {
        a.u16(0x0007);
        a.i16(rec.port->pnSize.v);
        a.i16(rec.port->pnSize.h);
        a.u16(0x0008);
        a.i16(rec.port->pnMode);
        a.u16(0x0009);
        a.bytes(rec.port->pnPat.pat, 8);
    }
    a.u16(uint16_t((oval ? 0x50 : 0x30) + verb));
    rect(a, r);
}

void record_copy_bits(const BitMap* srcBits, const Rect& srcRect, const Rect& dstRect, int16_t mode,
                      pixman_region32_t* mask) {
    if (!active()) return;
    MapView s = map_view(srcBits);
    if (!s.valid) return;
    // The source's part inside its map, and the destination that part maps to.
    Rect sr{std::max(srcRect.top, s.bounds.top), std::max(srcRect.left, s.bounds.left),
            std::min(srcRect.bottom, s.bounds.bottom), std::min(srcRect.right, s.bounds.right)};
    if (sr.bottom <= sr.top || sr.right <= sr.left) return;
    const int32_t w = sr.right - sr.left;
    // Four bytes a pixel in 14 bits allow 4095 pixels; a wider image fails the whole recording
    // instead of leaving a gap in it.
    if (w * 4 > 0x3FFF) {
        rec.failed = true;  // rows too long for a stored map
        return;
    }
    // Moves the destination in step with a cut source. For a source of 0 to 100 onto 0 to 200, a
    // part starting at 10 lands at 0 + 10 * 200 / 100 = 20. The part lies inside srcRect and is
    // not empty, so neither divisor is zero.
    auto scale = [](int32_t x, int32_t s0, int32_t sn, int32_t d0, int32_t dn) {
        return int16_t(std::clamp<int64_t>(d0 + int64_t(x - s0) * dn / sn, -32767, 32767));
    };
    const int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    const int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    Rect dr{scale(sr.top, srcRect.top, sh, dstRect.top, dh), scale(sr.left, srcRect.left, sw, dstRect.left, dw),
            scale(sr.bottom, srcRect.top, sh, dstRect.top, dh), scale(sr.right, srcRect.left, sw, dstRect.left, dw)};
    pad();
    put_colours();
    be::Appender a(rec.bytes);
    a.u16(mask ? 0x009B : 0x009A);
    a.u32(0xFF);
    a.u16(uint16_t(0x8000 | (w * 4)));
    rect(a, sr);
    a.u16(0);       // pmVersion
    a.u16(1);       // packType: rows as they are
    a.u32(0);       // packSize
    a.u32(72u << 16);
    a.u32(72u << 16);
    a.u16(16);      // direct
    a.u16(32);
    a.u16(3);
    a.u16(8);
    a.u32(0);
    a.u32(0);
    a.u32(0);
    rect(a, sr);
    rect(a, dr);
    a.i16(mode);
    // The opcode and its map header are already in the buffer by now, so a mask that does not fit
    // ends the recording.
    if (mask && !put_region(a, mask)) {
        rec.failed = true;
        return;
    }
    for (int32_t y = sr.top; y < sr.bottom; ++y) {
        const uint8_t* row = s.row(y);
        for (int32_t x = sr.left; x < sr.right; ++x) {
            // Columns count from the map's left edge. In a 1-bit map, column 10 is byte 1, shifted
            // right by 7 - 2 = 5.
            int32_t col = x - s.bounds.left;
            uint32_t raw;
            if (s.depth == 32)
                std::memcpy(&raw, row + size_t(col) * 4, 4);
            else if (s.depth == 8)
                raw = row[col];
            else
                raw = (row[col >> 3] >> (7 - (col & 7))) & 1;
            a.u32(pixel_colour(s, raw));
        }
    }
}
