/*
 * Keeps typed records and pixel tiles in one library file made of equal blocks. Block 0 holds the
 * header and then records; later blocks are record groups chained from the header, tiles, or free
 * blocks on a list of their own. Adding a record takes space from a chain of 'FREE' records and,
 * when none fits, may add a group; deleting turns a record back into a 'FREE' one. Items are read
 * by walking block 0 and then the groups, with the position kept in the store. Headers and links
 * are big-endian in the file and host order in memory.
 */
#include "materials/library_store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "materials/library_kinds.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "ui/alerts.h"
#include "ui/volumes.h"

static_assert(std::endian::native == std::endian::little, "store records are swapped in place");

namespace {

constexpr OSType kFree = four_cc("FREE");
constexpr OSType kFlot = four_cc("FLOT");
constexpr OSType kPict = four_cc("PICT");
constexpr OSType kFrisket = four_cc("QVKT");
// A free-record chain longer than this is taken for a loop, and add_attr_record gives up with an
// alert instead of following it forever.
constexpr int kFreeChainLimit = 10000;
// A new group's one free record: the rest of its block after the group header.
constexpr int32_t kGroupFreeSize = kStoreBlockSize - kStoreGroupHeaderSize;
// Positions are 32-bit; a store never grows past what they can reach.
constexpr int32_t kMaxBlocks = INT32_MAX / kStoreBlockSize;

void swap16(uint8_t* p) { std::swap(p[0], p[1]); }
void swap32(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}
// Goes through memcpy because the fields are read out of a byte buffer, where a direct 16-bit load
// could break the alignment and aliasing rules.
uint16_t host16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t host32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// One to three bytes at the end that do not fill a word stay as they are: of 10 bytes, the first 8
// are swapped.
void swap_words(uint8_t* p, size_t size) {
    for (size_t i = 0; i + 4 <= size; i += 4) swap32(p + i);
}

// Checks against the end of the file, not of the block, because a record in a group may run on
// past its first block. The sums are 64-bit so that a bad address or size cannot wrap around into
// range.
bool valid_position(const library_store* s, attr_address a, int64_t length) {
    if (a.block < 0 || a.offset < 0 || length < 0) return false;
    int64_t start = int64_t(a.block) * kStoreBlockSize + a.offset;
    return start + length <= int64_t(s->header.block_count) * kStoreBlockSize;
}

// Writes still allowed before an injected failure; -1 = no failure injected.
int32_t writes_before_failure = -1;

bool file_io(library_store* s, bool writing, int64_t position, void* buffer, int32_t count) {
    if (!s || !s->open || position < 0 || position + count > INT32_MAX) return false;
    // The count runs down once per write: with 2, two writes go through and the third fails. It
    // then stands at -1, so later writes work again. Changes of file length are not counted.
    if (writing && writes_before_failure >= 0 && writes_before_failure-- == 0) {
        s->result = ioErr;
        return false;
    }
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = s->ref_num;
    pb.ioParam.ioBuffer = static_cast<Ptr>(buffer);
    pb.ioParam.ioReqCount = count;
    pb.ioParam.ioPosMode = fsFromStart;
    pb.ioParam.ioPosOffset = int32_t(position);
    s->result = writing ? PBWrite(&pb) : PBRead(&pb);
    // A transfer that moves fewer bytes than asked is a failure even when the call itself reports
    // no error.
    return s->result == noErr && pb.ioParam.ioActCount == count;
}

bool read_at(library_store* s, attr_address a, void* buffer, int32_t count) {
    if (!valid_position(s, a, count)) return false;
    return file_io(s, false, int64_t(a.block) * kStoreBlockSize + a.offset, buffer, count);
}
bool write_at(library_store* s, attr_address a, const void* buffer, int32_t count) {
    if (!valid_position(s, a, count)) return false;
    return file_io(s, true, int64_t(a.block) * kStoreBlockSize + a.offset,
                   const_cast<void*>(buffer), count);
}

bool set_length(library_store* s, int32_t blocks) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = s->ref_num;
    // The product stays within 32 bits only while `blocks` is at most kMaxBlocks, so callers that
    // grow the file check that limit first.
    pb.ioParam.ioMisc = blocks * kStoreBlockSize;
    s->result = PBSetEOF(&pb);
    return s->result == noErr;
}

int32_t file_length(library_store* s) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = s->ref_num;
    s->result = PBGetEOF(&pb);
    return s->result == noErr ? pb.ioParam.ioMisc : -1;
}

// The nine fields take the first 36 bytes, each big-endian, and the rest of the header is zeroed.
// decode_header reads them back in the same order, so the two must change together.
void encode_header(const store_header& h, uint8_t* out) {
    std::memset(out, 0, kStoreHeaderSize);
    be::put32(out + 0, h.file_type);
    be::put32(out + 4, uint32_t(h.first_free_block));
    be::put32(out + 8, uint32_t(h.free_block_count));
    be::put32(out + 12, uint32_t(h.first_group));
    be::put32(out + 16, uint32_t(h.first_free_record.block));
    be::put32(out + 20, uint32_t(h.first_free_record.offset));
    be::put32(out + 24, uint32_t(h.free_record_count));
    be::put32(out + 28, uint32_t(h.item_count));
    be::put32(out + 32, uint32_t(h.block_count));
}

store_header decode_header(const uint8_t* in) {
    be::Reader r(in, kStoreHeaderSize);
    store_header h{};
    h.file_type = r.u32();
    h.first_free_block = r.i32();
    h.free_block_count = r.i32();
    h.first_group = r.i32();
    h.first_free_record.block = r.i32();
    h.first_free_record.offset = r.i32();
    h.free_record_count = r.i32();
    h.item_count = r.i32();
    h.block_count = r.i32();
    return h;
}

bool block_in_file(const store_header& h, int32_t block) {
    return block >= 0 && block < h.block_count;
}

// A store is usable only when its header describes the file it sits in.
bool header_fits_file(const store_header& h, int32_t length) {
    const library_kind* kind = library_kind_for_file_type(h.file_type);
    if (!kind || kind->storage != library_storage::block_store) return false;
    if (h.block_count < 1 || h.block_count > kMaxBlocks) return false;
    // The length must match exactly: a header that counts 3 blocks needs a file of 3 *
    // kStoreBlockSize bytes. This is why code that grows the file must keep the header's count in
    // step with it. A length of -1 from a failed query is refused as well.
    if (length < 0 || int64_t(length) != int64_t(h.block_count) * kStoreBlockSize) return false;
    if (h.first_free_block != -1 && !block_in_file(h, h.first_free_block)) return false;
    if (h.first_group != -1 && !block_in_file(h, h.first_group)) return false;
    const attr_address& f = h.first_free_record;
    // Block -1 means there is no free record. Otherwise the address must leave room for a whole
    // record header before the end of its block.
    if (f.block != -1 && (!block_in_file(h, f.block) || f.offset < 0 ||
                          f.offset > kStoreBlockSize - kStoreRecordHeaderSize))
        return false;
    return h.free_block_count >= 0 && h.free_record_count >= 0 && h.item_count >= 0;
}

void damaged_alert(ConstStr255Param name);

// A record that lies outside the file or whose counts run past its data: the store is
// damaged there.
Handle damaged_record(const library_store* s) {
    damaged_alert(s->name);
    return nullptr;
}

void damaged_alert(ConstStr255Param name) {
    std::string text = "The library \"" + std::string(reinterpret_cast<const char*>(name + 1),
                                                      name[0]) +
                       "\" is damaged and cannot be opened.";
    text_alert(text.c_str());
}

// A 'FREE' record keeps the address of the next one in the first 8 bytes of its data, block then
// offset. A negative block ends the chain.
bool read_link(library_store* s, attr_address record, attr_address* link) {
    uint8_t b[8];
    if (!read_at(s, {record.block, record.offset + kStoreRecordHeaderSize}, b, 8)) return false;
    link->block = int32_t(be::get32(b));
    link->offset = int32_t(be::get32(b + 4));
    return true;
}
bool write_link(library_store* s, attr_address record, attr_address link) {
    uint8_t b[8];
    be::put32(b, uint32_t(link.block));
    be::put32(b + 4, uint32_t(link.offset));
    return write_at(s, {record.block, record.offset + kStoreRecordHeaderSize}, b, 8);
}

// The number of 32-bit words that follow a 'FLOT' record's 248 bytes, from its host-order
// flags and counts.
int64_t flot_list_words(const uint8_t* data) {
    // The flags choose the shape of the list: 3 down and 4 across give 12 words, but with
    // flot_group set the same 3 down give 6 and across is ignored. Negative counts return -1,
    // which the caller treats as not fitting.
    uint32_t flags = host32(data + flot_flags);
    int64_t down = int16_t(host16(data + flot_down));
    int64_t across = int16_t(host16(data + flot_across));
    if (flags & flot_group) return down < 0 ? -1 : down * 2;
    if (down < 0 || across < 0) return -1;
    return down * across;
}

// Swapping is its own inverse, so this one routine serves both directions. The bytes it does not
// name, 56 to 119 and those from 124 on, are the same in the file and in memory.
void convert_flot_fields(uint8_t* d) {
    swap32(d + 0);
    for (int o : {4, 6, 8, 10}) swap16(d + o);
    swap32(d + 12);
    swap16(d + 16);
    swap16(d + 18);
    for (int o = 20; o < 56; o += 4) swap32(d + o);
    swap16(d + 120);
    swap16(d + 122);
}

}  // namespace

// Converts a record's data in place between file order and host order. Types not listed pass
// through unchanged. False means a 'FLOT' record is too short or its counts ask for a longer list
// than its data holds.
bool convert_store_record(OSType type, uint8_t* data, size_t size, bool to_file) {
    if (!data) return size == 0;
    switch (type) {
        case kFree:
            if (size >= 8) swap_words(data, 8);
            return true;
        case kPict:
        case kFrisket:
            swap_words(data, size);
            return true;
        case kFlot: {
            if (size < size_t(kStoreItemRecordSize)) return false;
            // The list length can be worked out only while the fields are in host order. They are
            // therefore swapped before counting on the way in, and after counting on the way out.
            if (!to_file) convert_flot_fields(data);
            int64_t words = flot_list_words(data);
            bool fits = words >= 0 &&
                        words <= int64_t(size - size_t(kStoreItemRecordSize)) / 4;
            if (fits) swap_words(data + kStoreItemRecordSize, size_t(words) * 4);
            if (to_file) convert_flot_fields(data);
            return fits;
        }
        default:
            return true;
    }
}

// Returns a store that the caller must release with close_library_store, with its walk set to the
// first record. A file that cannot be opened gives null without an alert; a header that cannot be
// read or does not fit the file gives null after the damage alert.
library_store* open_library_store(ConstStr255Param name, int16_t volume) {
    if (!name || name[0] == 0 || name[0] > 63) return nullptr;
    auto* s = reinterpret_cast<library_store*>(NewPtrClear(sizeof(library_store)));
    if (!s) return nullptr;
    ParamBlockRec vol{};
    vol.volumeParam.ioVRefNum = volume;
    // The store is opened read-only when the volume is locked, has no free blocks left or cannot
    // be queried. The allocating, adding and deleting calls then refuse to work.
    bool protect = PBGetVInfo(&vol) != noErr ||
                   (vol.volumeParam.ioVAtrb & (kHardwareLockMask | kSoftwareLockMask)) != 0 ||
                   vol.volumeParam.ioVFrBlk == 0;
    std::memcpy(s->name, name, size_t(name[0]) + 1);
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = s->name;
    pb.ioParam.ioVRefNum = volume;
    pb.ioParam.ioPermssn = protect ? fsRdPerm : fsRdWrPerm;
    if (PBOpen(&pb) != noErr) {
        DisposePtr(reinterpret_cast<Ptr>(s));
        return nullptr;
    }
    s->ref_num = pb.ioParam.ioRefNum;
    s->open = true;
    s->read_only = protect;
    s->volume = volume;
    uint8_t raw[kStoreHeaderSize];
    bool read = file_io(s, false, 0, raw, kStoreHeaderSize);
    if (read) s->header = decode_header(raw);
    if (!read || !header_fits_file(s->header, file_length(s))) {
        damaged_alert(name);
        ParamBlockRec close{};
        close.ioParam.ioRefNum = s->ref_num;
        PBClose(&close);
        DisposePtr(reinterpret_cast<Ptr>(s));
        return nullptr;
    }
    rewind_library_store(s);
    return s;
}

// Flushes the volume after closing the file, then frees the store, so the pointer must not be used
// again. Null is accepted.
void close_library_store(library_store* store) {
    if (!store) return;
    if (store->open) {
        ParamBlockRec pb{};
        pb.ioParam.ioRefNum = store->ref_num;
        PBClose(&pb);
        store->open = false;
        flush_volume(store->volume);
    }
    DisposePtr(reinterpret_cast<Ptr>(store));
}

// Replaces whatever file has this name with a store of one block: the header, then a single 'FREE'
// record filling the rest. The result tells whether the length and that block were written;
// setting the file's type and creator does not affect it.
bool create_library_store(ConstStr255Param name, int16_t volume, OSType file_type) {
    const library_kind* kind = library_kind_for_file_type(file_type);
    if (!kind || kind->storage != library_storage::block_store) return false;
    if (!name || name[0] == 0 || name[0] > 63) return false;
    FSDelete(name, volume);
    Create(name, volume, kLibraryCreator, file_type);
    library_store s{};
    if (FSOpen(name, volume, &s.ref_num) != noErr) return false;
    s.open = true;
    // No free blocks, no groups and no items: one free record right behind the header, in a file
    // of one block.
    s.header = {file_type, -1, 0, -1, {0, kStoreHeaderSize}, 1, 0, 1};
    bool ok = set_length(&s, 1);
    if (ok) {
        std::vector<uint8_t> block(kStoreBlockSize, 0);
        encode_header(s.header, block.data());
        uint8_t* free_record = block.data() + kStoreHeaderSize;
        be::put32(free_record, uint32_t(kStoreBlockSize - kStoreHeaderSize));
        be::put32(free_record + 4, kFree);
        be::put32(free_record + 16, uint32_t(-1));
        ok = file_io(&s, true, 0, block.data(), kStoreBlockSize);
    }
    FSClose(s.ref_num);
    FInfo info{};
    if (GetFInfo(name, volume, &info) == noErr) {
        info.fdType = file_type;
        info.fdCreator = kLibraryCreator;
        SetFInfo(name, volume, &info);
    }
    flush_volume(volume);
    return ok;
}

bool read_store_header(library_store* store) {
    uint8_t raw[kStoreHeaderSize];
    if (!file_io(store, false, 0, raw, kStoreHeaderSize)) return false;
    store->header = decode_header(raw);
    return true;
}

// Writes the whole header from memory, so any field changed since the last write goes to the file
// with it.
bool write_store_header(library_store* store) {
    if (!store) return false;
    uint8_t raw[kStoreHeaderSize];
    encode_header(store->header, raw);
    return file_io(store, true, 0, raw, kStoreHeaderSize);
}

// A free block holds the number of the next free block in its first 4 bytes, with -1 at the end of
// the list. `next` is left alone on failure.
bool read_free_block_link(library_store* store, int32_t block, int32_t* next) {
    uint8_t b[4];
    if (!store || !block_in_file(store->header, block) || !read_at(store, {block, 0}, b, 4))
        return false;
    *next = int32_t(be::get32(b));
    return true;
}

bool write_free_block_link(library_store* store, int32_t block, int32_t next) {
    uint8_t b[4];
    be::put32(b, uint32_t(next));
    return store && block > 0 && write_at(store, {block, 0}, b, 4);
}

// A group's first block starts with the number of the next group and the group's length in bytes.
// Block 0 is refused because the store header sits there.
bool read_group_header(library_store* store, int32_t block, int32_t* next_group,
                       int32_t* length) {
    uint8_t b[kStoreGroupHeaderSize];
    if (!store || block <= 0 || !read_at(store, {block, 0}, b, kStoreGroupHeaderSize))
        return false;
    *next_group = int32_t(be::get32(b));
    *length = int32_t(be::get32(b + 4));
    return true;
}

bool write_group_header(library_store* store, int32_t block, int32_t next_group,
                        int32_t length) {
    uint8_t b[kStoreGroupHeaderSize] = {};
    be::put32(b, uint32_t(next_group));
    be::put32(b + 4, uint32_t(length));
    return store && block > 0 && write_at(store, {block, 0}, b, kStoreGroupHeaderSize);
}

// The size read here counts the record header as well as the data, so adding it to the record's
// address gives the next record. Nothing is checked about the size; callers must do that before
// relying on it.
bool read_record_header(library_store* store, attr_address address, int32_t* size,
                        OSType* type) {
    uint8_t b[kStoreRecordHeaderSize];
    if (!store || !read_at(store, address, b, kStoreRecordHeaderSize)) return false;
    *size = int32_t(be::get32(b));
    *type = be::get32(b + 4);
    return true;
}

bool write_record_header(library_store* store, attr_address address, int32_t size,
                         OSType type) {
    // Header bytes after the size and type are written as zero, whatever was there before.
    uint8_t b[kStoreRecordHeaderSize] = {};
    be::put32(b, uint32_t(size));
    be::put32(b + 4, type);
    return store && write_at(store, address, b, kStoreRecordHeaderSize);
}

// Returns the first of `n` adjacent blocks, or -1. A request for one block takes the head of the
// free list when there is one; otherwise the file grows. The block's old contents are not cleared,
// so the caller has to write it before linking it anywhere.
int32_t alloc_store_blocks(library_store* store, int32_t n) {
    if (!store || !store->open || store->read_only) return -1;
    store_header& h = store->header;
    if (n < 2 && h.first_free_block != -1) {
        int32_t block = h.first_free_block, next = -1;
        if (block <= 0 || !read_free_block_link(store, block, &next)) return -1;
        // The next link becomes the new list head, so it is checked before it can reach the
        // header: a head outside the file would keep the store from opening.
        if (next != -1 && (next <= 0 || next >= h.block_count)) return -1;  // a broken list
        h.first_free_block = next;
        h.free_block_count = h.free_block_count > 0 ? h.free_block_count - 1 : 0;
        return write_store_header(store) ? block : -1;
    }
    // Larger requests always extend the file, since the free list holds single blocks in no
    // particular order and cannot promise a run of neighbours.
    if (n < 1) n = 1;
    if (n > kMaxBlocks - h.block_count) return -1;
    int32_t first = h.block_count;
    if (!set_length(store, first + n)) return -1;
    h.block_count = first + n;
    flush_volume(store->volume);
    if (!write_store_header(store)) {
        // The file must stay as long as its header says, or it no longer opens.
        h.block_count = first;
        set_length(store, first);
        return -1;
    }
    return first;
}

// Makes sure at least `n` blocks are on the free list, so that later single-block allocations need
// not grow the file. With 2 free and 5 wanted, 3 are appended.
bool reserve_store_blocks(library_store* store, int32_t n) {
    if (!store || !store->open || store->read_only) return false;
    store_header& h = store->header;
    if (h.free_block_count >= n) return true;
    int32_t missing = n - h.free_block_count;
    if (missing > kMaxBlocks - h.block_count) return false;
    int32_t first = h.block_count;
    if (!set_length(store, first + missing)) return false;
    h.block_count = first + missing;
    for (int32_t b = first; b < first + missing; ++b) {
        // Each new block is linked to the current head and then becomes the head. If the file had
        // 10 blocks and 3 are added, the list starts 12, 11, 10 and goes on with the older free
        // blocks.
        if (!write_free_block_link(store, b, h.first_free_block)) return false;
        h.first_free_block = b;
        ++h.free_block_count;
    }
    return write_store_header(store);
}

bool free_store_block(library_store* store, int32_t block) {
    if (!store || !store->open || block <= 0 || block >= store->header.block_count)
        return false;
    // The link overwrites the start of the block, so its contents are lost from here on. It is
    // written before the header names the block as head, so the list never leads to a block
    // without a link.
    if (!write_free_block_link(store, block, store->header.first_free_block)) return false;
    store->header.first_free_block = block;
    ++store->header.free_block_count;
    return write_store_header(store);
}

namespace {

// After a failed change the header in memory may be ahead of the file's: the file's holds.
attr_address failed_change(library_store* store) {
    read_store_header(store);
    return kNoAddress;
}

// The record's bytes in file order: its header, then its data converted.
bool record_bytes_of(const void* data, int32_t size, OSType type, std::vector<uint8_t>* out) {
    const size_t needed = size_t(size) + kStoreRecordHeaderSize;
    // Works on a copy, so the caller's data stays in host order. False from the conversion makes
    // add_attr_record stop before it writes anything.
    out->assign(needed, 0);
    be::put32(out->data(), uint32_t(needed));
    be::put32(out->data() + 4, type);
    if (size > 0) std::memcpy(out->data() + kStoreRecordHeaderSize, data, size_t(size));
    return convert_store_record(type, out->data() + kStoreRecordHeaderSize, size_t(size), true);
}

}  // namespace

// Zero makes the very next write fail, and a negative number turns the injection off. The counter
// is shared by all open stores.
void fail_store_write_after(int32_t writes) { writes_before_failure = writes; }

// Every write is ordered so that a failure at any of them leaves a store that opens and walks
// with the records it held before (free space may be lost, never an item): a record's bytes
// are written where only a 'FREE' record's unused tail or an unlinked 'FREE' record lies,
// and the record that makes them visible is changed last.
attr_address add_attr_record(library_store* store, const void* data, int32_t size,
                             attr_address* address, OSType type) {
    attr_address result = kNoAddress;
    if (address) *address = result;
    if (!store || !store->open || store->read_only || size < 0 || (size > 0 && !data))
        return result;
    // `needed` is the size as stored, header included. The item count in the store header is not
    // changed here or in delete_attr_record.
    const int64_t needed = int64_t(size) + kStoreRecordHeaderSize;
    // A record that a new group's free record cannot hold goes only into an existing free
    // record; growing the file for it would never help.
    const bool group_can_hold = needed == kGroupFreeSize || needed + 24 < kGroupFreeSize;
    std::vector<uint8_t> bytes;
    if (!record_bytes_of(data, size, type, &bytes)) return kNoAddress;
    store_header& h = store->header;
    // The first round searches the existing chain. If nothing fits, a new group is added and the
    // second round finds its free record at once, because that record has become the head of the
    // chain.
    for (int round = 0; round < 2 && result.block < 0; ++round) {
        attr_address previous = kNoAddress;
        // A count of zero means an empty chain, even if the header still carries an address.
        attr_address at = h.free_record_count > 0 ? h.first_free_record : kNoAddress;
        for (int steps = 0; at.block >= 0; ++steps) {
            if (steps >= kFreeChainLimit) {
                text_alert("infinite loop in add_attr_record");
                return kNoAddress;
            }
            int32_t free_size = 0;
            OSType free_type = 0;
            attr_address link{};
            if (!read_record_header(store, at, &free_size, &free_type) || free_type != kFree ||
                free_size < kStoreRecordHeaderSize + 8 || !read_link(store, at, &link))
                return kNoAddress;  // the chain leads somewhere it should not
            if (free_size == needed) {
                // Out of the chain first (it still reads as free space), then the data, then
                // the header that makes it a record.
                bool unlinked = previous.block < 0 ? (h.first_free_record = link, true)
                                                   : write_link(store, previous, link);
                if (!unlinked) return failed_change(store);
                --h.free_record_count;
                if (!write_store_header(store)) return failed_change(store);
                if ((size > 0 && !write_at(store, {at.block, at.offset + kStoreRecordHeaderSize},
                                           bytes.data() + kStoreRecordHeaderSize, size)) ||
                    !write_at(store, at, bytes.data(), kStoreRecordHeaderSize))
                    return failed_change(store);
                result = at;
                break;
            }
            // The split needs more than 24 bytes left over: a record of 100 goes into a free
            // record of 125 but not into one of 124. With a free record of 500 at offset 1000, the
            // new one starts at 1400 and the free one shrinks to 400. It keeps its place and its
            // link, so neither the chain nor the header changes.
            if (needed + 24 < free_size) {
                // The new record into the free record's unused tail, then the free record
                // shrunk to uncover it.
                attr_address tail{at.block, int32_t(at.offset + free_size - needed)};
                if (!write_at(store, tail, bytes.data(), int32_t(needed)) ||
                    !write_record_header(store, at, int32_t(free_size - needed), kFree))
                    return failed_change(store);
                result = tail;
                break;
            }
            previous = at;
            at = link;
        }
        // Stops when the record has a place, when the new group has already been tried, or when a
        // group could not take a record of this size.
        if (result.block >= 0 || round == 1 || !group_can_hold) break;
        int32_t blocks = int32_t((int64_t(size) + 57919) / kStoreBlockSize);
        int32_t group = alloc_store_blocks(store, blocks);
        if (group < 0) return failed_change(store);
        // The group and its free record are written whole before the header links them.
        attr_address fresh{group, kStoreGroupHeaderSize};
        if (!write_group_header(store, group, h.first_group, blocks * kStoreBlockSize) ||
            !write_record_header(store, fresh, kGroupFreeSize, kFree) ||
            !write_link(store, fresh, h.free_record_count > 0 ? h.first_free_record : kNoAddress))
            return failed_change(store);
        // The new group goes to the front of the group chain and its free record to the front of
        // the free chain. Both become part of the store with the one header write that follows.
        h.first_group = group;
        h.first_free_record = fresh;
        ++h.free_record_count;
        if (!write_store_header(store)) return failed_change(store);
    }
    if (result.block < 0) return kNoAddress;
    if (address) *address = result;
    return result;
}

// Overwrites part of a record's data in place. The bytes go out unconverted, so they must already
// be in file order. The range has to end within the record: with 248 bytes of data, 8 bytes at
// offset 240 fit and 9 do not.
bool write_record_bytes(library_store* store, attr_address address, int32_t data_offset,
                        const void* bytes, int32_t count) {
    int32_t size = 0;
    OSType found = 0;
    if (!store || data_offset < 0 || count < 0 || !read_record_header(store, address, &size, &found) ||
        int64_t(kStoreRecordHeaderSize) + data_offset + count > size)
        return false;
    return write_at(store, {address.block, address.offset + kStoreRecordHeaderSize + data_offset}, bytes,
                    count);
}

// Returns the data in host order in a new handle that the caller must dispose. `type` is set only
// on success and is 0 otherwise. A bad header or counts that do not fit raise the damage alert; a
// negative block, lack of memory or a failed read of the data gives null quietly.
Handle read_attr_record(library_store* store, attr_address address, OSType* type) {
    if (type) *type = 0;
    int32_t size = 0;
    OSType found = 0;
    if (!store || address.block < 0) return nullptr;
    if (!read_record_header(store, address, &size, &found) || size < kStoreRecordHeaderSize ||
        !valid_position(store, address, size))
        return damaged_record(store);
    Handle h = NewHandle(size - kStoreRecordHeaderSize);
    if (!h) return nullptr;
    auto* data = reinterpret_cast<uint8_t*>(*h);
    if (!read_at(store, {address.block, address.offset + kStoreRecordHeaderSize}, data,
                 size - kStoreRecordHeaderSize)) {
        DisposeHandle(h);
        return nullptr;
    }
    if (!convert_store_record(found, data, size_t(size - kStoreRecordHeaderSize), false)) {
        DisposeHandle(h);
        return damaged_record(store);
    }
    if (type) *type = found;
    return h;
}

// The record must have room for a link after its header, and one that is already 'FREE' is
// refused, so deleting twice cannot put it on the chain twice. Its size stays the same, so a walk
// still steps over it correctly. Neighbouring free records are not joined.
bool delete_attr_record(library_store* store, attr_address address) {
    int32_t size = 0;
    OSType type = 0;
    if (!store || !store->open || store->read_only ||
        !read_record_header(store, address, &size, &type) ||
        size < kStoreRecordHeaderSize + 8 || type == kFree || !valid_position(store, address, size))
        return false;
    // Its type first (the walk then skips it), then its link, then the chain head: a failure
    // between them loses the space, never another record.
    store_header& h = store->header;
    // The header in memory has not changed yet at this point, so a failure here needs no
    // re-reading, unlike one at the header write below.
    if (!write_record_header(store, address, size, kFree) ||
        !write_link(store, address, h.free_record_count > 0 ? h.first_free_record : kNoAddress))
        return false;
    h.first_free_record = address;
    ++h.free_record_count;
    if (write_store_header(store)) return true;
    failed_change(store);
    return false;
}

// The position belongs to the store, so there is one walk at a time for each. The first group is
// noted now; a group added at the front of the chain later is not visited by this walk.
void rewind_library_store(library_store* store) {
    if (!store) return;
    store->walk_block = 0;
    store->walk_offset = kStoreHeaderSize;
    store->walk_next_group = store->header.first_group;
    store->walk_groups_left = store->header.block_count - 1;  // groups start at block 1
}

namespace {

enum class walk_step { record, end, damaged };

// The next record of any type on the walk: block 0, then the group chain. Damaged when a
// header cannot move the walk on, a record or group lies outside the file, or the chain loops.
walk_step next_record(library_store* store, attr_address* at, int32_t* size, OSType* type) {
    // A negative walk block marks a finished walk. Both the end and damage set it, so further
    // calls report the end until the store is rewound.
    if (store->walk_block < 0) return walk_step::end;
    for (;;) {
        if (store->walk_offset < kStoreBlockSize) {
            *at = {store->walk_block, store->walk_offset};
            if (!read_record_header(store, *at, size, type) || *size < kStoreRecordHeaderSize ||
                !valid_position(store, *at, *size)) {
                store->walk_block = -1;
                return walk_step::damaged;
            }
            // The position moves on before the record is handed out, so the caller may delete that
            // record without disturbing the walk. A record running past its block takes the offset
            // beyond kStoreBlockSize, and the next call goes to the next group.
            store->walk_offset += *size;
            return walk_step::record;
        }
        int32_t group = store->walk_next_group, next = -1, length = 0;
        if (group < 0) {
            store->walk_block = -1;
            return walk_step::end;
        }
        // A group takes at least one block, so an intact chain has at most one group for each
        // block after block 0. Using up that allowance means the chain loops.
        if (--store->walk_groups_left < 0 || !read_group_header(store, group, &next, &length)) {
            store->walk_block = -1;
            return walk_step::damaged;
        }
        store->walk_block = group;
        store->walk_offset = kStoreGroupHeaderSize;
        store->walk_next_group = next;
    }
}

}  // namespace

// Returns the next 'FLOT' record in a handle the caller must dispose; 'FREE' records and the other
// types are passed over. Null means the end of the walk, damage or a failed read, and the walk is
// over in each case.
Handle next_item_record(library_store* store, OSType* type, attr_address* address) {
    if (type) *type = 0;
    if (!store) return nullptr;
    for (;;) {
        attr_address at{};
        int32_t size = 0;
        OSType found = 0;
        const walk_step step = next_record(store, &at, &size, &found);
        if (step == walk_step::damaged) return damaged_record(store);
        if (step == walk_step::end) return nullptr;
        if (found != kFlot) continue;
        OSType got = 0;
        Handle h = read_attr_record(store, at, &got);
        if (!h) {
            // Ends the walk here, so a caller that loops until null does not carry on past a
            // record it could not read.
            store->walk_block = -1;
            return nullptr;
        }
        if (type) *type = got;
        if (address) *address = at;
        return h;
    }
}

// Maps the file as it is: the address and type of each record, 'FREE' ones included, the blocks
// that hold records and the blocks on the free list. Damage cuts the part being collected short
// without an alert, so the result may be incomplete.
store_layout read_store_layout(library_store* store) {
    store_layout layout;
    if (!store) return layout;
    // Collecting the records uses the store's own walk, so the position is saved here and put back
    // at the end. A caller can ask for the layout in the middle of its own walk.
    const int32_t block = store->walk_block, offset = store->walk_offset;
    const int32_t next_group = store->walk_next_group, groups_left = store->walk_groups_left;
    rewind_library_store(store);
    layout.record_blocks.insert(0);
    attr_address at{};
    int32_t size = 0;
    OSType type = 0;
    while (next_record(store, &at, &size, &type) == walk_step::record) layout.records[{at.block, at.offset}] = type;
    // Every block a group spans holds records, not tiles.
    int32_t group = store->header.first_group;
    // A chain that loops is cut off after as many steps as the file has blocks.
    for (int32_t steps = 0; group > 0 && steps < store->header.block_count; ++steps) {
        int32_t next = -1, length = 0;
        if (!read_group_header(store, group, &next, &length)) break;
        // A length shorter than one block still counts as one, and the end is held to the file's
        // last block. A group at block 5 with a length of 3 blocks marks 5, 6 and 7.
        const int64_t end = std::min<int64_t>(int64_t(group) + std::max<int64_t>(length / kStoreBlockSize, 1),
                                              store->header.block_count);
        for (int64_t b = group; b < end; ++b) layout.record_blocks.insert(int32_t(b));
        group = next;
    }
    int32_t free_block = store->header.first_free_block;
    for (int32_t steps = 0; free_block > 0 && free_block < store->header.block_count &&
                            steps < store->header.block_count; ++steps) {
        // Meeting a block that is already in the set means the list loops, so collecting stops
        // there.
        if (!layout.free_blocks.insert(free_block).second) break;
        if (!read_free_block_link(store, free_block, &free_block)) break;
    }
    store->walk_block = block;
    store->walk_offset = offset;
    store->walk_next_group = next_group;
    store->walk_groups_left = groups_left;
    return layout;
}

// A tile starts at the beginning of its block with no header, and `pixels` must have room for
// kStoreTileBytes. Block 0 is refused because it holds the store header. The words are swapped in
// place after reading.
bool read_tile_block(library_store* store, int32_t block, uint32_t* pixels) {
    if (!store || !pixels || block <= 0 ||
        !read_at(store, {block, 0}, pixels, kStoreTileBytes))
        return false;
    swap_words(reinterpret_cast<uint8_t*>(pixels), kStoreTileBytes);
    return true;
}

bool write_tile_block(library_store* store, int32_t block, const uint32_t* pixels) {
    if (!store || !pixels || block <= 0) return false;
    // The swap is done on a copy, so the caller's pixels stay in host order.
    std::vector<uint8_t> bytes(kStoreTileBytes);
    std::memcpy(bytes.data(), pixels, kStoreTileBytes);
    swap_words(bytes.data(), kStoreTileBytes);
    return write_at(store, {block, 0}, bytes.data(), kStoreTileBytes);
}
