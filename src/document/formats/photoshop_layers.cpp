// The layer stage of the Photoshop reader: the layer records, checked against their section,
// then each layer's channels into the canvas (an opaque first layer) or a new floater.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/formats/photoshop_stages.h"
#include "platform/draw/packbits.h"

namespace {

// The length counts the 2-byte compression word before the data. Ids 0 to 2 are colour, -1 is
// transparency and -2 the user mask.
struct layer_channel {
    int16_t id = 0;
    uint32_t length = 0;
};

struct layer_record {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<layer_channel> channels;
    uint32_t blend_key = 0;
    uint8_t opacity = 255;
    bool has_mask_rect = false;
    int32_t mask_top = 0, mask_left = 0, mask_bottom = 0, mask_right = 0;
    unsigned char name[256]{};
    // A user mask counts as well as real transparency: either one makes the pixels' top byte carry
    // coverage.
    bool has_transparency() const {
        return std::any_of(channels.begin(), channels.end(), [](const layer_channel& c) { return c.id == -1 || c.id == -2; });
    }
};

constexpr uint32_t blend_signature = four_cc("8BIM");

// An unlisted key gives 0 and does not refuse the layer.
int16_t method_of(uint32_t key) {
    static const struct {
        uint32_t key;
        int16_t method;
    } methods[] = {
        {four_cc("norm"), 8},  {four_cc("diss"), 9},  {four_cc("mul "), 11}, {four_cc("scrn"), 12},
        {four_cc("over"), 13}, {four_cc("sLit"), 14}, {four_cc("hLit"), 15}, {four_cc("dark"), 17},
        {four_cc("lite"), 18}, {four_cc("diff"), 19}, {four_cc("hue "), 21}, {four_cc("sat "), 22},
        {four_cc("colr"), 23}, {four_cc("lum "), 24},
    };
    for (const auto& m : methods)
        if (m.key == key) return m.method;
    return 0;
}

// A rectangle a picture can hold: i16 edges, sides of 0 to 32,767.
bool rect_fits(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    auto edge = [](int32_t v) { return v >= -32768 && v <= 32767; };
    return edge(top) && edge(left) && edge(bottom) && edge(right) && bottom >= top && right >= left &&
           bottom - top <= 32767 && right - left <= 32767;
}

// Reads the fields of a section against its end: every read past `end` fails.
struct section_reader {
    picture_source& s;
    int32_t end;
    bool ok = true;
    bool take(void* to, int32_t n) {
        // Compares with end - n, since tell + n could overflow. Once a read has failed, ok stays
        // false and later reads fail too, so callers may read several fields and test once.
        if (!ok || n < 0 || s.tell() > end - n || !s.read(to, n)) ok = false;
        return ok;
    }
    uint32_t u32() {
        // Zeroed first, so a read refused at the section's end yields 0 and not stray bytes.
        uint8_t b[4] = {};
        take(b, 4);
        return be32(b);
    }
    uint16_t u16() {
        uint8_t b[2] = {};
        take(b, 2);
        return be16(b);
    }
    uint8_t u8() {
        uint8_t b = 0;
        take(&b, 1);
        return b;
    }
    void skip_to(int64_t to) {
        // Going backwards is refused, which catches a field that already ran past the place its
        // length announced. Landing exactly on the end is allowed.
        if (!ok || to < s.tell() || to > end) ok = false;
        else s.seek(int32_t(to));
    }
};

bool read_record(section_reader& in, layer_record* l) {
    l->top = int32_t(in.u32());
    l->left = int32_t(in.u32());
    l->bottom = int32_t(in.u32());
    l->right = int32_t(in.u32());
    uint16_t count = in.u16();
    if (!in.ok || !rect_fits(l->top, l->left, l->bottom, l->right)) return false;
    // Each entry takes 6 bytes, so 4 channels need 24. Testing this before the resize keeps a
    // damaged count from allocating for entries the section cannot hold.
    if (int64_t(count) * 6 > int64_t(in.end) - in.s.tell()) return false;
    l->channels.resize(count);
    for (layer_channel& c : l->channels) {
        c.id = int16_t(in.u16());
        c.length = in.u32();
    }
    // A read past the end gives 0, which differs from the signature, so truncation is caught here
    // too.
    if (in.u32() != blend_signature) return false;
    l->blend_key = in.u32();
    l->opacity = in.u8();
    in.u8();  // clipping
    in.u8();  // flags
    in.u8();
    uint32_t extra = in.u32();
    // ok is tested first: after it the reader stands at or before the end, and the difference
    // cannot be negative when cast to unsigned.
    if (!in.ok || extra > uint32_t(in.end - in.s.tell())) return false;
    const int64_t extra_end = int64_t(in.s.tell()) + extra;
    if (extra > 0) {
        uint32_t mask = in.u32();
        // A zero size means no mask rectangle; paint_channel then passes over a -2 channel.
        if (mask > 0) {
            // The smallest block is the 16-byte rectangle and 2 more bytes.
            if (mask < 18 || mask > uint32_t(extra_end - in.s.tell())) return false;
            const int64_t mask_end = int64_t(in.s.tell()) + mask;
            l->mask_top = int32_t(in.u32());
            l->mask_left = int32_t(in.u32());
            l->mask_bottom = int32_t(in.u32());
            l->mask_right = int32_t(in.u32());
            if (!rect_fits(l->mask_top, l->mask_left, l->mask_bottom, l->mask_right)) return false;
            l->has_mask_rect = true;
            in.skip_to(mask_end);  // default colour, flags and what a longer block adds
        }
        // The blending ranges are not used, just stepped over to reach the name.
        uint32_t ranges = in.u32();
        if (!in.ok || ranges > uint32_t(extra_end - in.s.tell())) return false;
        in.skip_to(int64_t(in.s.tell()) + ranges);
        if (in.ok && in.s.tell() < extra_end) {
            uint8_t n = in.u8();
            l->name[0] = n;
            // 255 characters just fit after the length byte. A name running past the extra data
            // leaves the reader beyond extra_end, and the skip below then refuses the record.
            in.take(l->name + 1, n);
        }
        // Whatever follows the name inside the extra data belongs to this layer.
        in.skip_to(extra_end);
    }
    return in.ok;
}

// The pixels of one layer, row by row, from its channels.
struct layer_painter {
    photoshop_read& r;
    const layer_record& l;
    int target = -1;        // -1 the canvas, else the floater's index
    int32_t row_top = 0;    // the document rows and columns the layer's pixels land on
    int32_t row_bottom = 0;
    int32_t col_left = 0, col_right = 0;
    // In a layer with transparency the top byte holds 255 minus the coverage, so its base of 0
    // means fully covered. Other layers keep 0xFF there.
    uint32_t base = 0xFF000000u;
    // True until a channel has been painted. While it is, the target's pixels hold nothing of this
    // layer and must not be read back.
    bool first_channel = true;
    std::vector<uint32_t> pixels;

    // Gives the row as the earlier channels left it, so that each channel can change its own bits
    // and write the rest back.
    void load(int32_t y, int32_t x, int32_t n) {
        if (first_channel) std::fill(pixels.begin(), pixels.begin() + n, base);
        else io(y, x, n, false);
    }
    void io(int32_t y, int32_t x, int32_t n, bool write) {
        // The canvas takes document coordinates, a floater its own: row 45 of a layer whose top is
        // 40 is floater row 5.
        int16_t ly = int16_t(target < 0 ? y : y - l.top);
        int16_t lx = int16_t(target < 0 ? x : x - l.left);
        r.target->layer_row(target, ly, lx, int16_t(n), pixels.data(), write);
    }
    void fill_base() {
        std::fill(pixels.begin(), pixels.end(), base);
        for (int32_t y = row_top; y < row_bottom; ++y) io(y, col_left, col_right - col_left, true);
    }
};

// A channel's bytes of one row into the pixels: colour, transparency or user mask.
void apply_bytes(int16_t id, bool grey, const uint8_t* b, uint32_t* px, int32_t n) {
    // Each case masks out just the bits it replaces, which lets the channels come in any order
    // except that a user mask multiplies the coverage present when it is applied.
    switch (id) {
    case 0:
        if (grey) {
            for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFF000000u) | uint32_t(b[i]) * 0x010101u;
        } else {
            for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFF00FFFFu) | uint32_t(b[i]) << 16;
        }
        break;
    case 1:
        for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFFFF00FFu) | uint32_t(b[i]) << 8;
        break;
    case 2:
        for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFFFFFF00u) | b[i];
        break;
    case -1:
        // Stored inverted: a file value of 200 becomes 55.
        for (int32_t i = 0; i < n; ++i) px[i] = (px[i] & 0x00FFFFFFu) | uint32_t(255 - b[i]) << 24;
        break;
    case -2:
        for (int32_t i = 0; i < n; ++i) {
            // Multiplies the mask into the coverage so far. Both are widened to 16 bits by 257 and
            // the top 8 bits of the product kept: m 128 with o 255 gives c 128 and a stored byte
            // of 127. The largest product, 65,535 squared, still fits 32 bits.
            uint32_t o = 255 - (px[i] >> 24), m = b[i], c;
            if (m == 0 || o == 0) c = 0;
            else if (m == 255 && o == 255) c = 255;
            else c = ((m * 257) * (o * 257)) >> 24;
            px[i] = (px[i] & 0x00FFFFFFu) | (255 - c) << 24;
        }
        break;
    default: break;
    }
}

// One channel at `start` of `length` bytes into the layer. 0 or an alert.
int16_t paint_channel(layer_painter& p, const layer_channel& ch, int32_t start, std::vector<uint8_t>& scratch,
                      std::vector<uint16_t>& counts, std::vector<uint8_t>& bytes) {
    picture_source& s = *p.r.source;
    const layer_record& l = p.l;
    // Returning 0 leaves the channel unpainted; the caller moves on by the recorded length, so
    // later channels are still found.
    if (ch.id < -2 || ch.id > 2 || ch.length < 2) return 0;
    if (ch.id == -2 && !l.has_mask_rect) return 0;
    int32_t top = l.top, left = l.left, bottom = l.bottom, right = l.right;
    // A user mask has its own rectangle, which may be smaller than the layer or reach outside it.
    if (ch.id == -2) top = l.mask_top, left = l.mask_left, bottom = l.mask_bottom, right = l.mask_right;
    const int32_t rows = bottom - top, columns = right - left;
    if (rows == 0 || columns == 0) return 0;
    s.seek(start);
    uint8_t word[2];
    s.read(word, 2);
    // Raw or packed; a channel compressed another way (ZIP) cannot be read, as the merged image.
    if (be16(word) > 1) return 209;
    const bool packed = be16(word) != 0;
    const int64_t data = int64_t(ch.length) - 2;
    if (packed) {
        // The row table must fit, and then the packed rows in what remains. With a length of 122
        // and 10 rows, 120 bytes follow the word, the table takes 20, and the counts may add up to
        // 100.
        if (int64_t(rows) * 2 > data) return 31;
        counts.resize(size_t(rows));
        std::vector<uint8_t> table(size_t(rows) * 2);
        s.read(table.data(), int32_t(table.size()));
        for (int32_t i = 0; i < rows; ++i) counts[size_t(i)] = be16(table.data() + 2 * i);
        if (int64_t(sum_row_byte_counts(counts.data(), rows)) > data - int64_t(rows) * 2) return 31;
    } else if (int64_t(rows) * columns > data) {
        return 31;
    }
    // The part of the channel that lands on the layer's area; it can be empty.
    const int32_t y0 = std::max(top, p.row_top), y1 = std::min(bottom, p.row_bottom);
    const int32_t x0 = std::max(left, p.col_left), x1 = std::min(right, p.col_right);
    // The loop below writes just the rows and columns the channel covers. Filling first gives the
    // rest a defined base, and clearing first_channel makes load read that base back.
    if (p.first_channel && (ch.id == -2 || y0 != p.row_top || y1 != p.row_bottom || x0 != p.col_left || x1 != p.col_right)) {
        // A channel that does not cover the layer: the layer starts whole from its base.
        p.fill_base();
        p.first_channel = false;
    }
    bytes.resize(size_t(columns));
    const bool grey = p.r.mode != 3;
    for (int32_t fy = 0; fy < rows; ++fy) {
        const int32_t y = top + fy;
        // Rows above the area are read too, since the stream has to pass them to reach the next.
        if (!read_channel_row(s, packed, packed ? counts[size_t(fy)] : 0, bytes.data(), columns, scratch)) s.ran_short = true;
        if (y >= y0 && y < y1 && x0 < x1) {
            p.load(y, x0, x1 - x0);
            // Skips the columns left of the area: with left at -10 and x0 at 0, painting starts at
            // byte 10 of the row.
            apply_bytes(ch.id, grey, bytes.data() + (x0 - left), p.pixels.data(), x1 - x0);
            p.io(y, x0, x1 - x0, true);
        }
        p.r.target->progress(s.tell(), p.r.file_length);
        if (y >= y1 && fy + 1 < rows) {
            // The rest of the channel lies below the layer: nothing more of it is used.
            break;
        }
    }
    // The whole area has been written by now, by the loop or by fill_base, so the next channel can
    // read it back.
    p.first_channel = false;
    return 0;
}

}  // namespace

// Fills one row of count bytes. False means it came up short; a packed row that does not decode is
// zeroed, while packed_bytes have still been asked of the stream, keeping the following rows in
// step.
bool read_channel_row(picture_source& s, bool packed, uint16_t packed_bytes, uint8_t* row, int32_t count,
                      std::vector<uint8_t>& scratch) {
    if (!packed) return s.read(row, count);
    scratch.resize(packed_bytes);
    bool whole = s.read(scratch.data(), packed_bytes);
    if (unpack_bits(scratch.data(), packed_bytes, row, size_t(count)) < 0) {
        std::memset(row, 0, size_t(count));
        return false;
    }
    return whole;
}

// Works in two passes because the channel data of all layers follows the last record. Nothing is
// painted until each record and the total channel length have been checked. The caller passes a
// count above 0.
int16_t read_photoshop_layers(photoshop_read& r, int32_t first_record, int32_t info_end, int16_t count) {
    picture_source& s = *r.source;
    s.seek(first_record);
    section_reader in{s, info_end};
    // A record takes at least its rectangle, channel count, blend fields and extra length.
    constexpr int64_t smallest_record = 16 + 2 + 12 + 4;
    // Runs before the vector is sized. Three layers need at least 3 x 34 = 102 bytes.
    if (int64_t(count) * smallest_record > int64_t(info_end) - first_record) return 31;
    std::vector<layer_record> layers(static_cast<size_t>(count));
    for (layer_record& l : layers)
        if (!read_record(in, &l)) return 31;
    // The channel data follows the last record; every channel must lie inside the section.
    int64_t data = s.tell(), end = data;
    for (const layer_record& l : layers)
        for (const layer_channel& c : l.channels) end += c.length;
    // Past this check each channel's start fits the 32-bit position used below.
    if (end > info_end) return 31;
    const layer_record& first = layers.front();
    // The canvas takes just a plain opaque layer. Otherwise the first layer becomes a floater like
    // the rest and the canvas is filled with paper.
    if (first.channels.size() > 3 || first.has_transparency()) {
        r.first_layer_into_canvas = false;
        r.fill_canvas_with_paper = true;
    }
    std::vector<uint8_t> scratch, bytes;
    std::vector<uint16_t> counts;
    int floaters = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        const layer_record& l = layers[i];
        layer_painter p{r, l, -1, 0, 0, 0, 0, 0xFF000000u, true, {}};
        const bool canvas = i == 0 && r.first_layer_into_canvas;
        p.base = l.has_transparency() ? 0u : 0xFF000000u;
        if (canvas) {
            p.target = -1;
            // The canvas layer is cut to the picture; floaters keep their full rectangle, even
            // outside it.
            p.row_top = std::max(l.top, 0);
            p.row_bottom = std::min(l.bottom, r.rows);
            p.col_left = std::max(l.left, 0);
            p.col_right = std::min(l.right, r.columns);
        } else {
            p.row_top = l.top;
            p.row_bottom = l.bottom;
            p.col_left = l.left;
            p.col_right = l.right;
        }
        // An empty layer makes no floater, but its channels are still stepped over below so that
        // the next layer's data is found.
        const bool empty = p.row_bottom <= p.row_top || p.col_right <= p.col_left;
        if (!canvas && !empty) {
            photoshop_layer made;
            made.rect = Rect{int16_t(l.top), int16_t(l.left), int16_t(l.bottom), int16_t(l.right)};
            // Widens 8 bits to 16: 255 becomes 65,535 and 128 becomes 32,896.
            made.opacity = uint16_t(l.opacity * 257);
            made.method = method_of(l.blend_key);
            made.has_mask = l.has_transparency();
            // A name of 40 characters is cut to 32, which with the length byte fills the 33 bytes.
            made.name[0] = l.name[0] > 32 ? 32 : l.name[0];
            std::memcpy(made.name + 1, l.name + 1, made.name[0]);
            if (!r.target->add_layer(made)) return 249;
            // Counts the floaters made here and not the layers, since the canvas layer and empty
            // ones take no index.
            p.target = floaters++;
        }
        // Clipping can leave the right edge left of the left one; the width is then taken as 0.
        p.pixels.resize(size_t(std::max(0, p.col_right - p.col_left)));
        for (const layer_channel& c : l.channels) {
            const int32_t start = int32_t(data);
            // Advanced before the empty test, so that the position stays right for skipped layers
            // as well.
            data += c.length;
            if (empty) continue;
            if (int16_t alert = paint_channel(p, c, start, scratch, counts, bytes)) return alert;
        }
    }
    return 0;
}
