/*
 * Turns the current brush and its built dabs into one relocatable block, and such a block back
 * into the current brush. `PenPack` measures the dab set, then writes the fixed record, the offset
 * table and the masks, unless a block kept from an earlier unpacking can be handed out again.
 * `unpack_variant` goes the other way: it checks the record, copies the masks into phase sets of
 * their own, replaces the current blocks and keeps the handle for the next `PenPack`. Offsets read
 * from a block are checked against its size before they are followed.
 */
#include "brush/library/variant_pack.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

constexpr int kMaskFields = kMaxDabPhases * kMaxDabPhases;
// Size (4 bytes), matrix (16), brush tip (2) and phases (2) come first, hence 24; 64 fields of 4
// bytes then end at 280, the packed phase set's length.
constexpr int kMaskFieldsAt = 24;
constexpr int16_t kMessageOutOfMemory = 11;

// Copying byte by byte allows any alignment, which matters because a mask of odd length leaves the
// data after it at an odd offset.
template <typename T>
T get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void put(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A built mask's length: the last entry of its row table.
uint32_t mask_length(const char* record) {
    const dab_mask_header h = dab_mask_header_of(record);
    return dab_mask_row_of(record, h.rows).offset;
}

// The fixed part from the current blocks: the packed flag, the dab table at 516, format 3, the
// variability copies, marker 0 and the current item's name.
void fill_fixed_part(uint8_t* block) {
    // Works on a copy, so the built-dabs flag goes into the record without changing the current
    // pen.
    pen_block pen = current_pen();
    pen.pen_flags |= pen_has_built_dabs;
    pack_variant_record(pen, current_method(), 0, variant_library().current_variant_name, block);
    put<uint32_t>(block + offsetof(pen_block, dab_set), uint32_t(kStoredVariantSize));
}

// Whether a mask record of `length` bytes is one the dab code can walk: its row table and
// every run inside it, each run inside the mask's columns.
bool sound_mask(const uint8_t* m, uint32_t length) {
    if (length < uint32_t(kDabMaskHeaderBytes)) return false;
    const int16_t rows = get<int16_t>(m), columns = get<int16_t>(m + 2);
    if (rows < 0 || columns < 0) return false;
    // Each row entry is 6 bytes, a 32-bit offset and a 16-bit run count, and one more entry
    // follows the last row to hold the total length.
    const uint64_t table_end = uint64_t(kDabMaskHeaderBytes) + 6ull * (uint64_t(rows) + 1);
    if (table_end > length) return false;
    if (get<uint32_t>(m + kDabMaskHeaderBytes + 6 * rows) != length) return false;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* e = m + kDabMaskHeaderBytes + 6 * r;
        uint64_t at = get<uint32_t>(e);
        const uint16_t runs = get<uint16_t>(e + 4);
        for (uint16_t k = 0; k < runs; ++k) {
            if (at < table_end || at + 6 > length) return false;
            const int16_t bytes = get<int16_t>(m + at), first = get<int16_t>(m + at + 2),
                          count = get<int16_t>(m + at + 4);
            // With 10 columns, a run starting at 7 may cover 3 columns; a count of 4 gives 11 and
            // the mask is refused.
            if (count < 0 || first < 0 || first + count > columns) return false;
            // A run holds three 16-bit fields and one byte per column, so 5 columns need at least
            // 11 bytes. Longer is accepted as long as it stays in the mask. The minimum also makes
            // `at` move forward on each pass.
            if (bytes < 6 + count || at + uint64_t(bytes) > length) return false;
            at += uint64_t(bytes);
        }
    }
    return true;
}

// The dab set read out of a packed block whose fixed part has been checked; false (nothing
// kept) when any offset, count or mask does not fit.
bool read_dab_area(const uint8_t* block, uint64_t size, int16_t count, std::vector<dab_phase_set*>& sets,
                   int* rows, int* columns) {
    auto fail = [&] {
        for (dab_phase_set* s : sets) dispose_dab_phase_set(s);
        sets.clear();
        return false;
    };
    if (count < 0) return false;
    const uint64_t table = kStoredVariantSize;
    if (table + 4ull * uint64_t(count) > size) return false;
    for (int i = 0; i < count; ++i) {
        const uint64_t at = get<uint32_t>(block + table + 4 * i);
        // A phase set cannot start inside the offset table: with two sets the table ends at 516 +
        // 8, so 524 is the lowest offset accepted. The sums are done in 64 bits, so a huge stored
        // offset cannot wrap round and pass.
        if (at < table + 4ull * count || at + kPackedPhaseSetBytes > size) return fail();
        const uint8_t* p = block + at;
        const uint16_t n = get<uint16_t>(p + 22);
        if (n < 1 || n > kMaxDabPhases) return fail();
        auto* set = reinterpret_cast<dab_phase_set*>(NewPtrClear(sizeof(dab_phase_set)));
        if (!set) return fail();
        // Listed as soon as it exists, so that `fail` also disposes a set whose masks are only
        // partly read; the cleared allocation keeps its remaining mask fields null.
        sets.push_back(set);
        set->size = get<Fixed>(p);
        for (int k = 0; k < 4; ++k) set->forward_matrix[k] = get<Fixed>(p + 4 + 4 * k);
        set->brush_tip = get<uint16_t>(p + 20);
        set->phases = n;
        for (int j = 0; j < n * n; ++j) {
            // A mask is reached in two steps: the field in the phase set gives the offset of a
            // slot, and the slot gives the offset of the mask's bytes. Each offset is checked
            // before the next read.
            const uint64_t slot = get<uint32_t>(p + kMaskFieldsAt + 4 * j);
            if (slot + 4 > size) return fail();
            const uint64_t mask = get<uint32_t>(block + slot);
            if (mask + kDabMaskHeaderBytes > size) return fail();
            const uint8_t* m = block + mask;
            const int16_t h = get<int16_t>(m);
            // The whole row table must lie in the block before its last entry is read, because
            // that entry supplies the length used for the remaining checks.
            if (h < 0 || mask + kDabMaskHeaderBytes + 6ull * (uint64_t(h) + 1) > size) return fail();
            const uint32_t length = get<uint32_t>(m + kDabMaskHeaderBytes + 6 * h);
            if (mask + length > size || !sound_mask(m, length)) return fail();
            Handle copy = NewHandle(Size(length));
            if (!copy) return fail();
            std::memcpy(*copy, m, length);
            set->masks[j] = copy;
            *rows = std::max<int>(*rows, h);
            *columns = std::max<int>(*columns, get<int16_t>(m + 2));
        }
    }
    return true;
}

}  // namespace

Handle PenPack(int16_t* reused_flag) {
    if (reused_flag) *reused_flag = 0;
    brush_variant_state& variant = brush_variant();
    if (Handle reused = variant.current_packed_variant) {
        // The dab area is laid out already; only the fixed part follows the blocks.
        variant.current_packed_variant = nullptr;
        fill_fixed_part(reinterpret_cast<uint8_t*>(*reused));
        if (reused_flag) *reused_flag = 1;
        return reused;
    }

    const dab_set_state& d = dab_sets();
    const int count = d.dab_set ? d.dab_set_count : 0;
    // The size is added up first so the block is allocated once. For one set with 2 phases, the
    // table ends at 520, the set record at 800 and its four slots at 816, where the first mask
    // begins.
    uint64_t size = kStoredVariantSize + 4ull * uint64_t(count);
    for (int i = 0; i < count; ++i) {
        const dab_phase_set* set = d.dab_set[i];
        const int n = set->phases;
        size += kPackedPhaseSetBytes + 4ull * uint64_t(n * n);
        for (int j = 0; j < n * n; ++j) size += mask_length(*set->masks[j]);
    }
    if (size > 0x7FFFFFFF || !make_room_for_dab_block(int64_t(size))) return nullptr;
    // Cleared memory leaves the mask fields past the first n x n at 0, as the layout asks.
    Handle packed = NewHandleClear(Size(size));
    if (!packed) return nullptr;
    auto* block = reinterpret_cast<uint8_t*>(*packed);
    fill_fixed_part(block);
    put<int16_t>(block + offsetof(pen_block, dab_count), int16_t(count));

    uint32_t at = uint32_t(kStoredVariantSize + 4 * count);
    for (int i = 0; i < count; ++i) {
        const dab_phase_set* set = d.dab_set[i];
        const int n = set->phases;
        const uint32_t start = at;
        put<uint32_t>(block + kStoredVariantSize + 4 * i, start);
        uint8_t* p = block + start;
        put<Fixed>(p, set->size);
        for (int k = 0; k < 4; ++k) put<Fixed>(p + 4 + 4 * k, set->forward_matrix[k]);
        put<uint16_t>(p + 20, set->brush_tip);
        put<uint16_t>(p + 22, uint16_t(n));
        const uint32_t slots = start + kPackedPhaseSetBytes;
        at = slots + uint32_t(4 * n * n);
        uint32_t expected = at;
        for (int j = 0; j < n * n; ++j) {
            const char* m = *set->masks[j];
            const uint32_t length = mask_length(m);
            put<uint32_t>(p + kMaskFieldsAt + 4 * j, slots + uint32_t(4 * j));
            put<uint32_t>(block + slots + 4 * j, at);
            std::memcpy(block + at, m, length);
            at += length;
            expected += length;
        }
        if (at != expected) text_alert("PenPack: Packing error");
    }
    return packed;
}

bool unpack_variant(Handle packed) {
    if (!packed || !*packed) return false;
    const Size size = GetHandleSize(packed);
    if (size < kStoredVariantSize) return false;
    const auto* block = reinterpret_cast<const uint8_t*>(*packed);
    stored_variant fields{};
    // Checked before anything is released, so a false return leaves the current brush and its dabs
    // as they were.
    if (!unpack_variant_record(block, size_t(size), &fields)) return false;

    pen_block& pen = current_pen();
    method_block& method = current_method();
    // Has to run while `pen` still describes the old brush; the new blocks overwrite it below.
    release_brush_dabs(pen);

    std::vector<dab_phase_set*> sets;
    int rows = 0, columns = 0;
    const int16_t count = fields.pen.dab_count;
    bool dabs = (fields.pen.pen_flags & pen_has_built_dabs) &&
                fields.pen.dab_set == uint32_t(kStoredVariantSize) &&
                read_dab_area(block, uint64_t(size), count, sets, &rows, &columns);

    pen = fields.pen;
    method = fields.method;
    // Values outside the range become 1: a source of 0 or 9 does, and so does a rank of 10, while
    // a rank of 9 is kept.
    auto source = [](uint16_t& v) { if (v < 1 || v > 8) v = 1; };
    auto rank = [](uint16_t& v) { if (v < 1 || v > 9) v = 1; };
    uint16_t e;
    e = method.expression_resaturation; source(e); method.expression_resaturation = e;
    e = method.expression_bleed; source(e); method.expression_bleed = e;
    e = method.expression_color; source(e); method.expression_color = e;
    e = method.expression_angle; source(e); method.expression_angle = e;
    e = method.rank_1; rank(e); method.rank_1 = e;
    e = method.rank_2; rank(e); method.rank_2 = e;
    e = method.rank_3; rank(e); method.rank_3 = e;
    // The record's separate variability copies replace the values that came in with the method
    // block.
    method.hue_variability = fields.hue_variability;
    method.saturation_variability = fields.saturation_variability;
    method.value_variability = fields.value_variability;
    apply_bristle_defaults(pen);

    dab_set_state& d = dab_sets();
    // Ends the unpacking with the new blocks in place but no dabs. It disposes the sets read so
    // far and the packed handle too, so the caller must not use the handle after a true return.
    auto unbuilt = [&] {
        for (dab_phase_set* s : sets) dispose_dab_phase_set(s);
        pen.dab_count = 0;
        pen.dab_set = 0;
        built_pen_block() = pen;
        built_pen_block().min_size = 0;
        built_pen_block().max_size = 0;
        DisposeHandle(packed);
    };
    if (!dabs || count == 0) {
        // A count of 0 goes on below and is kept as a packed variant with an empty dab set.
        if (count != 0) {  // damaged: taken as a variant without dabs
            unbuilt();
            return true;
        }
    }

    release_dab_scratch_buffers();
    // The pixel buffer fits the largest row count and the largest column count over all masks, at
    // 4 bytes a pixel: 20 rows by 30 columns take 2400 bytes. With no masks the three requests are
    // still 4, 4 and 1 bytes, not zero.
    const int64_t need = int64_t(rows) * columns * 4;
    release_room_for_dab_block(need);
    d.dab_pixel_buffer = reinterpret_cast<uint32_t*>(NewPtr(Size(std::max<int64_t>(need, 4))));
    d.dab_row_buffer = reinterpret_cast<uint32_t*>(NewPtr(Size(std::max(columns, 1) * 4)));
    d.dab_row_bytes = reinterpret_cast<uint8_t*>(NewPtr(Size(std::max(columns, 1))));
    if (!d.dab_pixel_buffer || !d.dab_row_buffer || !d.dab_row_bytes) {
        release_dab_scratch_buffers();
        unbuilt();
        message_alert(kMessageOutOfMemory);
        return true;
    }
    d.max_dab_rows = int16_t(rows);
    d.max_dab_columns = int16_t(columns);
    if (count > 0) {
        auto** table = reinterpret_cast<dab_phase_set**>(NewPtrClear(Size(count * sizeof(void*))));
        if (!table) {
            unbuilt();
            message_alert(kMessageOutOfMemory);
            return true;
        }
        // From here the phase sets belong to the dab state; `sets` only holds the same pointers,
        // so `unbuilt` must not be called any more.
        std::copy(sets.begin(), sets.end(), table);
        d.dab_set = table;
        d.dab_set_count = count;
        // Only tells that there is a set; the table itself is reached through `d.dab_set`.
        pen.dab_set = 1;
    } else {
        pen.dab_set = 0;
    }
    // Copied after `dab_set` is settled, so the built block agrees with the current pen.
    built_pen_block() = pen;
    brush_variant().current_packed_variant = packed;
    return true;
}
