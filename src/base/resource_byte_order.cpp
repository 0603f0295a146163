/*
 * Converts loaded resource data between big-endian storage and the little-endian processor, in
 * place, by a field layout chosen from the resource type. The hook entry checks its arguments,
 * wraps the bytes in a Block and hands it to convert, which applies the layout for that type. A
 * swap undoes itself, so one list of offsets serves loading and storing; the direction matters
 * just where a count or rectangle inside the data decides how much follows. Block tests bounds at
 * each swap, so layouts may name offsets that a short resource does not reach.
 */
#include "base/resource_byte_order.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/core/types.h"
#include "platform/resources/resources.h"

// The swaps below are unconditional. On a big-endian processor the stored bytes would already be
// in native order and swapping would scramble them, so such a build is stopped here.
static_assert(std::endian::native == std::endian::little,
              "resources are converted for a little-endian processor");

// An entry's position is the type index the hook receives, so moving an entry changes which layout
// an index selects. The closing zero sits at index 62, which swap_resource_bytes refuses.
const uint32_t resource_type_table[resource_type_count + 1] = {
    four_cc("nrct"), four_cc("SLDS"), four_cc("QVKT"), four_cc("QVVG"), four_cc("QVPG"),
    four_cc("PLOC"), four_cc("PTRP"), four_cc("NEWP"), four_cc("CPHR"), four_cc("PGIN"),
    four_cc("DTAB"), four_cc("ARPL"), four_cc("PBDF"), four_cc("RECS"), four_cc("RECC"),
    four_cc("ENCV"), four_cc("SCRE"), four_cc("FHUF"), four_cc("FENC"), four_cc("BSDP"),
    four_cc("PST2"), four_cc("LITP"), four_cc("LITE"), four_cc("BLKS"), four_cc("BLKC"),
    four_cc("BIWP"), four_cc("QVEP"), four_cc("QVMX"), four_cc("SVSF"), four_cc("ANNO"),
    four_cc("FLOT"), four_cc("FLO2"), four_cc("IPAR"), four_cc("ITEM"), four_cc("PCOL"),
    four_cc("EMAP"), four_cc("PPIC"), four_cc("T3BS"), four_cc("T3BB"), four_cc("T3PC"),
    four_cc("T3P8"), four_cc("X3IN"), four_cc("QVBI"), four_cc("QVPI"), four_cc("QVRI"),
    four_cc("SESP"), four_cc("QVRA"), four_cc("T3BP"), four_cc("NOTE"), four_cc("T3PA"),
    four_cc("SCDA"), four_cc("WEAV"), four_cc("QVWI"), four_cc("SESP"), four_cc("QVCM"),
    four_cc("T3IN"), four_cc("UNPR"), four_cc("RULR"), four_cc("GUID"), four_cc("NETP"),
    four_cc("SHPF"), four_cc("T4RE"), 0,
};

namespace {

// One block of resource bytes. Every conversion goes through these, and each touches a value
// only when the whole value lies inside the block.
class Block {
public:
    Block(uint8_t* p, size_t n) : p_(p), n_(n) {}

    size_t size() const { return n_; }
    // The offset is tested first so that n_ - offset cannot wrap below zero; writing it as offset
    // + width could overflow for a large offset. With 10 bytes, offset 8 fits a width of 2 but not
    // 4.
    bool fits(size_t offset, size_t width) const { return offset <= n_ && width <= n_ - offset; }

    void s16(size_t offset) {
        if (fits(offset, 2)) std::swap(p_[offset], p_[offset + 1]);
    }
    void s32(size_t offset) {
        if (!fits(offset, 4)) return;
        std::swap(p_[offset], p_[offset + 3]);
        std::swap(p_[offset + 1], p_[offset + 2]);
    }
    // A 12-byte field is taken as three 32-bit values, converted only as a whole.
    void s96(size_t offset) {
        if (!fits(offset, 12)) return;
        s32(offset);
        s32(offset + 4);
        s32(offset + 8);
    }

    // `count` values from `offset`, as many as fit.
    void run16(size_t offset, size_t count) { run(offset, count, 2, &Block::s16); }
    void run32(size_t offset, size_t count) { run(offset, count, 4, &Block::s32); }
    void run96(size_t offset, size_t count) { run(offset, count, 12, &Block::s96); }
    // Every whole value from `offset` to the end.
    void tail16(size_t offset) { run16(offset, n_); }
    // Passing the byte size as the count is a safe overestimate, because run cuts it to the whole
    // values that remain.
    void tail32(size_t offset) { run32(offset, n_); }

    // Up to `count` records of `record_size` bytes from `offset`; a record that would reach
    // past the end is left whole.
    template <typename Fn>
    void records(size_t offset, int64_t count, size_t record_size, Fn fn) {
        if (count <= 0 || offset > n_) return;
        // With 100 bytes, offset 4 and 20-byte records, (100 - 4) / 20 gives 4 records, even if
        // the data claims 9. The count is cut to n_ before the cast so that a large 64-bit count
        // is not truncated.
        size_t n = std::min<size_t>(size_t(std::min<int64_t>(count, int64_t(n_))),
                                    (n_ - offset) / record_size);
        for (size_t i = 0; i < n; ++i) {
            // Each record becomes a Block of its own, so the callback uses offsets from the
            // record's start and cannot reach into the next record.
            Block record(p_ + offset + i * record_size, record_size);
            fn(record);
        }
    }

    // A signed 16-bit value in the processor's order; 0 when it does not fit.
    int16_t host16(size_t offset) const {
        if (!fits(offset, 2)) return 0;
        int16_t v;
        // Copied rather than read through a cast pointer, since the offset need not be aligned.
        std::memcpy(&v, p_ + offset, 2);
        return v;
    }
    uint8_t byte(size_t offset) const { return offset < n_ ? p_[offset] : 0; }

private:
    void run(size_t offset, size_t count, size_t width, void (Block::*one)(size_t)) {
        if (offset > n_) return;
        count = std::min(count, (n_ - offset) / width);
        for (size_t i = 0; i < count; ++i) (this->*one)(offset + i * width);
    }

    uint8_t* p_;
    size_t n_;
};

// A 16-bit count or size held in the data, read in the processor's order: after converting
// it when loading, before converting it when storing. The same value drives both directions.
int16_t convert_count(Block& b, size_t offset, bool loading) {
    if (loading) b.s16(offset);
    int16_t value = b.host16(offset);
    // When storing, the swap has to follow the read: a count of 3 swapped first would be read as
    // 768, and the wrong number of records would be converted.
    if (!loading) b.s16(offset);
    return value;
}

// An 8-byte rectangle header (top, left, bottom, right), then pixels of 32, 16 or 8 bits,
// whichever the rectangle's area fits into.
void convert_pixel_block(Block& b, bool loading) {
    if (loading) b.run16(0, 4);
    int64_t area = 0;
    bool whole_header = b.fits(0, 8);
    if (whole_header) {
        int64_t top = b.host16(0), left = b.host16(2), bottom = b.host16(4), right = b.host16(6);
        area = (right - left) * (bottom - top);
    }
    if (!loading) b.run16(0, 4);
    if (!whole_header) return;
    int64_t d = int64_t(b.size()) - 8;
    // The widest pixel that fits wins. For a 10 by 10 rectangle the area is 100: 400 bytes after
    // the header are taken as 32-bit pixels, 200 as 16-bit, and 100 are left alone because single
    // bytes have no order. An area of 0 passes the first test, so the bytes that follow are
    // converted as 32-bit values.
    if (4 * area <= d)
        b.tail32(8);
    else if (2 * area <= d)
        b.tail16(8);
}

// The calls cover bytes 0 to 451 without overlap, apart from the gap noted below. A field swapped
// twice would return to its stored order, so each range must start where the last one ended: 13
// values of 4 bytes from 2 end at 54, where the next field begins.
void convert_qvvg(Block& b) {
    b.s16(0);
    b.run32(2, 13);
    b.s16(54);
    b.s16(56);
    b.s32(58);
    b.run16(62, 6);
    b.run32(74, 10);
    b.run16(114, 3);
    b.run32(120, 4);
    b.s16(136);
    b.run32(138, 3);
    b.run16(150, 6);
    b.s32(162);
    b.s32(166);
    b.run16(170, 6);
    b.s32(182);
    b.s16(188);  // 186-187 are left
    b.s32(190);
    b.run16(194, 4);
    b.s32(202);
    b.s16(206);
    b.s16(208);
    b.run32(210, 3);
    b.s16(222);
    b.s16(224);
    b.run32(226, 56);
    b.s16(450);
}

void convert_qvep(Block& b) {
    b.s16(0);
    b.s16(2);
    b.run96(4, 8);
    b.run16(100, 10);
    // 120-477 are left; then eight groups of 11 or 21 entries.
    static const struct {
        uint16_t offset, entries;
    } groups[] = {{478, 11},  {652, 11},  {826, 11},  {1000, 11},
                  {1174, 21}, {1468, 21}, {1762, 21}, {2056, 21}};
    // A group takes 42 bytes plus 12 for each entry: 11 entries make 174 bytes, so 478 leads to
    // 652, and 21 entries make 294, so 2056 leads to 2350, where the last run starts.
    for (auto g : groups) {
        b.s16(g.offset);
        b.s96(g.offset + 2);
        b.s96(g.offset + 14);
        b.s96(g.offset + 26);
        b.run96(g.offset + 42, g.entries);  // 38-41 of the group are left
    }
    b.run16(2350, 1025);
}

void convert_qvmx(Block& b, bool loading) {
    b.s16(0);
    int64_t k = convert_count(b, 2, loading);
    for (size_t offset = 68; offset <= 128; offset += 12) b.s96(offset);
    b.run96(204, 60);
    b.run16(924, 4);
    b.s96(932);
    // The value at offset 2 is the side of a cube of 8-byte records: 2 gives 8 records, or 64
    // bytes. It is held in 64 bits because the cube of a 16-bit value can exceed 32 bits. Zero or
    // a negative side converts no records.
    b.records(1436, k > 0 ? k * k * k : 0, 8, [](Block& r) { r.run16(0, 4); });
}

void convert_encv(Block& b, bool loading) {
    int16_t count = convert_count(b, 0, loading);
    b.s16(2);
    // The count read above comes from the data and may be negative or too large; records ignores
    // the first and cuts the second. Bytes 0-7 and 16-19 of each record stay as stored.
    b.records(4, count, 20, [](Block& r) {
        r.s32(8);
        r.s16(12);
        r.s16(14);
    });
}

void convert_qvcm(Block& b, bool loading) {
    int16_t count = convert_count(b, 0, loading);
    // Bytes 8-9 and 14-45 of each 46-byte record stay as stored.
    b.records(2, count, 46, [](Block& r) {
        r.s32(0);
        r.s32(4);
        r.s16(10);
        r.s16(12);
    });
}

// 'FLOT' and 'FLO2'.
void convert_floater(Block& b) {
    b.s16(0);
    b.s16(2);
    b.s16(6);  // 4-5 are left
    b.s32(8);
    b.s16(12);
    b.s16(14);
    b.tail16(16);
}

// Bytes 8-11, 14-15 and 32-287 are left as stored, as is everything from 340 on.
void convert_ipar(Block& b) {
    b.s32(0);
    b.s32(4);
    b.s16(12);
    b.s16(16);
    b.s16(18);
    b.s32(20);
    b.s32(24);
    b.s16(28);
    b.s16(30);
    // 288 and 292 open the run of twelve 32-bit transform values that ends at 336; they are
    // converted with it, so they read natively like the rest and stay big-endian on file.
    b.run32(288, 13);
}

void convert(OSType type, Block& b, bool loading) {
    // Signed on purpose: for a resource shorter than a fixed header, n - 52 or n - 60 gives a
    // count of zero or less, which records ignores. Unsigned, it would wrap to a huge count.
    const int64_t n = int64_t(b.size());
    switch (type) {
        case four_cc("nrct"):
        case four_cc("PLOC"):
        case four_cc("FHUF"):
            b.tail16(0);
            break;
        case four_cc("SLDS"):
            b.s16(0);
            b.s16(2);
            break;
        case four_cc("QVKT"):
        case four_cc("ITEM"):
            b.tail32(0);
            break;
        case four_cc("QVVG"):
            convert_qvvg(b);
            break;
        case four_cc("QVPG"):
            b.run16(0, 5);
            b.run32(10, 3);
            break;
        case four_cc("PTRP"):
        case four_cc("NETP"):
            b.s16(2);
            break;
        case four_cc("NEWP"):
            b.s32(0);
            b.s32(4);
            b.s16(8);
            b.s16(10);
            b.s32(12);
            b.s16(16);
            b.s32(18);
            break;
        case four_cc("CPHR"):
        case four_cc("PCOL"):
            b.s32(0);
            break;
        case four_cc("DTAB"):
            // The size decides here: data of 1000 bytes or more stays exactly as stored.
            if (n < 1000) b.tail16(0);
            break;
        case four_cc("ARPL"):
            b.records(0, n / 16, 16, [](Block& r) { r.run32(0, 4); });
            break;
        case four_cc("ENCV"):
            convert_encv(b, loading);
            break;
        case four_cc("FENC"):
            b.records(0, n / 16, 16, [](Block& r) {
                r.run16(2, 3);  // 0-1 are left
                r.s32(8);
                r.s32(12);
            });
            break;
        case four_cc("BSDP"):
            b.run16(0, 4);
            b.s32(8);
            b.s32(12);
            b.run32(16, 9);
            b.records(52, (n - 52) / 24, 24, [](Block& r) { r.run32(0, 6); });
            break;
        case four_cc("PST2"):
            b.s16(0);
            b.tail32(2);
            break;
        case four_cc("LITP"):
        case four_cc("BIWP"):
            b.run16(0, 5);
            break;
        case four_cc("LITE"):
            b.s16(0);
            b.s16(2);
            b.run32(4, 4);
            b.run32(20, 10);
            b.records(60, (n - 60) / 80, 80, [](Block& r) { r.run32(0, 20); });
            break;
        case four_cc("QVEP"):
            convert_qvep(b);
            break;
        case four_cc("QVMX"):
            convert_qvmx(b, loading);
            break;
        case four_cc("ANNO"):
            b.records(0, n / 40, 40, [](Block& r) { r.run16(0, 4); });
            break;
        case four_cc("FLOT"):
        case four_cc("FLO2"):
            convert_floater(b);
            break;
        case four_cc("IPAR"):
            convert_ipar(b);
            break;
        case four_cc("PPIC"):
            b.run16(0, 10);
            break;
        case four_cc("T3BS"):
        case four_cc("T3P8"):
            b.run16(0, 4);
            break;
        case four_cc("T3BB"):
        case four_cc("T3PC"):
        case four_cc("X3IN"):
        case four_cc("QVBI"):
        case four_cc("QVPI"):
        case four_cc("QVRI"):
        case four_cc("SESP"):
        case four_cc("QVWI"):
            convert_pixel_block(b, loading);
            break;
        case four_cc("QVRA"):
            b.run16(0, 4);
            b.tail32(8);
            break;
        case four_cc("T3BP"):
            b.s32(2);
            b.s32(6);
            b.s16(10);
            b.s16(12);
            // Byte 1 is outside the swapped fields, so it reads the same when loading and storing,
            // and both directions agree on whether the tail is converted.
            if (b.byte(1) != 0) b.tail32(14);
            break;
        case four_cc("SCDA"):
            b.run16(0, 8);
            b.tail32(16);
            break;
        case four_cc("WEAV"):
            b.run16(0, 6);
            b.s16(4108);
            b.s16(4110);
            b.s32(5136);
            b.run32(5396, 256);
            break;
        case four_cc("QVCM"):
            convert_qvcm(b, loading);
            break;
        case four_cc("T3IN"):
            b.run16(0, 6);
            b.s32(12);
            b.s32(16);
            break;
        case four_cc("RULR"):
            b.s16(2);
            b.s32(4);
            b.s32(8);
            break;
        case four_cc("GUID"):
            b.records(0, n / 10, 10, [](Block& r) {
                // The two values cover bytes 1-8, so byte 9 of the record is left as well.
                r.s32(1);  // byte 0 is left
                r.s32(5);
            });
            break;
        case four_cc("SHPF"):
            b.run32(0, 11);
            b.run16(44, 4);
            b.s32(52);
            break;
        default:  // no rule: 'PGIN', 'PBDF', the script chunks, 'SVSF', 'NOTE', 'T4RE', ...
            break;
    }
}

}  // namespace

int swap_resource_bytes(int16_t direction, uint16_t type_index, int32_t size, void* data) {
    // A negative size must be refused before the cast below, which would turn it into an enormous
    // block length.
    if (type_index >= resource_type_count || size <= 0 || !data) return 1;
    Block b(static_cast<uint8_t*>(data), size_t(size));
    convert(resource_type_table[type_index], b, direction != 0);
    return 1;
}

int resource_flip_hook(int16_t direction, uint16_t type_index, int32_t size, void* data) {
    return swap_resource_bytes(direction, type_index, size, data);
}

void install_resource_byte_order_hook() {
    // The table registered here has to be the one swap_resource_bytes indexes; with another table
    // the same index would select a different layout.
    SetResourceByteOrderHook(resource_type_table, resource_flip_hook);
}
