/*
 * Keeps a library of scripts in one paged file: a header area, then pages of script data or
 * picture blocks. The whole header area stays in memory in its big-endian file form, and the
 * accessors read and change it in place and set header_changed. write_script_file_header carries
 * it to disk in a fixed order: data pages, a journal copy, then the header itself. Until that
 * succeeds, freed pages and blocks are held back from reuse, because the header on disk may still
 * refer to them. Opening a file takes a complete journal over the file's own header and checks
 * every count, offset and chain before the record joins the list of open files.
 */
#include "script/script_file.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/time/date_time.h"
#include "script/paged_session.h"
#include "ui/alerts.h"

namespace {

// Header fields (byte offsets in the header).
constexpr uint32_t h_script_count = 0;
constexpr uint32_t h_max_scripts = 2;
constexpr uint32_t h_max_map_entries = 4;
constexpr uint32_t h_header_pages = 6;
constexpr uint32_t h_pages_used = 8;
// The table, the map, the bitmap and the free map head are stored as 32-bit offsets from the start
// of the header area.
constexpr uint32_t h_script_table = 10;
constexpr uint32_t h_data_map = 14;
constexpr uint32_t h_page_bitmap = 18;
constexpr uint32_t h_free_map_head = 22;
// Unlike the offsets above, this one counts from the start of the file, since picture blocks lie
// in pages of their own.
constexpr uint32_t h_free_block_head = 26;
constexpr uint32_t header_size = 30;
// A 32-byte name, two 16-bit map offsets, two 32-bit values, two 16-bit values and the 32-bit
// creation time: 32 + 4 + 8 + 4 + 4.
constexpr uint32_t entry_size = 52;
// One bit a page: 8,192 bytes cover page numbers 0 to 65,535.
constexpr uint32_t bitmap_size = 8192;
// The header and the bitmap (30 + 8,192), and one script entry with one map entry (52 + 4):
// what the header checks weigh the area against.
constexpr uint32_t fixed_area = header_size + bitmap_size;
constexpr uint32_t slot_and_entry = entry_size + 4;
// With these counts the table ends at 30 + 52 * 796 = 41,422 and the map at 41,422 + 4 * 3,980 =
// 57,342, so every map offset fits in 16 bits.
constexpr uint16_t new_max_scripts = 796;
constexpr uint16_t new_max_map_entries = 3980;
constexpr uint32_t block_offsets[3] = {0, script_block_size, 2 * script_block_size};
// The highest page a file may use: pages_used (a u16) must still count it.
constexpr uint32_t last_page = 65534;

constexpr OSType journal_magic = four_cc("T4SJ");
// The magic, the area size and the 64-bit hash in two halves; the header area follows at once.
constexpr uint32_t journal_head = 16;

// The handle is dereferenced anew on each call, so an address from here must not be kept over
// anything that can move the block.
uint8_t* area(const script_file* f) { return reinterpret_cast<uint8_t*>(*f->header_area); }
uint16_t h16(const script_file* f, uint32_t at) { return be::get16(area(f) + at); }
uint32_t h32(const script_file* f, uint32_t at) { return be::get32(area(f) + at); }
void set16(script_file* f, uint32_t at, uint16_t v) { be::put16(area(f) + at, v); }
void set32(script_file* f, uint32_t at, uint32_t v) { be::put32(area(f) + at, v); }

// Does no range check: callers pass through slot_ok first or loop below script_count. With the
// table at 30, slot 2 lies at 30 + 104 = 134.
uint8_t* entry_at(const script_file* f, int16_t n) {
    return area(f) + h32(f, h_script_table) + entry_size * uint32_t(n);
}

// Tests the range only. A deleted slot below the count passes, and is told apart by a creation
// time of 0.
bool slot_ok(const script_file* f, int16_t n) {
    if (n >= 0 && n < int(script_count(f))) return true;
    text_alert("Script number out of range");
    return false;
}

bool map_offset_ok(const script_file* f, uint16_t offset) {
    // The subtraction is unsigned, so an offset below the map, 0 included, wraps to a huge index
    // and is refused by the same comparison.
    if (uint32_t(offset - h32(f, h_data_map)) / 4 < h16(f, h_max_map_entries)) return true;
    text_alert("ScriptIO: Data map offset out of range");
    return false;
}

uint8_t* bitmap(const script_file* f) { return area(f) + h32(f, h_page_bitmap); }
// Page 10 is bit 2 of byte 1.
bool page_bit(const uint8_t* bits, uint32_t page) { return bits[page >> 3] & (1u << (page & 7)); }

script_entry decode_entry(const uint8_t* p) {
    script_entry e;
    std::memcpy(e.name, p, 32);
    // Clamped so that copying the length byte and the characters stays within 32 bytes, whatever
    // the file holds.
    if (e.name[0] > 31) e.name[0] = 31;
    e.first_map_entry = be::get16(p + 32);
    e.last_map_entry = be::get16(p + 34);
    e.data_length = be::get32(p + 36);
    e.block_offset = be::get32(p + 40);
    e.taken = be::get16(p + 44);
    e.flags = be::get16(p + 46);
    e.created = be::get32(p + 48);
    return e;
}

void encode_entry(uint8_t* p, const script_entry& e) {
    std::memcpy(p, e.name, 32);
    be::put16(p + 32, e.first_map_entry);
    be::put16(p + 34, e.last_map_entry);
    be::put32(p + 36, e.data_length);
    be::put32(p + 40, e.block_offset);
    be::put16(p + 44, e.taken);
    be::put16(p + 46, e.flags);
    be::put32(p + 48, e.created);
}

uint64_t area_hash(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void list_init_if_needed() {
    auto& st = script_files();
    // The list is a ring through a head that is not a file. Empty, the head points to itself, so
    // linking and unlinking need no null tests.
    if (!st.list_ready) {
        st.list.next = st.list.prev = &st.list;
        st.list_ready = true;
    }
}

// Compares byte for byte, so names that differ only in case count as different files.
bool same_name(ConstStr255Param a, ConstStr255Param b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

OSErr open_path(ConstStr255Param name, int16_t volume, SInt8 permission, int16_t* ref) {
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = const_cast<StringPtr>(name);
    pb.ioParam.ioVRefNum = volume;
    pb.ioParam.ioPermssn = permission;
    OSErr err = PBOpen(&pb);
    *ref = err == noErr ? pb.ioParam.ioRefNum : 0;
    return err;
}

// A reference of 0, which open_path gives on failure, is ignored, so callers can close without
// testing.
void close_ref(int16_t ref) {
    if (ref <= 0) return;
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = ref;
    PBClose(&pb);
}

OSErr flush_ref(int16_t ref) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = ref;
    return PBFlushFile(&pb);
}

OSErr io_at(int16_t ref, bool write, uint64_t offset, uint32_t count, void* buffer) {
    auto n = int32_t(count);
    OSErr err = write ? FSWriteAt(ref, int64_t(offset), &n, buffer) : FSReadAt(ref, int64_t(offset), &n, buffer);
    // A short transfer without an error is made into one: a full disk for writes, end of file for
    // reads. read_script_page relies on the latter to recognise pages past the end.
    if (err == noErr && uint32_t(n) != count) err = write ? dskFulErr : eofErr;
    return err;
}

// A valid header area from the journal, when a complete one lies beside the file.
std::vector<uint8_t> read_journal(ConstStr255Param name, int16_t volume) {
    Str255 jname;
    script_journal_name(name, jname);
    int16_t ref;
    std::vector<uint8_t> none;
    if (open_path(jname, volume, fsRdPerm, &ref) != noErr) return none;
    uint8_t head[journal_head];
    std::vector<uint8_t> bytes;
    if (io_at(ref, false, 0, journal_head, head) == noErr && be::get32(head) == journal_magic) {
        uint32_t size = be::get32(head + 4);
        // Whole pages, at most 100: the same limit open_script_file puts on the header, tested
        // before the size is used to allocate.
        if (size >= script_page_size && size % script_page_size == 0 && size <= 100 * script_page_size) {
            bytes.resize(size);
            uint64_t want = (uint64_t(be::get32(head + 8)) << 32) | be::get32(head + 12);
            // The hash tells a finished journal from one cut off while it was written; a mismatch
            // counts as no journal.
            if (io_at(ref, false, journal_head, size, bytes.data()) != noErr ||
                area_hash(bytes.data(), size) != want)
                bytes.clear();
        }
    }
    close_ref(ref);
    return bytes;
}

void clear_journal(ConstStr255Param name, int16_t volume) {
    Str255 jname;
    script_journal_name(name, jname);
    int16_t ref;
    if (open_path(jname, volume, fsRdWrPerm, &ref) != noErr) return;
    // Emptied, not deleted. An empty journal fails the read of its 16-byte head and so counts as
    // absent.
    SetEOF(ref, 0);
    close_ref(ref);
}

// Checks a chain from `first`: every entry in the map and met once, every page a data page
// inside the file and marked used. Its length in pages, or -1.
int32_t walk_chain(const script_file* f, uint16_t first, std::vector<uint8_t>& seen_entries,
                   std::vector<uint8_t>& seen_pages, uint64_t file_pages, bool free_chain, uint16_t* last) {
    uint32_t map = h32(f, h_data_map);
    uint32_t count = h16(f, h_max_map_entries);
    int32_t length = 0;
    *last = 0;
    for (uint32_t at = first; at != 0;) {
        // Tested before the entry is read: the offset must lie in the map and on the first byte of
        // a 4-byte entry.
        if (at < map || (at - map) % 4 != 0 || (at - map) / 4 >= count) return -1;
        uint32_t k = (at - map) / 4;
        // The marks are shared by all the chains of a file, so this catches both a loop and an
        // entry that two chains claim. It also bounds the walk to the number of map entries.
        if (seen_entries[k]) return -1;
        seen_entries[k] = 1;
        uint16_t page = be::get16(area(f) + at + 2);
        // Entries on the free chain own no page, so their page field is not looked at.
        if (!free_chain) {
            if (page < h16(f, h_header_pages) || page >= h16(f, h_pages_used) || page >= file_pages ||
                !page_bit(bitmap(f), page) || seen_pages[page])
                return -1;
            seen_pages[page] = 1;
        }
        *last = uint16_t(at);
        ++length;
        at = be::get16(area(f) + at);
    }
    return length;
}

// The checks of the header's counts, then of every offset and chain in it; the message of the
// first that fails, or null.
const char* header_problem(const script_file* f, uint64_t file_length) {
    uint32_t size = f->area_size;
    uint16_t max_scripts_ = h16(f, h_max_scripts);
    uint16_t max_map = h16(f, h_max_map_entries);
    // Each script is weighed with one map entry: 796 scripts need 796 * 56 = 44,576 bytes beyond
    // the fixed area. A count that fails here never reaches the offset sums below.
    if (max_scripts_ == 0 || (size - fixed_area) / slot_and_entry < max_scripts_)
        return "Maximum number of scripts is bad in script file header";
    if (h16(f, h_script_count) > max_scripts_) return "Number of scripts is bad in script file header";
    if (max_map == 0 || max_map > (size - entry_size * uint32_t(max_scripts_) - fixed_area) >> 2)
        return "Maximum number of data map entries is bad in script file header";
    // The bitmap must be exactly the last 8,192 bytes of the area. This has to hold before any
    // page_bit call below reads it.
    if (size - h32(f, h_page_bitmap) != bitmap_size) return "bitmap location is bad in script file header";

    // The table and the map lie between the header and the bitmap, apart; map entries are
    // named by 16-bit offsets, so the map ends inside the first page.
    uint64_t table = h32(f, h_script_table), table_end = table + uint64_t(entry_size) * max_scripts_;
    // Summed in 64 bits, so that a huge stored offset cannot wrap round and pass the comparisons.
    uint64_t map = h32(f, h_data_map), map_end = map + 4ull * max_map;
    uint32_t bits = h32(f, h_page_bitmap);
    if (table < header_size || map < header_size || table_end > bits || map_end > bits ||
        map_end > script_page_size || (table < map_end && map < table_end))
        return "Script table or data map location is bad in script file header";
    uint16_t pages = h16(f, h_header_pages);
    if (h16(f, h_pages_used) < pages) return "Number of pages used is bad in script file header";
    // The header's own pages must be marked used, or alloc_script_page could hand them out as data
    // pages.
    for (uint32_t p = 0; p < pages; ++p)
        if (!page_bit(bitmap(f), p)) return "Page bitmap is bad in script file header";

    uint64_t file_pages = file_length / script_page_size;
    // One mark for each map entry and each possible page number, filled by all the walks below, so
    // no page can belong to two scripts.
    std::vector<uint8_t> seen_entries(max_map, 0), seen_pages(65536, 0);
    uint16_t last;
    // The head is stored in 32 bits but walked as 16, so a value above 0xFFFF is refused as well.
    if (walk_chain(f, uint16_t(h32(f, h_free_map_head)), seen_entries, seen_pages, file_pages, true, &last) < 0 ||
        h32(f, h_free_map_head) > 0xFFFF)
        return "Data map chain is bad in script file header";
    std::vector<uint32_t> blocks;
    for (int16_t n = 0; n < int(h16(f, h_script_count)); ++n) {
        script_entry e = decode_entry(entry_at(f, n));
        // A creation time of 0 marks a free slot; the rest of its entry means nothing.
        if (e.created == 0) continue;
        int32_t length = walk_chain(f, e.first_map_entry, seen_entries, seen_pages, file_pages, false, &last);
        // The last entry must match too, because add_map_entry appends through it without walking
        // the chain. An empty chain gives length 0 and last 0, so its data length must then be 0.
        if (length < 0 || last != e.last_map_entry) return "Data map chain is bad in script file header";
        if (e.data_length > uint64_t(length) * script_page_size)
            return "Script data length is bad in script file header";
        if (e.block_offset) blocks.push_back(e.block_offset);
    }
    // Picture blocks: in a data page inside the file, at one of the three places, each once.
    auto block_ok = [&](uint32_t at) {
        uint32_t page = at / script_page_size, in_page = at % script_page_size;
        return page >= pages && page < h16(f, h_pages_used) && page < file_pages && !seen_pages[page] &&
               page_bit(bitmap(f), page) &&
               std::find(std::begin(block_offsets), std::end(block_offsets), in_page) != std::end(block_offsets);
    };
    uint32_t head = h32(f, h_free_block_head);
    for (uint32_t guard = 0; head != 0; ++guard) {
        // Three blocks in each of 65,536 pages is the most there can be; a longer chain must be a
        // loop.
        if (guard > 3 * 65536 || !block_ok(head)) return "Picture block chain is bad in script file header";
        blocks.push_back(head);
        uint8_t link[4];
        // The link to the next free block is the first four bytes of the block itself on disk, so
        // the caller must have put the open reference in the record already.
        if (io_at(f->pb.ioParam.ioRefNum, false, head, 4, link) != noErr)
            return "Picture block chain is bad in script file header";
        head = be::get32(link);
    }
    // Sorting puts equal offsets side by side, which finds a block owned by two scripts, or owned
    // and on the free chain at once.
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!block_ok(blocks[i]) || (i > 0 && blocks[i] == blocks[i - 1]))
            return "Picture block chain is bad in script file header";
    return nullptr;
}

// Neither closes the file nor takes the record out of the list; callers do that where it is
// needed.
void free_record(script_file* f) {
    if (f->header_area) DisposeHandle(f->header_area);
    delete f;
}

// An empty vector means that no page is waiting; it is filled only at the first free after a
// header write.
bool pending_page(const script_file* f, uint32_t page) {
    return !f->pending_pages.empty() && page_bit(f->pending_pages.data(), page);
}

// After a header write reached the disk: freed pages may be reused, freed blocks go on the
// free chain (their links written on disk, counted by the next header).
void header_on_disk(script_file* f) {
    f->pending_pages.clear();
    std::vector<uint32_t> blocks;
    blocks.swap(f->pending_blocks);
    // Each block is linked in front of the current head: with an empty chain, blocks A and B
    // become B, then A, then 0.
    for (uint32_t at : blocks) {
        uint8_t link[4];
        be::put32(link, h32(f, h_free_block_head));
        if (script_file_io(f, true, at, 4, link) != noErr) {
            note_script_file_write(f, dskFulErr);
            continue;  // the block stays out of use
        }
        // The head moves only after the link is on disk, so the chain never leads into a block
        // without a valid link.
        set32(f, h_free_block_head, at);
        f->header_changed = 1;
    }
}

}  // namespace

script_file_state& script_files() {
    static script_file_state s;
    return s;
}

void script_journal_name(ConstStr255Param name, unsigned char* out) {
    static const char suffix[] = ".journal";
    // The result holds at most 63 characters, 8 of them the suffix, so a 60-character name is cut
    // to its first 55.
    size_t keep = std::min<size_t>(name[0], 63 - (sizeof suffix - 1));
    std::memcpy(out + 1, name + 1, keep);
    std::memcpy(out + 1 + keep, suffix, sizeof suffix - 1);
    out[0] = uint8_t(keep + sizeof suffix - 1);
}

// Drops the records alone: nothing is written, no file reference is closed, and any pointer to a
// script_file is dead afterwards.
void forget_script_files() {
    auto& st = script_files();
    if (st.list_ready) {
        for (script_file* f = st.list.next; f != &st.list;) {
            script_file* next = f->next;
            free_record(f);
            f = next;
        }
    }
    st.list.next = st.list.prev = &st.list;
    st.list_ready = true;
}

OSErr create_script_file(ConstStr255Param name, int16_t volume) {
    // The caller decides over an existing file; one is never deleted or written over here.
    if (Create(name, volume, four_cc("QVX3"), four_cc("T4SD")) == dupFNErr) return dupFNErr;
    int16_t ref;
    OSErr err = open_path(name, volume, fsRdWrPerm, &ref);
    if (err < 0) return err;
    if ((err = SetEOF(ref, int32_t(script_page_size))) < 0) {
        close_ref(ref);
        return err;
    }
    std::vector<uint8_t> page(script_page_size, 0);
    uint8_t* p = page.data();
    // The map starts right behind the table, at 41,422.
    uint32_t map = header_size + entry_size * new_max_scripts;
    be::put16(p + h_max_scripts, new_max_scripts);
    be::put16(p + h_max_map_entries, new_max_map_entries);
    be::put16(p + h_header_pages, 1);
    be::put16(p + h_pages_used, 1);
    be::put32(p + h_script_table, header_size);
    be::put32(p + h_data_map, map);
    be::put32(p + h_page_bitmap, script_page_size - bitmap_size);
    be::put32(p + h_free_map_head, map);
    // All entries begin on the free chain in order: the one at 41,422 names 41,426, and the last
    // names 0, which ends the chain.
    for (uint32_t k = 0; k < new_max_map_entries; ++k)
        be::put16(p + map + 4 * k, k + 1 < new_max_map_entries ? uint16_t(map + 4 * (k + 1)) : 0);
    // Bit 0 marks page 0, the header, as used; header_problem insists on it.
    p[script_page_size - bitmap_size] = 1;
    err = io_at(ref, true, 0, script_page_size, p);
    if (err == noErr) err = flush_ref(ref);
    close_ref(ref);
    if (err) return err;
    FInfo info{};
    if (GetFInfo(name, volume, &info) == noErr) {
        info.fdType = four_cc("T4SD");
        info.fdCreator = four_cc("QVX3");
        SetFInfo(name, volume, &info);
    }
    return FlushVol(nullptr, volume);
}

script_file* open_script_file(ConstStr255Param name, int16_t volume, SInt8 permission) {
    list_init_if_needed();
    auto& st = script_files();
    for (script_file* f = st.list.next; f != &st.list; f = f->next) {
        if (f->volume != volume || !same_name(f->name, name)) continue;
        // One record serves all users of a file. A request to read is met by whatever is open, a
        // writable file included.
        if (f->pb.ioParam.ioPermssn == permission || permission == fsRdPerm) return f;
        // A different permission means opening the file again under the same record, so pointers
        // others hold to it stay good.
        close_ref(f->pb.ioParam.ioRefNum);
        int16_t ref;
        if (open_path(name, volume, permission, &ref) == noErr) {
            f->pb.ioParam.ioRefNum = ref;
            f->pb.ioParam.ioPermssn = permission;
            // The header's parameter block has its own copy of the reference and must follow each
            // change.
            f->header_pb.ioParam.ioRefNum = ref;
            return f;
        }
        // The wanted permission was refused: the file is opened again for reading for those who
        // already use the record, and the caller gets null.
        open_path(name, volume, fsRdPerm, &ref);
        f->pb.ioParam.ioRefNum = ref;
        f->pb.ioParam.ioPermssn = fsRdPerm;
        f->header_pb.ioParam.ioRefNum = ref;
        return nullptr;
    }
    auto* f = new (std::nothrow) script_file;
    if (!f) {
        text_alert("ScriptIO: Out of memory allocating file record");
        return nullptr;
    }
    int16_t ref;
    if (open_path(name, volume, permission, &ref) != noErr) {
        delete f;
        return nullptr;
    }
    // The parameter block keeps a pointer to the name, so it must point to a copy that lives as
    // long as the record.
    std::memcpy(f->file_name, name, size_t(name[0]) + 1);
    f->pb.ioParam.ioNamePtr = f->file_name;
    f->pb.ioParam.ioVRefNum = volume;
    f->pb.ioParam.ioPermssn = permission;
    f->pb.ioParam.ioRefNum = ref;
    f->pb.ioParam.ioPosMode = fsFromStart;
    // Used only before the record is linked into the list, so closing and freeing are all there is
    // to undo.
    auto fail = [&](const char* message) -> script_file* {
        if (message) text_alert(message);
        close_ref(ref);
        free_record(f);
        return nullptr;
    };

    // A complete journal holds the header area of the last header write, which may not have
    // reached the file.
    std::vector<uint8_t> journal = read_journal(name, volume);
    uint8_t head[header_size];
    if (!journal.empty())
        std::memcpy(head, journal.data(), header_size);
    else if (io_at(ref, false, 0, header_size, head) != noErr)
        return fail("Couldn't read script file header pages");
    // The page count gives the size of the whole area, so the first 30 bytes are read alone and
    // the count checked before anything is allocated.
    uint16_t pages = be::get16(head + h_header_pages);
    if (pages < 1 || pages > 100) return fail("Script file number of header pages is out of range");
    f->area_size = uint32_t(pages) * script_page_size;
    f->header_area = NewHandle(Size(f->area_size));
    if (!f->header_area) return fail("ScriptIO: Couldn't allocate page zero");
    if (journal.size() == f->area_size)
        std::memcpy(area(f), journal.data(), f->area_size);
    else if (io_at(ref, false, 0, f->area_size, area(f)) != noErr)
        return fail("Couldn't read script file header pages");
    f->header_pb = f->pb;
    f->header_pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(area(f));
    f->header_pb.ioParam.ioReqCount = int32_t(f->area_size);
    f->header_pb.ioParam.ioPosOffset = 0;
    f->header_pb.ioParam.ioResult = 0;
    f->volume = volume;
    std::memcpy(f->name, name, size_t(name[0]) + 1);
    int64_t length = 0;
    GetEOF64(ref, &length);
    // Runs before anything uses the offsets in the area, which come straight from disk; a header
    // taken from the journal is checked as well.
    if (const char* problem = header_problem(f, uint64_t(std::max<int64_t>(length, 0))))
        return fail(problem);

    // A file opened for reading uses the journal's header in memory, but leaves the file and the
    // journal as they are.
    bool writable = permission != fsRdPerm;
    if (!journal.empty() && writable) {
        // Mend the file's header from the journal before anything else writes.
        if (io_at(ref, true, 0, f->area_size, area(f)) == noErr && flush_ref(ref) == noErr)
            clear_journal(name, volume);
    }
    // Scripts still marked as being written come from a session that was cut off: they keep
    // what the last header gave them.
    for (int16_t n = 0; n < int(script_count(f)); ++n) {
        uint8_t* e = entry_at(f, n);
        uint16_t flags = be::get16(e + 46);
        // Both tests matter: the flag means nothing in a free slot.
        if (be::get32(e + 48) != 0 && (flags & script_flag_being_written)) {
            be::put16(e + 46, uint16_t(flags & ~script_flag_being_written));
            f->header_changed = 1;
            ++f->recovered;
        }
    }
    f->prev = st.list.prev;
    f->next = &st.list;
    st.list.prev->next = f;
    st.list.prev = f;
    // The record is returned even if this write fails; header_changed then stays set and a later
    // write tries again.
    if (writable && f->header_changed) write_script_file_header(f);
    return f;
}

OSErr script_file_io(script_file* f, bool write, uint32_t offset, uint32_t count, void* buffer) {
    return io_at(f->pb.ioParam.ioRefNum, write, offset, count, buffer);
}

void note_script_file_write(script_file* f, OSErr err) {
    if (err == noErr) {
        // A success arms the alert again, so a run of failures is told once, not at each attempt.
        f->write_failure_told = false;
        return;
    }
    if (f->write_failure_told) return;
    f->write_failure_told = true;
    text_alert(err == dskFulErr
                   ? "The script library could not be written: the disk is full. What was recorded is "
                     "kept and written again when there is room."
                   : "The script library could not be written. What was recorded is kept and written "
                     "again at the next chance.");
}

void keep_unwritten_page(script_file* f, uint16_t page, const void* bytes) {
    for (auto& u : f->unwritten) {
        // Each page has at most one kept copy, the newest. read_script_page reads from it and
        // write_script_file_header tries it again.
        if (u.page == page) {
            std::memcpy(u.bytes.data(), bytes, script_page_size);
            return;
        }
    }
    unwritten_page u{page, std::vector<uint8_t>(script_page_size)};
    std::memcpy(u.bytes.data(), bytes, script_page_size);
    f->unwritten.push_back(std::move(u));
}

bool write_script_file_header(script_file* f) {
    // For a null or read-only file nothing can be written, so the result only says whether
    // anything was left to write.
    if (!f || f->pb.ioParam.ioPermssn == fsRdPerm) return !f || !f->header_changed;
    if (f->header_pb.ioParam.ioResult == 1) return false;  // a write under way
    int16_t ref = f->pb.ioParam.ioRefNum;
    // Comes before the test of header_changed, so a change it makes to the header is part of this
    // write.
    flush_paged_sessions(f);
    // Pages whose write failed go first: a header never counts a page that is not on disk.
    while (!f->unwritten.empty()) {
        unwritten_page& u = f->unwritten.front();
        // The page leaves the list only once written. An error stops here with the rest still kept
        // and the header on disk untouched.
        OSErr err = io_at(ref, true, uint64_t(u.page) * script_page_size, script_page_size, u.bytes.data());
        if (err) {
            note_script_file_write(f, err);
            return false;
        }
        f->unwritten.erase(f->unwritten.begin());
    }
    if (!f->header_changed) return true;
    f->header_pb.ioParam.ioResult = 1;
    OSErr err = noErr;
    // Pages allocated but not yet written still lie inside the file.
    int64_t length = 0;
    GetEOF64(ref, &length);
    // With pages_used at 5 the file must be at least five pages long; a longer file is not cut.
    uint64_t want = uint64_t(h16(f, h_pages_used)) * script_page_size;
    if (uint64_t(length) < want) err = SetEOF64(ref, int64_t(want));
    // The data pages, then the journal, then the header, each on disk before the next.
    if (!err) err = flush_ref(ref);
    Str255 jname;
    script_journal_name(f->name, jname);
    int16_t jref = 0;
    if (!err) {
        // The result is not looked at: the journal may exist from an earlier write, and opening it
        // decides.
        Create(jname, f->volume, four_cc("QVX3"), four_cc("T4SJ"));
        err = open_path(jname, f->volume, fsRdWrPerm, &jref);
    }
    if (!err) {
        uint8_t head[journal_head];
        // The hash covers the area as it is now, so nothing may change the area before it is
        // written below.
        uint64_t hash = area_hash(area(f), f->area_size);
        be::put32(head, journal_magic);
        be::put32(head + 4, f->area_size);
        be::put32(head + 8, uint32_t(hash >> 32));
        be::put32(head + 12, uint32_t(hash));
        err = io_at(jref, true, 0, journal_head, head);
        if (!err) err = io_at(jref, true, journal_head, f->area_size, area(f));
        // The journal must be complete on disk before the header is touched. Cut off before this,
        // the old header still stands; cut off after it, the journal replaces a half-written one.
        if (!err) err = flush_ref(jref);
    }
    if (!err) {
        f->header_pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(area(f));
        err = io_at(ref, true, 0, f->area_size, area(f));
        if (!err) err = flush_ref(ref);
    }
    // Emptied only when the header is on disk. After a failed header write the journal stays as
    // the good copy.
    if (!err && jref > 0) SetEOF(jref, 0);
    close_ref(jref);
    // A failure keeps the changes in memory for the next write point.
    f->header_pb.ioParam.ioResult = 0;
    note_script_file_write(f, err);
    if (err) return false;
    // Cleared before header_on_disk, which sets it again when it puts freed blocks on the chain.
    f->header_changed = 0;
    header_on_disk(f);
    return true;
}

// The record is freed whatever the result, so f must not be used afterwards; false says that some
// change may not have reached the file. A user count other than 0 raises an alert but does not
// stop the close.
bool close_script_file(script_file* f) {
    if (!f) return false;
    bool written = write_script_file_header(f) && f->unwritten.empty() && !f->header_changed;
    if (f->pb.ioParam.ioPermssn == fsRdPerm) written = true;
    if (f->user_count != 0) text_alert("Number of users not zero for script file upon close");
    close_ref(f->pb.ioParam.ioRefNum);
    f->prev->next = f->next;
    f->next->prev = f->prev;
    free_record(f);
    return written;
}

void close_all_script_files() {
    list_init_if_needed();
    // Each close unlinks the first record, so the loop takes the new first one each time instead
    // of stepping through freed memory.
    auto& st = script_files();
    while (st.list.next != &st.list) close_script_file(st.list.next);
}

// Counts slots up to the last one in use, with free ones between; count_scripts gives the number
// of actual scripts.
uint16_t script_count(const script_file* f) { return h16(f, h_script_count); }
uint16_t max_scripts(const script_file* f) { return h16(f, h_max_scripts); }
uint16_t header_pages(const script_file* f) { return h16(f, h_header_pages); }
uint16_t pages_used(const script_file* f) { return h16(f, h_pages_used); }
uint32_t free_block_head(const script_file* f) { return h32(f, h_free_block_head); }

// Takes the lowest free slot before adding one at the end, so the numbers of other scripts never
// change. Gives -1 when the table is full.
int16_t new_script_slot(script_file* f) {
    uint16_t count = script_count(f);
    int16_t n = -1;
    for (int16_t k = 0; k < int(count); ++k) {
        if (be::get32(entry_at(f, k) + 48) == 0) {
            n = k;
            break;
        }
    }
    if (n < 0) {
        if (count >= max_scripts(f)) return -1;
        n = int16_t(count);
        set16(f, h_script_count, uint16_t(count + 1));
    }
    script_entry e;
    e.taken = 1;
    DateTimeRec now;
    GetTime(&now);
    DateToSeconds(&now, &e.created);
    if (e.created == 0) e.created = 1;  // 0 would mark the slot free
    encode_entry(entry_at(f, n), e);
    f->header_changed = 1;
    return n;
}

void set_script_name(script_file* f, int16_t n, ConstStr255Param name) {
    if (!slot_ok(f, n)) return;
    uint8_t* e = entry_at(f, n);
    // All 32 bytes are cleared first, so nothing of a longer old name stays behind the new one.
    std::memset(e, 0, 32);
    uint8_t len = std::min<uint8_t>(name[0], 31);
    e[0] = len;
    std::memcpy(e + 1, name + 1, len);
    f->header_changed = 1;
}

void set_script_flags(script_file* f, int16_t n, uint16_t bits) {
    if (!slot_ok(f, n)) return;
    uint8_t* e = entry_at(f, n);
    // The flags are at byte 46 of the entry, changed in place so that the other fields need no
    // decoding.
    be::put16(e + 46, uint16_t(be::get16(e + 46) | bits));
    f->header_changed = 1;
}

void clear_script_flags(script_file* f, int16_t n, uint16_t bits) {
    if (!slot_ok(f, n)) return;
    uint8_t* e = entry_at(f, n);
    be::put16(e + 46, uint16_t(be::get16(e + 46) & ~bits));
    f->header_changed = 1;
}

// Also succeeds for a free slot below the count; callers that care must look for a creation time
// of 0.
bool get_script_entry(const script_file* f, int16_t n, script_entry* out) {
    if (!slot_ok(f, n)) return false;
    *out = decode_entry(entry_at(f, n));
    return true;
}

void put_script_entry(script_file* f, int16_t n, const script_entry& e) {
    if (!slot_ok(f, n)) return;
    encode_entry(entry_at(f, n), e);
    f->header_changed = 1;
}

void get_script_name(const script_file* f, int16_t n, unsigned char* name) {
    // Set first, so a slot out of range leaves an empty name.
    name[0] = 0;
    script_entry e;
    if (get_script_entry(f, n, &e)) std::memcpy(name, e.name, size_t(e.name[0]) + 1);
}

uint16_t get_script_flags(const script_file* f, int16_t n) {
    script_entry e;
    return get_script_entry(f, n, &e) ? e.flags : 0;
}

uint32_t get_script_time(const script_file* f, int16_t n) {
    script_entry e;
    return get_script_entry(f, n, &e) ? e.created : 0;
}

uint32_t get_script_data_length(const script_file* f, int16_t n) {
    script_entry e;
    return get_script_entry(f, n, &e) ? e.data_length : 0;
}

// The name buffer needs 32 bytes; has_block may be null.
bool get_script_info(const script_file* f, int16_t n, unsigned char* name, bool* has_block) {
    script_entry e;
    if (!get_script_entry(f, n, &e)) return false;
    std::memcpy(name, e.name, size_t(e.name[0]) + 1);
    if (has_block) *has_block = e.block_offset != 0;
    return true;
}

int16_t find_script_by_name(const script_file* f, ConstStr255Param name) {
    for (int16_t n = 0; n < int(script_count(f)); ++n) {
        const uint8_t* e = entry_at(f, n);
        // Free slots are passed over, and a stored length above 31 never matches, which keeps the
        // comparison inside the 32-byte name.
        if (be::get32(e + 48) != 0 && e[0] == name[0] && e[0] <= 31 && std::memcmp(e + 1, name + 1, e[0]) == 0)
            return n;
    }
    return -1;
}

uint16_t count_scripts(const script_file* f) {
    uint16_t used = 0;
    for (int16_t n = 0; n < int(script_count(f)); ++n)
        if (be::get32(entry_at(f, n) + 48) != 0) ++used;
    return used;
}

// Turns a position among the scripts in use into a slot number. The index counts down only on used
// slots: with slots used, free, used, index 1 gives slot 2.
int16_t script_slot_of_index(const script_file* f, int index) {
    for (int16_t n = 0; n < int(script_count(f)); ++n)
        if (be::get32(entry_at(f, n) + 48) != 0 && index-- == 0) return n;
    return -1;
}

// Frees the slot only; pages and blocks must be given back first, as delete_script does. Slots in
// the middle keep their numbers and only free ones at the end are dropped: of slots 0 to 2,
// deleting 1 leaves the count at 3, and deleting 2 then brings it to 1.
void delete_script_slot(script_file* f, int16_t n) {
    if (!slot_ok(f, n)) return;
    std::memset(entry_at(f, n), 0, entry_size);
    uint16_t count = script_count(f);
    while (count > 0 && be::get32(entry_at(f, int16_t(count - 1)) + 48) == 0) --count;
    set16(f, h_script_count, count);
    f->header_changed = 1;
}

void free_script_data(script_file* f, int16_t n) {
    script_entry e;
    if (!get_script_entry(f, n, &e)) return;
    uint32_t guard = h16(f, h_max_map_entries);
    script_map_entry m;
    // The pages go first, while the chain is whole. The step count ends the walk even if the chain
    // should loop.
    for (uint16_t at = e.first_map_entry, k = 0; at != 0 && k <= guard; at = m.next, ++k) {
        if (!get_map_entry(f, at, &m)) break;
        free_script_page(f, m.page);
    }
    // Each entry is read into m before it is freed, because free_map_entry overwrites its link
    // with the free chain's.
    for (uint16_t at = e.first_map_entry, k = 0; at != 0 && k <= guard; at = m.next, ++k) {
        if (!get_map_entry(f, at, &m)) break;
        free_map_entry(f, at);
    }
    // The block goes on the free chain once the header that frees it is on disk.
    if (e.block_offset) f->pending_blocks.push_back(e.block_offset);
    e.first_map_entry = e.last_map_entry = 0;
    e.data_length = e.block_offset = 0;
    // The entry is stored without its chain but stays in use, so the script keeps its slot, name
    // and flags with no data.
    put_script_entry(f, n, e);
}

void delete_script(script_file* f, int16_t n) {
    // The data goes first: erasing the slot would lose the offsets that lead to it.
    free_script_data(f, n);
    delete_script_slot(f, n);
}

// Moves the head of the free map chain to the end of the script's chain and gives it the page.
// Returns the entry's offset, or 0 on failure, which no entry can have because the header lies
// there.
uint16_t add_map_entry(script_file* f, script_map_entry* out, int16_t n, uint16_t page) {
    if (page >= pages_used(f)) {
        text_alert("ScriptIO: Page out of range!");
        return 0;
    }
    if (!slot_ok(f, n)) return 0;
    auto head = uint16_t(h32(f, h_free_map_head));
    if (head == 0) {
        text_alert("ScriptIO: Out of data map entries!");
        return 0;
    }
    script_map_entry taken;
    // The free link must be read now, as the entry is overwritten further down.
    if (!get_map_entry(f, head, &taken)) return 0;
    set32(f, h_free_map_head, taken.next);
    script_entry e = decode_entry(entry_at(f, n));
    // With free entries at 41,422 and 41,426, a script's first page makes both first and last
    // 41,422; its second links 41,422 to 41,426 and moves last there.
    if (e.last_map_entry) {
        script_map_entry last;
        if (get_map_entry(f, e.last_map_entry, &last)) {
            last.next = head;
            put_map_entry(f, e.last_map_entry, last);
        }
    } else {
        e.first_map_entry = head;
    }
    e.last_map_entry = head;
    encode_entry(entry_at(f, n), e);
    // A link of 0 ends the script's chain.
    script_map_entry fresh{0, page};
    put_map_entry(f, head, fresh);
    if (out) *out = fresh;
    f->header_changed = 1;
    return head;
}

bool get_map_entry(const script_file* f, uint16_t offset, script_map_entry* out) {
    // On a bad offset the alert is shown and out is left as it was.
    if (!map_offset_ok(f, offset)) return false;
    out->next = be::get16(area(f) + offset);
    out->page = be::get16(area(f) + offset + 2);
    return true;
}

bool put_map_entry(script_file* f, uint16_t offset, const script_map_entry& e) {
    if (!map_offset_ok(f, offset)) return false;
    be::put16(area(f) + offset, e.next);
    be::put16(area(f) + offset + 2, e.page);
    f->header_changed = 1;
    return true;
}

void free_map_entry(script_file* f, uint16_t offset) {
    if (!map_offset_ok(f, offset)) return;
    // The entry goes to the front of the free chain, so the entry freed last is the next one
    // add_map_entry takes.
    script_map_entry e{uint16_t(h32(f, h_free_map_head)), 0};
    put_map_entry(f, offset, e);
    set32(f, h_free_map_head, offset);
}

// Gives the lowest free page, or 0 when none is left; page 0 always holds the header, so 0 cannot
// be a real result. The page is only reserved in memory until a header write.
uint16_t alloc_script_page(script_file* f) {
    uint8_t* bits = bitmap(f);
    for (uint32_t page = 0; page <= last_page; ++page) {
        // A page freed since the last header write has a clear bit, but the header on disk may
        // still give it to a script, so it is not handed out yet.
        if (page_bit(bits, page) || pending_page(f, page)) continue;
        bits[page >> 3] = uint8_t(bits[page >> 3] | (1u << (page & 7)));
        // pages_used is one more than the highest page: taking page 5 when it is 5 makes it 6. It
        // is never lowered, even when the last page is freed.
        if (page >= pages_used(f)) set16(f, h_pages_used, uint16_t(page + 1));
        f->header_changed = 1;
        return uint16_t(page);
    }
    return 0;
}

void free_script_page(script_file* f, uint16_t page) {
    if (page >= pages_used(f)) {
        text_alert("ScriptIO: Page number out of range");
        return;
    }
    uint8_t* bits = bitmap(f);
    bits[page >> 3] = uint8_t(bits[page >> 3] & ~(1u << (page & 7)));
    // The vector is made at the first free, as a bitmap of the same layout; header_on_disk empties
    // it again.
    if (f->pending_pages.empty()) f->pending_pages.assign(bitmap_size, 0);
    f->pending_pages[page >> 3] = uint8_t(f->pending_pages[page >> 3] | (1u << (page & 7)));
    f->header_changed = 1;
}

OSErr read_script_page(script_file* f, uint16_t page, Handle buffer) {
    if (page >= pages_used(f)) {
        text_alert("ScriptIO: Page out of range!");
        return paramErr;
    }
    // A kept copy is newer than what the file holds, so it comes first.
    for (const auto& u : f->unwritten) {
        if (u.page == page) {
            std::memcpy(*buffer, u.bytes.data(), script_page_size);
            return noErr;
        }
    }
    OSErr err = script_file_io(f, false, uint32_t(page) * script_page_size, script_page_size, *buffer);
    // A page allocated but never written reads as zeros past the file's end.
    if (err == eofErr) {
        int64_t length = 0;
        GetEOF64(f->pb.ioParam.ioRefNum, &length);
        // If the file ends 100 bytes into the page, 100 bytes stay as read and the rest is
        // cleared; if it ends before the page, the clamp gives 0 and the whole buffer is cleared.
        int64_t present = std::clamp<int64_t>(length - int64_t(page) * script_page_size, 0, script_page_size);
        std::memset(*buffer + present, 0, size_t(script_page_size - present));
        err = noErr;
    }
    return err;
}

OSErr write_script_page(script_file* f, uint16_t page, Handle buffer) {
    if (page >= pages_used(f)) {
        text_alert("ScriptIO: Page out of range!");
        return paramErr;
    }
    OSErr err = script_file_io(f, true, uint32_t(page) * script_page_size, script_page_size, *buffer);
    if (err) {
        // The error is returned, but the bytes are not lost: reads get them from the kept copy and
        // the next header write tries them again.
        keep_unwritten_page(f, page, *buffer);
        note_script_file_write(f, err);
    } else {
        // An older copy has to go, or it would hide this page from reads and later be written over
        // it.
        std::erase_if(f->unwritten, [&](const unwritten_page& u) { return u.page == page; });
    }
    return err;
}

// Stores the picture in the script's own block when it has one, else in one from the free chain,
// making a new page of three blocks when the chain is empty. The block handle must hold at least
// script_block_size bytes.
bool alloc_script_block(script_file* f, int16_t n, Handle block) {
    script_entry e;
    if (!get_script_entry(f, n, &e) || !block || GetHandleSize(block) < Size(script_block_size)) return false;
    if (!e.block_offset) {
        if (free_block_head(f) == 0) {
            uint16_t page = alloc_script_page(f);
            if (page == 0) return false;
            std::vector<uint8_t> bytes(script_page_size, 0);
            uint32_t base = uint32_t(page) * script_page_size;
            // The free head is 0 here, so the first block ends the chain.
            be::put32(bytes.data(), free_block_head(f));
            be::put32(bytes.data() + block_offsets[1], base + block_offsets[0]);
            be::put32(bytes.data() + block_offsets[2], base + block_offsets[1]);
            if (OSErr err = script_file_io(f, true, base, script_page_size, bytes.data())) {
                // The page stays allocated (a block page is never given back) but holds no
                // block.
                note_script_file_write(f, err);
                return false;
            }
            // The chain runs from the third block to the second to the first, so they are handed
            // out from the back. The head changes only after the links are on disk.
            set32(f, h_free_block_head, base + block_offsets[2]);
        }
        uint32_t at = free_block_head(f);
        uint8_t link[4];
        // The link is read before the picture is written, because the picture overwrites those
        // first four bytes.
        if (script_file_io(f, false, at, 4, link) != noErr) return false;
        set32(f, h_free_block_head, be::get32(link));
        e.block_offset = at;
        // The script owns the block from here on, so if the picture write below fails, a later
        // call uses the same block.
        put_script_entry(f, n, e);
    }
    const auto* b = reinterpret_cast<const script_picture_block*>(*block);
    std::vector<uint8_t> bytes(script_block_size);
    be::put16(&bytes[0], uint16_t(b->top));
    be::put16(&bytes[2], uint16_t(b->left));
    be::put16(&bytes[4], uint16_t(b->bottom));
    be::put16(&bytes[6], uint16_t(b->right));
    // Pixels swapped in 16-bit units: 0x00112233 lies as 22 33 00 11.
    for (int i = 0; i < 4096; ++i) {
        uint32_t p = b->pixels[i];
        uint8_t* o = &bytes[8 + 4 * i];
        o[0] = uint8_t(p >> 8);
        o[1] = uint8_t(p);
        o[2] = uint8_t(p >> 24);
        o[3] = uint8_t(p >> 16);
    }
    f->header_changed = 1;
    OSErr err = script_file_io(f, true, e.block_offset, script_block_size, bytes.data());
    note_script_file_write(f, err);
    return err == noErr;
}

bool read_script_block(script_file* f, int16_t n, Handle block) {
    script_entry e;
    if (!get_script_entry(f, n, &e) || !e.block_offset || !block || GetHandleSize(block) < Size(script_block_size))
        return false;
    std::vector<uint8_t> bytes(script_block_size);
    if (script_file_io(f, false, e.block_offset, script_block_size, bytes.data()) != noErr) return false;
    auto* b = reinterpret_cast<script_picture_block*>(*block);
    // The corners are stored as unsigned 16-bit values; the cast brings back negative ones, so
    // 0xFFFB is -5 again.
    b->top = int16_t(be::get16(&bytes[0]));
    b->left = int16_t(be::get16(&bytes[2]));
    b->bottom = int16_t(be::get16(&bytes[4]));
    b->right = int16_t(be::get16(&bytes[6]));
    for (int i = 0; i < 4096; ++i) {
        const uint8_t* o = &bytes[8 + 4 * i];
        // Undoes the swap of alloc_script_block: bytes 22 33 00 11 give 0x00112233.
        b->pixels[i] = (uint32_t(o[2]) << 24) | (uint32_t(o[3]) << 16) | (uint32_t(o[0]) << 8) | o[1];
    }
    return true;
}
