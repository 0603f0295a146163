/*
 * Replays a stored picture opcode by opcode into the current port, with the bytes coming from
 * memory or from the port's own picture routine. Drawing goes through play, which wraps a Source
 * in an In, saves the port's state and hands both to a Player. The Player's loop reads an opcode,
 * runs its handler and realigns the stream. State opcodes write straight into the port, so the
 * shape, line and image handlers pick up whatever came before them. A failure is kept in the In
 * and stops the loop; the port is put back before the error code is set.
 */
#include "platform/draw/pict.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/copybits.h"
#include "platform/draw/packbits.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"
#include "platform/draw/regions.h"
#include "platform/draw/shape_regions.h"
#include "platform/draw/shapes.h"

namespace {

constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 24;  // one decoded image at most 64 MB
// Caps the boxes read_region may build. Edges stay in force from row to row, so a region with
// thousands of open columns and thousands of short rows could otherwise expand from some 32,000
// words into tens of millions of boxes.
constexpr size_t kMaxBoxes = size_t(1) << 20;

// Where the picture's bytes come from.
class Source {
public:
    virtual ~Source() = default;
    virtual bool read(uint8_t* out, size_t n) = 0;
    size_t offset = 0;  // bytes from the picture's start
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool read(uint8_t* out, size_t n) override {
        // offset never passes size_, so the subtraction cannot wrap and a huge n is refused. A
        // short read copies nothing and leaves offset where it was.
        if (n > size_ - offset) return false;
        if (n) std::memcpy(out, data_ + offset, n);
        offset += n;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

class ProcSource : public Source {
public:
    explicit ProcSource(void (*proc)(void*, int16_t)) : proc_(proc) {}
    bool read(uint8_t* out, size_t n) override {
        while (n) {
            // The routine takes its count as an int16_t, so long reads are split; 32766 is the
            // largest even count that fits. A read of 70000 bytes becomes calls for 32766, 32766
            // and 4468.
            size_t chunk = std::min<size_t>(n, 32766);
            proc_(out, int16_t(chunk));
            out += chunk;
            n -= chunk;
            offset += chunk;
        }
        return true;
    }

private:
    void (*proc_)(void*, int16_t);
};

enum class Fail { none, damaged, memory };

// Big-endian reader with a sticky failure. After the first failed read, later reads touch neither
// the source nor the output, and the number readers answer 0. Callers can therefore read a whole
// group of fields and test ok() once, as long as they do so before relying on the values.
struct In {
    Source& src;
    Fail fail = Fail::none;

    bool ok() const { return fail == Fail::none; }
    bool bytes(void* out, size_t n) {
        if (!ok()) return false;
        if (!src.read(static_cast<uint8_t*>(out), n)) fail = Fail::damaged;
        return ok();
    }
    uint8_t u8() {
        uint8_t b = 0;
        bytes(&b, 1);
        return b;
    }
    uint16_t u16() {
        uint8_t b[2] = {0, 0};
        bytes(b, 2);
        return be::get16(b);
    }
    uint32_t u32() {
        uint8_t b[4] = {0, 0, 0, 0};
        bytes(b, 4);
        return be::get32(b);
    }
    int16_t i16() { return int16_t(u16()); }
    Rect rect() {
        Rect r;
        r.top = i16();
        r.left = i16();
        r.bottom = i16();
        r.right = i16();
        return r;
    }
    Point point() {
        Point p;
        p.v = i16();
        p.h = i16();
        return p;
    }
    // Reads and discards instead of moving offset, since a ProcSource can only go forward by
    // fetching. With data in memory, an absurd length fails at the first piece that goes past the
    // end, and nothing is allocated for it.
    bool skip(size_t n) {
        uint8_t scratch[512];
        while (n && ok()) {
            size_t k = std::min(n, sizeof scratch);
            bytes(scratch, k);
            n -= k;
        }
        return ok();
    }
};

struct Px {
    pixman_region32_t r;
    Px() { pixman_region32_init(&r); }
    ~Px() { pixman_region32_fini(&r); }
    Px(const Px&) = delete;
    Px& operator=(const Px&) = delete;
};

// The port's state a picture changes, put back when it ends.
struct Saved {
    GrafPtr port;
    PenState pen{};
    RGBColor fg{}, bg{};
    Pattern fill{}, back{};
    RgnHandle clip = nullptr;
    explicit Saved(GrafPtr p) : port(p) {
        pen = PenState{p->pnLoc, p->pnSize, p->pnMode, p->pnPat};
        fg = p->rgbFgColor;
        bg = p->rgbBkColor;
        fill = p->fillPat;
        back = p->bkPat;
        clip = NewRgn();
        if (clip) CopyRgn(p->clipRgn, clip);
    }
    ~Saved() {
        port->pnLoc = pen.pnLoc;
        port->pnSize = pen.pnSize;
        port->pnMode = pen.pnMode;
        port->pnPat = pen.pnPat;
        port->rgbFgColor = fg;
        port->rgbBkColor = bg;
        port->fillPat = fill;
        port->bkPat = back;
        if (clip) {
            CopyRgn(clip, port->clipRgn);
            DisposeRgn(clip);
        }
    }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;
};

class Player {
public:
    Player(In& in, GrafPtr port, const Rect& dst) : in_(in), port_(port), dst_(dst) {}
    ~Player() { DisposeRgn(port_clip_); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool run();

private:
    In& in_;
    GrafPtr port_;
    Rect dst_;
    Rect frame_{};
    int version_ = 1;
    Px clip_;          // the picture's clip, in port coordinates
    bool clipped_ = false;
    RgnHandle port_clip_ = nullptr;  // the port's own clip, for combining
    Rect last_rect_{};
    // Where the last line ended, in picture coordinates; the port's own pnLoc is not used.
    Point pen_{};

    bool damaged() {
        if (in_.ok()) in_.fail = Fail::damaged;
        return false;
    }
    bool memory() {
        in_.fail = Fail::memory;
        return false;
    }

    // Linear map from frame to destination. With a frame of 0 to 200 and a destination of 50 to
    // 150, x = 100 gives 50 + 100 * 100 / 200 = 100. The product is taken in 64 bits, and the
    // fraction is dropped. run() refuses an empty frame and ignores an empty one in the header, so
    // the divisor is never zero.
    int32_t map_h(int32_t x) const {
        int64_t fw = frame_.right - frame_.left, dw = dst_.right - dst_.left;
        return int32_t(dst_.left + (int64_t(x) - frame_.left) * dw / fw);
    }
    int32_t map_v(int32_t y) const {
        int64_t fh = frame_.bottom - frame_.top, dh = dst_.bottom - dst_.top;
        return int32_t(dst_.top + (int64_t(y) - frame_.top) * dh / fh);
    }
    static int16_t c16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); }
    Rect map_rect(const Rect& r) const {
        return Rect{c16(map_v(r.top)), c16(map_h(r.left)), c16(map_v(r.bottom)), c16(map_h(r.right))};
    }
    Point map_pt(Point p) const { return Point{c16(map_v(p.v)), c16(map_h(p.h))}; }
    void map_region(pixman_region32_t* r) const;

    bool read_region(pixman_region32_t* out);
    bool set_clip();
    void apply_clip();
    bool op_bits(uint16_t op);
    bool op_shape(uint16_t op);
    bool op_line(Point from, Point to);
    bool skip_op(uint16_t op);
    // Version 2 opcodes start at even offsets, so a handler that consumed an odd number of bytes
    // is followed by one pad byte. Version 1 has no padding.
    bool align() {
        if (version_ == 2 && (in_.src.offset & 1)) in_.skip(1);
        return in_.ok();
    }
};

void Player::map_region(pixman_region32_t* r) const {
    if (frame_.right - frame_.left == dst_.right - dst_.left && frame_.bottom - frame_.top == dst_.bottom - dst_.top) {
        pixman_region32_translate(r, dst_.left - frame_.left, dst_.top - frame_.top);
        return;
    }
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(r, &n);
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        pixman_box32_t m{map_h(b[i].x1), map_v(b[i].y1), map_h(b[i].x2), map_v(b[i].y2)};
        // Shrinking can close up thin boxes: at half size from 0, columns 2 and 3 both map to 1
        // and the box is dropped, while 3 to 4 becomes 1 to 2 and stays.
        if (m.x2 > m.x1 && m.y2 > m.y1) boxes.push_back(m);
    }
    pixman_region32_fini(r);
    pixman_region32_init_rects(r, boxes.data(), int(boxes.size()));
}

// A stored region: its size (10 for a rectangle), its box, then for each row where the region
// changes its row number and the columns where it changes, each list ending in 0x7FFF, and a
// last 0x7FFF.
bool Player::read_region(pixman_region32_t* out) {
    uint16_t size = in_.u16();
    Rect box = in_.rect();
    if (!in_.ok() || size < 10 || (size & 1)) return damaged();
    pixman_region32_clear(out);
    if (size == 10) {
        px_rect(box, out);
        return true;
    }
    size_t words = (size - 10) / 2;
    std::vector<int16_t> data(words);
    for (auto& w : data) w = in_.i16();
    if (!in_.ok()) return false;
    std::vector<pixman_box32_t> boxes;
    // The columns where the region switches between outside and inside, below the current row. A
    // listed column toggles: present is removed, absent is added. Take row 0 with 0 10, row 5 with
    // 10 20 and row 10 with 0 20. Row 0 leaves {0, 10}; at row 5 the band above gives a box from 0
    // to 10 and the set becomes {0, 20}; at row 10 the band from 5 gives a box from 0 to 20 and
    // the set is empty.
    std::set<int32_t> edges;
    size_t i = 0;
    int32_t prev_v = INT32_MIN;
    for (;;) {
        if (i >= words) return damaged();
        int32_t v = data[i++];
        if (v == 0x7FFF) break;
        // Rows may repeat a number, which only toggles further columns, but may not go back up, as
        // a band would then have negative height.
        if (v < prev_v) return damaged();
        if (prev_v != INT32_MIN && v > prev_v) {
            for (auto it = edges.begin(); it != edges.end();) {
                int32_t x1 = *it++;
                if (it == edges.end()) break;
                int32_t x2 = *it++;
                if (boxes.size() >= kMaxBoxes) return damaged();
                boxes.push_back({x1, prev_v, x2, v});
            }
        }
        for (;;) {
            if (i >= words) return damaged();
            int32_t h = data[i++];
            if (h == 0x7FFF) break;
            auto it = edges.find(h);
            if (it != edges.end())
                edges.erase(it);
            else
                edges.insert(h);
        }
        prev_v = v;
    }
    pixman_region32_fini(out);
    pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
    return true;
}

// The result is built from the clip the port had at the start, so a new picture clip replaces the
// earlier one instead of narrowing it, and it cannot reach outside the port's own clip.
void Player::apply_clip() {
    pixman_region32_t* pc = rgn_px(port_->clipRgn);
    pixman_region32_t* saved = rgn_px(port_clip_);
    if (!pc || !saved) return;
    if (clipped_)
        pixman_region32_intersect(pc, saved, &clip_.r);
    else
        pixman_region32_copy(pc, saved);
    rgn_sync(port_->clipRgn);
}

bool Player::set_clip() {
    if (!read_region(&clip_.r)) return false;
    map_region(&clip_.r);
    clipped_ = true;
    apply_clip();
    return true;
}

bool Player::op_line(Point from, Point to) {
    // Moved before the visibility test, as the next relative line starts here even when the pen is
    // hidden.
    pen_ = to;
    if (port_->pnVis < 0) return true;
    Px line;
    // The end points are scaled but the pen size is not: a 1 by 1 pen stays 1 by 1 in a picture
    // drawn at double size.
    px_line(map_pt(from), map_pt(to), port_->pnSize, &line.r);
    fill_shape(port_, &line.r, port_->pnPat, port_->pnMode);
    return true;
}

bool Player::op_shape(uint16_t op) {
    // 0x30.. rectangles, 0x50.. ovals; the low three bits: frame, paint, erase, invert, fill;
    // 0x38 and 0x58 and on reuse the last rectangle.
    bool same = op & 8;
    if (!same) last_rect_ = in_.rect();
    if (!in_.ok()) return false;
    Rect r = map_rect(last_rect_);
    bool oval = (op & 0xF0) == 0x50;
    switch (op & 7) {
        case 0: oval ? FrameOval(&r) : FrameRect(&r); break;
        case 1: oval ? PaintOval(&r) : PaintRect(&r); break;
        case 2: oval ? EraseOval(&r) : EraseRect(&r); break;
        case 3: oval ? InvertOval(&r) : InvertRect(&r); break;
        case 4: oval ? FillOval(&r, &port_->fillPat) : FillRect(&r, &port_->fillPat); break;
        default: break;  // reserved: no data, nothing drawn
    }
    return true;
}

// The pixels and colour table behind a map passed to CopyBits. The maps hold plain pointers into
// them, so the Image must outlive that call; the destructor frees the table on every return.
struct Image {
    std::vector<uint8_t> pixels;
    PixMap pm{};
    BitMap bm{};
    CTabHandle table = nullptr;
    ~Image() {
        if (table) DisposeCTable(table);
    }
};

// Works in stages: read the header, check the sizes, decode every row, then build a source map and
// copy it. Pixel buffers are allocated only once the header has passed its checks, and a failure
// in any stage before CopyBits leaves the port's pixels as they were. Bit 0 of the opcode means
// that a mask region follows the mode.
bool Player::op_bits(uint16_t op) {
    const bool direct = op == 0x9A || op == 0x9B;
    const bool packed = op >= 0x98;
    const bool with_rgn = op & 1;
    if (direct) in_.u32();  // base address, unused
    uint16_t rb = in_.u16();
    const bool is_pm = rb & 0x8000;
    const int32_t row_bytes = rb & 0x3FFF;
    Rect bounds = in_.rect();
    int pixel_size = 1, pack_type = 0, cmp_count = 1;
    uint32_t colours[256];
    std::fill(std::begin(colours), std::end(colours), 0u);
    if (is_pm) {
        in_.u16();  // pmVersion
        pack_type = in_.u16();
        in_.skip(4 + 4 + 4);  // packSize, hRes, vRes
        in_.u16();            // pixelType
        pixel_size = in_.u16();
        cmp_count = in_.u16();
        in_.skip(2 + 4 + 4 + 4);  // cmpSize, planeBytes, pmTable, pmReserved
        if (!direct) {
            in_.u32();  // seed
            uint16_t flags = in_.u16();
            uint16_t ct_size = in_.u16();
            // The stored count is one less than the number of entries, so 255 means 256, the most
            // that colours can hold.
            if (!in_.ok() || ct_size > 255) return damaged();
            for (int i = 0; i <= ct_size; ++i) {
                uint16_t value = in_.u16();
                uint16_t r = in_.u16(), g = in_.u16(), b = in_.u16();
                // With the top flag bit set the entries are in index order and their values are
                // ignored; otherwise each entry names its index, cut to 8 bits to stay inside the
                // array.
                int index = (flags & 0x8000) ? i : (value & 255);
                colours[index] = (uint32_t(r >> 8) << 16) | (uint32_t(g >> 8) << 8) | uint32_t(b >> 8);
            }
        }
    } else if (direct) {
        return damaged();
    } else {
        // A bit map's 1 bits are black, its 0 bits white.
        colours[0] = 0xFFFFFF;
        colours[1] = 0;
    }
    Rect src = in_.rect();
    Rect dst = in_.rect();
    int16_t mode = in_.i16();
    Px mask;
    bool masked = false;
    if (with_rgn) {
        if (!read_region(&mask.r)) return false;
        map_region(&mask.r);
        masked = true;
    }
    if (!in_.ok()) return false;
    const int32_t width = int32_t(bounds.right) - bounds.left, height = int32_t(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return damaged();
    if (int64_t(width) * height > kMaxPixels) return memory();
    bool depth_ok = direct ? (pixel_size == 16 || pixel_size == 32)
                           : (pixel_size == 1 || pixel_size == 2 || pixel_size == 4 || pixel_size == 8);
    if (!depth_ok || row_bytes == 0) return damaged();
    // Bytes needed for the pixels, rounded up: 10 pixels of 1 bit need (10 + 7) / 8 = 2. A shorter
    // row would let the conversion below read past its end.
    const int32_t min_row = int32_t((int64_t(width) * pixel_size + 7) / 8);
    if (row_bytes < min_row) return damaged();

    // The stored rows, decoded whole before anything is drawn.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> packed_row;
    // Can differ from row_bytes only for 32-bit images that drop the fourth byte or store their
    // channels apart: 100 pixels with row_bytes 400 and three components decode to 300 bytes, red,
    // then green, then blue.
    int32_t stored_row = row_bytes;  // bytes a decoded row holds
    bool planar = false;
    if (direct && pixel_size == 32) {
        if (pack_type == 0) pack_type = 4;
        if (pack_type == 2) stored_row = width * 3;
        if (pack_type == 4 && row_bytes >= 8) {
            if (cmp_count != 3 && cmp_count != 4) return damaged();
            stored_row = width * cmp_count;
            planar = true;
        }
    }
    try {
        rows.resize(size_t(stored_row) * size_t(height));
        packed_row.resize(size_t(stored_row) * 2 + 16);
    } catch (const std::bad_alloc&) {
        return memory();
    }
    // A row stored without packing has no count in front of it, so taking the wrong branch here
    // would misread everything after it.
    const bool raw = !packed || row_bytes < 8 || (direct && (pack_type == 1 || pack_type == 2)) ||
                     (direct && pixel_size == 16 && pack_type != 3 && pack_type != 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = rows.data() + size_t(y) * size_t(stored_row);
        if (raw) {
            if (!in_.bytes(out, size_t(stored_row))) return false;
            continue;
        }
        // The width of the count depends on the row length: a row of 250 bytes has a one-byte
        // count, a row of 251 a two-byte one.
        size_t count = row_bytes > 250 ? in_.u16() : in_.u8();
        if (!in_.ok()) return false;
        if (count > packed_row.size()) {
            try {
                packed_row.resize(count);
            } catch (const std::bad_alloc&) {
                return memory();
            }
        }
        if (!in_.bytes(packed_row.data(), count)) return false;
        int unit = direct && pixel_size == 16 ? 2 : 1;
        if (unpack_bits(packed_row.data(), count, out, size_t(stored_row), unit) < 0) return damaged();
    }
    if (!align()) return false;

    // Into a map this layer draws from: 1-bit maps stay, indexed ones become 8-bit, direct
    // ones 32-bit.
    Image img;
    BitMap* from = nullptr;
    try {
        if (!is_pm && pixel_size == 1) {
            img.pixels = std::move(rows);
            img.bm = BitMap{reinterpret_cast<Ptr>(img.pixels.data()), int16_t(row_bytes), bounds};
            from = &img.bm;
        } else if (!direct) {
            img.pixels.resize(size_t(width) * size_t(height));
            img.table = NewColorTable(256);
            if (!img.table) return memory();
            // The pixels keep their stored indices. The table has all 256 entries, so an index the
            // picture gave no colour finds the black that colours started with.
            for (int i = 0; i < 256; ++i) {
                (*img.table)->ctTable[i].value = int16_t(i);
                (*img.table)->ctTable[i].rgb = rgb_of32(colours[i]);
            }
            const int per_byte = 8 / pixel_size, mask_bits = (1 << pixel_size) - 1;
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* in = rows.data() + size_t(y) * size_t(row_bytes);
                uint8_t* out = img.pixels.data() + size_t(y) * size_t(width);
                for (int32_t x = 0; x < width; ++x) {
                    // The leftmost pixel sits in the highest bits. At 2 bits a pixel, x = 5 is in
                    // byte 1 with shift (4 - 1 - 1) * 2 = 4.
                    int shift = (per_byte - 1 - x % per_byte) * pixel_size;
                    out[x] = uint8_t((in[x / per_byte] >> shift) & mask_bits);
                }
            }
            img.pm.baseAddr = reinterpret_cast<Ptr>(img.pixels.data());
            img.pm.pixelType = kIndexedPixels;
            img.pm.pixelSize = 8;
            img.pm.pmTable = img.table;
        } else {
            img.pixels.resize(size_t(width) * size_t(height) * 4);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* in = rows.data() + size_t(y) * size_t(stored_row);
                uint8_t* out = img.pixels.data() + size_t(y) * size_t(width) * 4;
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t p;
                    if (pixel_size == 16) {
                        // Five bits a channel, widened by repeating the top bits below: 31 gives
                        // 248 | 7 = 255 and 16 gives 128 | 4 = 132, so full intensity stays full.
                        uint32_t w = be::get16(in + 2 * x);
                        uint32_t r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
                        p = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
                    } else if (planar) {
                        int first = cmp_count == 4 ? 1 : 0;  // alpha plane first when there is one
                        // With width 100 and four components, red starts at byte 100, green at 200
                        // and blue at 300.
                        p = (uint32_t(in[size_t(first) * width + x]) << 16) |
                            (uint32_t(in[size_t(first + 1) * width + x]) << 8) | in[size_t(first + 2) * width + x];
                    } else if (pack_type == 2) {
                        p = be::get24(in + 3 * x);
                    } else {
                        p = be::get32(in + 4 * x) & 0xFFFFFF;
                    }
                    std::memcpy(out + size_t(x) * 4, &p, 4);
                }
            }
            img.pm.baseAddr = reinterpret_cast<Ptr>(img.pixels.data());
            img.pm.pixelType = kDirectPixels;
            img.pm.pixelSize = 32;
        }
    } catch (const std::bad_alloc&) {
        return memory();
    }
    if (!from) {
        int32_t rb_out = width * (img.pm.pixelSize / 8);
        // For 32-bit images this allows 4095 pixels a row: 4095 * 4 = 16380 fits in 14 bits, 4096
        // * 4 = 16384 does not.
        if (rb_out > 0x3FFF) return memory();  // rows too long for a map record
        // The top bit marks the record as a pixel map, which is how code given a BitMap pointer
        // tells the two apart.
        img.pm.rowBytes = int16_t(0x8000 | rb_out);
        img.pm.bounds = bounds;
        from = &img.pm;
    }
    const BitMap* to = GetPortBitMapForCopyBits(port_);
    // Having nothing to draw on does not count as damage; the opcode's data has been consumed, so
    // the rest of the picture goes on.
    if (!to) return true;
    Rect d = map_rect(dst);
    RgnHandle mask_rgn = nullptr;
    if (masked) {
        mask_rgn = NewRgn();
        if (!mask_rgn) return memory();
        pixman_region32_copy(rgn_px(mask_rgn), &mask.r);
        rgn_sync(mask_rgn);
    }
    CopyBits(from, to, &src, &d, mode, mask_rgn);
    if (mask_rgn) DisposeRgn(mask_rgn);
    return true;
}

// Opcodes read and passed over: their lengths are fixed or stored with them.
bool Player::skip_op(uint16_t op) {
    // A failed count reads as 0, and skip then answers false from ok(), so no separate test is
    // needed.
    auto skip_counted16 = [&] { return in_.skip(in_.u16()); };
    auto skip_text = [&](size_t before) {
        in_.skip(before);
        return in_.skip(in_.u8());
    };
    // Here the opcode's high byte gives the data length in words: 0x0200 is followed by 4 bytes.
    // By the same rule the 0x0C00 header, which run() reads itself, has 24.
    if (op >= 0x0100 && op <= 0x7FFF) return in_.skip(size_t(op >> 8) * 2);
    if (op >= 0x8000 && op <= 0x80FF) return true;
    if (op >= 0x8100) return in_.skip(in_.u32());
    if (op >= 0x00D0 && op <= 0x00FE) return in_.skip(in_.u32());
    if (op >= 0x00B0 && op <= 0x00CF) return true;
    if ((op >= 0x00A2 && op <= 0x00AF) || (op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F) ||
        (op >= 0x0024 && op <= 0x0027) || (op >= 0x002C && op <= 0x002F))
        return skip_counted16();
    switch (op) {
        case 0x0000: case 0x0017: case 0x0018: case 0x0019: case 0x001C: case 0x001E: return true;
        case 0x0003: case 0x0005: case 0x000D: case 0x0015: case 0x0016: case 0x00A0: return in_.skip(2);
        case 0x0004: return in_.skip(1);
        case 0x0006: case 0x000B: case 0x000C: return in_.skip(4);
        case 0x0010: return in_.skip(8);
        case 0x001D: case 0x001F: return in_.skip(6);
        case 0x0028: return skip_text(4);
        case 0x0029: case 0x002A: return skip_text(1);
        case 0x002B: return skip_text(2);
        case 0x00A1: in_.skip(2); return skip_counted16();
        default: break;
    }
    if ((op >= 0x0040 && op <= 0x0047)) return in_.skip(8);                   // round rectangles
    if ((op >= 0x0048 && op <= 0x004F) || (op >= 0x0068 && op <= 0x006F)) return in_.skip(op >= 0x68 ? 4 : 0);
    if (op >= 0x0060 && op <= 0x0067) return in_.skip(12);                    // arcs
    if ((op >= 0x0070 && op <= 0x0077) || (op >= 0x0080 && op <= 0x0087)) {   // polygons, regions
        // The size counts its own two bytes, so 2 means no more data and anything less is
        // impossible.
        uint16_t size = in_.u16();
        if (!in_.ok() || size < 2) return damaged();
        return in_.skip(size - 2u);
    }
    if ((op >= 0x0078 && op <= 0x007F) || (op >= 0x0088 && op <= 0x008F)) return true;
    return damaged();  // colour patterns and anything unknown: the length cannot be told
}

bool Player::run() {
    in_.u16();  // the size: only its low 16 bits are kept, so it is not trusted
    frame_ = in_.rect();
    if (!in_.ok()) return false;
    if (frame_.right <= frame_.left || frame_.bottom <= frame_.top || dst_.right <= dst_.left ||
        dst_.bottom <= dst_.top)
        return damaged();
    uint8_t v[2];
    if (!in_.bytes(v, 1)) return false;
    if (v[0] == 0x11) {
        if (!in_.bytes(v + 1, 1)) return false;
        if (v[1] != 0x01) return damaged();
        version_ = 1;
    } else if (v[0] == 0x00) {
        if (!in_.bytes(v + 1, 1) || v[1] != 0x11) return damaged();
        if (in_.u16() != 0x02FF) return damaged();
        version_ = 2;
    } else {
        return damaged();
    }
    if (!in_.ok()) return false;
    port_clip_ = NewRgn();
    if (!port_clip_) return memory();
    CopyRgn(port_->clipRgn, port_clip_);
    bool ended = false;
    // Handler results are ignored here; a failure shows in in_.ok(), which ends the loop.
    while (in_.ok() && !ended) {
        uint16_t op = version_ == 2 ? in_.u16() : in_.u8();
        if (!in_.ok()) break;
        switch (op) {
            case 0x00FF: ended = true; break;
            // Takes 24 bytes: kind 2, skipped 10, rectangle 8, skipped 4. Once frame_ is replaced,
            // later opcodes map through the new one.
            case 0x0C00: {  // the version 2 header
                int16_t kind = in_.i16();
                in_.skip(2 + 8);
                Rect source = in_.rect();
                in_.skip(4);
                // An extended header gives the coordinates the opcodes use.
                if (in_.ok() && kind == -2 && source.right > source.left && source.bottom > source.top)
                    frame_ = source;
                break;
            }
            case 0x0001: set_clip(); break;
            case 0x0007: port_->pnSize = in_.point(); break;
            case 0x0008: port_->pnMode = in_.i16(); break;
            case 0x0002: in_.bytes(port_->bkPat.pat, 8); break;
            case 0x0009: in_.bytes(port_->pnPat.pat, 8); break;
            case 0x000A: in_.bytes(port_->fillPat.pat, 8); break;
            case 0x000E: port_->rgbFgColor = old_colour_rgb(int32_t(in_.u32())); break;
            case 0x000F: port_->rgbBkColor = old_colour_rgb(int32_t(in_.u32())); break;
            case 0x0011: in_.skip(version_ == 2 ? 2 : 1); break;
            case 0x001A:
            case 0x001B: {
                RGBColor c;
                c.red = in_.u16();
                c.green = in_.u16();
                c.blue = in_.u16();
                (op == 0x001A ? port_->rgbFgColor : port_->rgbBkColor) = c;
                break;
            }
            case 0x0020: {
                Point a = in_.point(), b = in_.point();
                if (in_.ok()) op_line(a, b);
                break;
            }
            case 0x0021: {
                Point b = in_.point();
                if (in_.ok()) op_line(pen_, b);
                break;
            }
            case 0x0022: {
                Point a = in_.point();
                // The stream has the horizontal offset first, while Point takes v first. Offsets
                // are signed bytes, -128 to 127.
                int8_t dh = int8_t(in_.u8()), dv = int8_t(in_.u8());
                if (in_.ok()) op_line(a, Point{int16_t(a.v + dv), int16_t(a.h + dh)});
                break;
            }
            case 0x0023: {
                int8_t dh = int8_t(in_.u8()), dv = int8_t(in_.u8());
                if (in_.ok()) op_line(pen_, Point{int16_t(pen_.v + dv), int16_t(pen_.h + dh)});
                break;
            }
            case 0x0090: case 0x0091: case 0x0098: case 0x0099: op_bits(op); break;
            case 0x009A: case 0x009B:
                if (version_ != 2) {
                    damaged();
                    break;
                }
                op_bits(op);
                break;
            default:
                if ((op >= 0x0030 && op <= 0x003F) || (op >= 0x0050 && op <= 0x005F))
                    op_shape(op);
                else
                    skip_op(op);
        }
        // Not done after the end opcode, so a picture may stop right there without a pad byte.
        if (!ended) align();
    }
    return ended && in_.ok();
}

bool play(Source& src, const Rect* dstRect) {
    GrafPtr port = current_port();
    if (!port || !dstRect || !rgn_px(port->clipRgn)) {
        set_qd_error(paramErr);
        return false;
    }
    In in{src};
    bool ok = false;
    {
        // Built before the player, so it is destroyed after it, and both are gone before the error
        // is set below. The calls that restore the port therefore cannot replace the final error
        // code.
        Saved saved(port);
        Player player(in, port, *dstRect);
        try {
            ok = player.run();
        } catch (const std::bad_alloc&) {
            in.fail = Fail::memory;
        }
    }
    set_qd_error(ok ? noErr : in.fail == Fail::memory ? memFullErr : paramErr);
    return ok;
}

}  // namespace

bool draw_picture_data(const uint8_t* data, size_t size, const Rect* dstRect) {
    // Null with size 0 is let through: the first read then fails and the result is paramErr all
    // the same.
    if (!data && size) {
        set_qd_error(paramErr);
        return false;
    }
    MemorySource src(data, size);
    return play(src, dstRect);
}

void DrawPicture(PicHandle pic, const Rect* dstRect) {
    if (!pic || !*pic) {
        set_qd_error(paramErr);
        return;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*pic);
    size_t size = size_t(GetHandleSize(pic));
    GrafPtr port = current_port();
    if (port && port->grafProcs && port->grafProcs->getPicProc) {
        if (size < 10) {
            set_qd_error(paramErr);
            return;
        }
        // The header from the handle, the rest from the port's routine.
        class HeaderThenProc : public Source {
        public:
            HeaderThenProc(const uint8_t* h, void (*proc)(void*, int16_t)) : proc_(proc) { std::memcpy(head_, h, 10); }
            // A read may straddle the join: bytes below offset 10 come from the copied header, the
            // remainder from the routine. The offset is handed to proc_ and back so that it counts
            // from the picture's start and the even-offset test stays right.
            bool read(uint8_t* out, size_t n) override {
                while (n && offset < 10) {
                    *out++ = head_[offset++];
                    --n;
                }
                proc_.offset = offset;
                bool ok = proc_.read(out, n);
                offset = proc_.offset;
                return ok;
            }

        private:
            uint8_t head_[10];
            ProcSource proc_;
        } src(data, port->grafProcs->getPicProc);
        play(src, dstRect);
        return;
    }
    draw_picture_data(data, size, dstRect);
}

void KillPicture(PicHandle pic) {
    if (pic) DisposeHandle(pic);
}
