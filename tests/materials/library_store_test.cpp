// Block-store libraries through real files in a temporary folder; layouts on disk are checked
// byte by byte against the values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "materials/library_store.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "support/temp_dir.h"

namespace {

using bytes = std::vector<uint8_t>;

// Gives every test a fresh "Test Store" on disk, created but not opened, so `store` stays null
// until a test opens it. Tests change the store through the library calls, then look at the result
// twice: as raw bytes through file_bytes(), and as the library reads it back through reopen() and
// walk(). Numbers in the file are big-endian and are checked with be::get32, while the records
// handed to and returned by the library are in host order.
class materials_library : public ::testing::Test {
protected:
    // The alert log is cleared here because many tests count its entries. The folders must be set
    // before the store is created, since kHomeVRefNum has to lead to the temporary home folder
    // that path() reads.
    void SetUp() override {
        SetProgramFolders(dir.file("home"), dir.file("app"), dir.file("cache"));
        std::filesystem::create_directories(dir.file("app"));
        alerts_reset();
        alert_log_clear();
        c_to_pstring("Test Store", name);
        ASSERT_TRUE(create_library_store(name, kHomeVRefNum, four_cc("PATL")));
    }
    // The store is closed first, while the file manager it was opened through is still set up. A
    // null store is accepted, which tests that never open one, or that set it to null after
    // closing, depend on.
    void TearDown() override {
        close_library_store(store);
        ResetFileManager();
        ForgetProgramFolders();
    }
    std::string path() const { return dir.file("home") + "/Test Store"; }
    // Reads past the library, straight from disk, and works while the store is open. Tests call it
    // right after an add or a delete, so they also require those calls to have put their bytes in
    // the file before they return.
    bytes file_bytes() const {
        std::ifstream in(path(), std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Truncates first, so a shorter image really shortens the file: the damage tests cut it to
    // 1,000 bytes, and the failed-write test takes back a block that an earlier run added.
    void write_file_bytes(const bytes& b) const {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Closing before opening makes the later checks rest on what reached the file and not on state
    // kept in memory. Also serves as the first open, when `store` is still null. The result is
    // null when the library refuses the file, and `store` is then null too.
    library_store* reopen() {
        close_library_store(store);
        store = open_library_store(name, kHomeVRefNum);
        return store;
    }
    // A picture item record in host order: `down` x `across` tile numbers from 100 up.
    static bytes item(const char* item_name, int16_t down, int16_t across, uint32_t flags = 16) {
        // Starts zeroed, so a field not set below reads as 0. One row of two tiles gives 248 + 2 *
        // 4 = 256 bytes, with the tile numbers 100 and 101 in the last eight.
        bytes b(size_t(kStoreItemRecordSize) + size_t(down) * size_t(across) * 4, 0);
        auto put16 = [&](int at, uint16_t v) { std::memcpy(&b[size_t(at)], &v, 2); };
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
        put32(flot_flags, flags);
        put16(flot_height, 120);
        put16(flot_width, uint16_t(120 * across));
        put16(flot_down, uint16_t(down));
        put16(flot_across, uint16_t(across));
        put32(flot_resolution, 72u << 16);
        put16(flot_value_1, 2);
        put32(flot_opacity, 65535);
        put32(flot_one, 65536);
        // Each 8-byte address up to the name becomes block -1, offset 0, the same pair that ends
        // the free record chain in a new store.
        for (int a = flot_frisket_address; a < flot_name; a += 8) {
            put32(size_t(a), 0xFFFFFFFFu);
            put32(size_t(a) + 4, 0);
        }
        // The name is stored as a length byte followed by its characters, without a terminator;
        // item_name() reads it back the same way.
        b[flot_name] = uint8_t(std::strlen(item_name));
        std::memcpy(&b[flot_name + 1], item_name, std::strlen(item_name));
        for (size_t i = 0; i < size_t(down) * size_t(across); ++i)
            put32(size_t(kStoreItemRecordSize) + 4 * i, uint32_t(100 + i));
        return b;
    }
    static std::string item_name(Handle h) {
        const auto* p = reinterpret_cast<const uint8_t*>(*h) + flot_name;
        return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
    }
    // Collects the item names in the order the library visits them. Each returned handle belongs
    // to the caller and is disposed here. A null handle ends the walk both at the real end and at
    // damage, so tests that care about the difference also look at the alert log.
    std::vector<std::string> walk() {
        std::vector<std::string> names;
        rewind_library_store(store);
        OSType type = 0;
        attr_address at{};
        while (Handle h = next_item_record(store, &type, &at)) {
            names.push_back(item_name(h));
            DisposeHandle(h);
        }
        return names;
    }

    test_support::TempDir dir;
    Str255 name{};
    library_store* store = nullptr;
};

// Byte position in the file, worked out in 64 bits because a 32-bit product would overflow from
// block 37,118 on. For example, pos(3, 4) is 3 * 57,856 + 4 = 173,572.
int64_t pos(int32_t block, int32_t offset) { return int64_t(block) * kStoreBlockSize + offset; }

// The nine header words are followed by zeros up to byte 164, where the free record takes the rest
// of the block: 57,856 - 164 = 57,692 bytes. Its own 16-byte header comes first and the address of
// the next free record after that, at 180 and 184; block -1 there ends the chain.
TEST_F(materials_library, NewStoreIsOneBlockWithOneFreeRecord) {
    bytes b = file_bytes();
    ASSERT_EQ(b.size(), 57856u);
    const uint32_t header[] = {four_cc("PATL"), 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 164, 1, 0, 1};
    for (size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(be::get32(&b[4 * i]), header[i]) << i;
    for (size_t i = 36; i < 164; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(be::get32(&b[164]), 57692u);
    EXPECT_EQ(be::get32(&b[168]), four_cc("FREE"));
    EXPECT_EQ(be::get32(&b[180]), 0xFFFFFFFFu);
    EXPECT_EQ(be::get32(&b[184]), 0u);
    FInfo info{};
    ASSERT_EQ(GetFInfo(name, kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("PATL"));
    EXPECT_EQ(info.fdCreator, four_cc("QVX3"));

    ASSERT_NE(reopen(), nullptr);
    EXPECT_FALSE(store->read_only);
    EXPECT_EQ(store->header.free_record_count, 1);
    EXPECT_TRUE(walk().empty());
}

TEST_F(materials_library, ItemAddReadDeleteAndReopen) {
    ASSERT_NE(reopen(), nullptr);
    bytes rec = item("Leaf", 1, 2);
    attr_address at{};
    attr_address got = add_attr_record(store, rec.data(), int32_t(rec.size()), &at, four_cc("FLOT"));
    // 256 data bytes + 16 go at the tail of the 57,692-byte free record at 164.
    const int32_t needed = int32_t(rec.size()) + 16;
    // With 272 bytes needed the record starts at 57,584. Cutting from the tail lets the free
    // record stay at 164, so no link to it has to change; only its size drops, to 57,420.
    EXPECT_EQ(got.block, 0);
    EXPECT_EQ(got.offset, 164 + 57692 - needed);
    EXPECT_EQ(at.offset, got.offset);

    bytes b = file_bytes();
    const size_t r = size_t(got.offset);
    EXPECT_EQ(be::get32(&b[r]), uint32_t(needed));
    EXPECT_EQ(be::get32(&b[r + 4]), four_cc("FLOT"));
    EXPECT_EQ(be::get32(&b[r + 16]), 16u);           // flags
    EXPECT_EQ(be::get16(&b[r + 16 + 6]), 240u);      // width
    EXPECT_EQ(be::get16(&b[r + 16 + 10]), 2u);       // tiles across
    EXPECT_EQ(be::get32(&b[r + 16 + 12]), 72u << 16);
    EXPECT_EQ(be::get32(&b[r + 16 + 32]), 0xFFFFFFFFu);
    EXPECT_EQ(b[r + 16 + 56], 4);
    EXPECT_EQ(std::memcmp(&b[r + 16 + 57], "Leaf", 4), 0);
    EXPECT_EQ(be::get32(&b[r + 16 + 248]), 100u);
    EXPECT_EQ(be::get32(&b[r + 16 + 252]), 101u);
    EXPECT_EQ(be::get32(&b[164]), uint32_t(57692 - needed));  // the free record shrank

    // Reopening makes the read go through the file, so the comparison with `rec` proves the full
    // round trip from host order to big-endian and back.
    ASSERT_NE(reopen(), nullptr);
    OSType type = 0;
    Handle h = read_attr_record(store, got, &type);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(type, four_cc("FLOT"));
    ASSERT_EQ(size_t(GetHandleSize(h)), rec.size());
    EXPECT_EQ(std::memcmp(*h, rec.data(), rec.size()), 0);
    DisposeHandle(h);
    EXPECT_EQ(walk(), std::vector<std::string>{"Leaf"});

    // A deleted record becomes the head of the free chain and links to the previous head. Its
    // bytes stay where they are, with only the type and the start of the data overwritten, which
    // is why the raw checks below can still use `r`.
    ASSERT_TRUE(delete_attr_record(store, got));
    EXPECT_EQ(store->header.free_record_count, 2);
    EXPECT_EQ(store->header.first_free_record.offset, got.offset);
    ASSERT_NE(reopen(), nullptr);
    EXPECT_EQ(store->header.free_record_count, 2);
    EXPECT_TRUE(walk().empty());
    b = file_bytes();
    EXPECT_EQ(be::get32(&b[r + 4]), four_cc("FREE"));
    EXPECT_EQ(be::get32(&b[r + 16]), 0u);    // link: the old head (0, 164)
    EXPECT_EQ(be::get32(&b[r + 20]), 164u);
}

// Free record of 57,692 bytes at (0, 164); a record of `size` data bytes.
struct FitCase {
    // The size excludes the 16-byte record header, so the space a case needs is 16 more than this.
    int32_t size;
    attr_address expected;
    int32_t free_records;
    int32_t blocks;
};

TEST_F(materials_library, FreeRecordFitRules) {
    // A free record is either used up exactly or must keep more than 24 bytes, its header of 16
    // and link of 8. 57,651 data bytes need 57,667 and leave 25, so the tail is cut at 189. 57,652
    // need 57,668 and leave 24, so the record is passed over and a new group is opened: its
    // 24-byte header leaves 57,832 bytes, the data goes at 188, and the 164 bytes before it become
    // a second free record.
    const FitCase cases[] = {
        {57676, {0, 164}, 0, 1},            // exactly fills it: taken whole, unlinked
        {57676 - 24, {1, 24 + 57832 - 57668}, 2, 2},  // 24 spare: skipped, a new group
        {57676 - 1, {1, 24 + 57832 - 57691}, 2, 2},   // 1 spare: skipped
        {57676 - 25, {0, 164 + 57692 - 57667}, 1, 1},  // 25 spare: its tail
    };
    for (const FitCase& c : cases) {
        // Each case needs the untouched 57,692-byte free record, so the store is made again rather
        // than reused.
        close_library_store(store);
        store = nullptr;
        ASSERT_TRUE(create_library_store(name, kHomeVRefNum, four_cc("PATL")));
        ASSERT_NE(reopen(), nullptr);
        bytes data(size_t(c.size), 0x5A);
        attr_address got = add_attr_record(store, data.data(), c.size, nullptr, four_cc("QVKT"));
        EXPECT_EQ(got.block, c.expected.block) << c.size;
        EXPECT_EQ(got.offset, c.expected.offset) << c.size;
        EXPECT_EQ(store->header.free_record_count, c.free_records) << c.size;
        EXPECT_EQ(store->header.block_count, c.blocks) << c.size;
        EXPECT_EQ(int64_t(file_bytes().size()), int64_t(c.blocks) * kStoreBlockSize);
    }
}

TEST_F(materials_library, NeighbouringFreeRecordsAreNotMerged) {
    ASSERT_NE(reopen(), nullptr);
    bytes data(100, 1);
    attr_address a = add_attr_record(store, data.data(), 100, nullptr, four_cc("QVKT"));
    attr_address b = add_attr_record(store, data.data(), 100, nullptr, four_cc("QVKT"));
    ASSERT_EQ(a.offset - b.offset, 116);  // b sits just before a
    ASSERT_TRUE(delete_attr_record(store, a));
    ASSERT_TRUE(delete_attr_record(store, b));
    EXPECT_EQ(store->header.free_record_count, 3);
    // The two freed records are 116 bytes each and touch, so joined they would hold this one's 232
    // bytes exactly. Taking it from the big record instead shows that they stay apart, and the
    // count stays at 3 because the big record only shrinks.
    bytes joint(232 - 16, 2);
    attr_address c = add_attr_record(store, joint.data(), int32_t(joint.size()), nullptr,
                                     four_cc("QVKT"));
    EXPECT_EQ(c.block, 0);
    EXPECT_EQ(c.offset, b.offset - 232);  // from the big free record, not the two freed ones
    EXPECT_EQ(store->header.free_record_count, 3);
}

// A write failure at each write of an add (whole free record, split, new group) and of a
// delete in turn: the store still opens and walks, holding the items of before or of after.
TEST_F(materials_library, FailedWritesLeaveTheItemsOfBeforeOrAfter) {
    // The sizes steer each add to its path. A second record of 40,248 + 16 bytes can't fit in the
    // 17,428 left in block 0, so it opens a group. In the first scenario B and N are equal in
    // size, so N takes the whole of B's freed record.
    const bytes small = item("small", 1, 1), big = item("big", 1, 10000);
    struct scenario {
        const char* what;
        std::vector<bytes> setup;  // added in order
        bool delete_second;        // then the second one deleted
        bytes added;               // the operation: this added, or (empty) the first deleted
    } cases[] = {
        {"whole free record", {item("A", 1, 2), item("B", 1, 2)}, true, item("N", 1, 2)},
        {"split", {item("A", 1, 2)}, false, item("N", 1, 3)},
        {"new group", {big}, false, item("N", 1, 10000)},
        {"delete", {item("A", 1, 2), small}, false, {}},
    };
    for (const scenario& c : cases) {
        close_library_store(store);
        store = nullptr;
        ASSERT_TRUE(create_library_store(name, kHomeVRefNum, four_cc("PATL")));
        ASSERT_NE(reopen(), nullptr);
        std::vector<attr_address> at;
        for (const bytes& b : c.setup)
            at.push_back(add_attr_record(store, b.data(), int32_t(b.size()), nullptr, four_cc("FLOT")));
        if (c.delete_second) {
            ASSERT_TRUE(delete_attr_record(store, at[1]));
        }
        const std::vector<std::string> before = walk();
        close_library_store(store);
        store = nullptr;
        const bytes snapshot = file_bytes();
        // Restores the snapshot, opens it, arms the failure and does the one operation. The
        // failure is armed only after the open and disarmed right after the operation, so nothing
        // else in the test meets it. A count of -1 means no write fails. Returns whether the
        // operation itself reported success.
        auto run = [&](int failing_write) {
            write_file_bytes(snapshot);
            EXPECT_NE(reopen(), nullptr) << c.what << " " << failing_write;
            fail_store_write_after(failing_write);
            bool ok = c.added.empty()
                          ? delete_attr_record(store, at[0])
                          : add_attr_record(store, c.added.data(), int32_t(c.added.size()), nullptr,
                                            four_cc("FLOT")).block >= 0;
            fail_store_write_after(-1);
            return ok;
        };
        ASSERT_TRUE(run(-1)) << c.what;
        ASSERT_NE(reopen(), nullptr);
        const std::vector<std::string> after = walk();
        // If the operation changed nothing, the check for before or after would pass without
        // testing anything.
        ASSERT_NE(after, before) << c.what;
        bool done = false;
        // Raises the index of the failing write until the operation succeeds, which means the
        // failure point lies beyond its last write and every earlier write has been tried. The
        // limit of 40 keeps the loop finite; an operation that still fails there is caught by the
        // check on `done`.
        for (int k = 0; k < 40 && !done; ++k) {
            done = run(k);
            // Cleared here so that only messages from the reopen and the walk count: a
            // half-finished operation must not read as damage.
            alert_log_clear();
            ASSERT_NE(reopen(), nullptr) << c.what << " " << k;
            std::vector<std::string> now = walk();
            EXPECT_TRUE(alert_log().empty()) << c.what << " " << k;
            EXPECT_TRUE(now == before || now == after) << c.what << " failing write " << k;
            if (done) {
                EXPECT_EQ(now, after) << c.what;
            }
            // The store still takes a record after the failure.
            EXPECT_GE(add_attr_record(store, small.data(), int32_t(small.size()), nullptr, four_cc("QVKT")).block, 0)
                << c.what << " " << k;
        }
        EXPECT_TRUE(done) << c.what;
    }
}

TEST_F(materials_library, ItemsWalkBlockZeroThenNewestGroupFirst) {
    ASSERT_NE(reopen(), nullptr);
    // Each item needs 40,264 bytes with its header, and neither block 0 nor a group has room for
    // two. A therefore goes in block 0, B opens block 1 and C opens block 2, and the walk meets C
    // before B.
    for (const char* n : {"A", "B", "C"}) {
        bytes rec = item(n, 1, 10000);  // 40,248 bytes: one to a block
        ASSERT_GE(add_attr_record(store, rec.data(), int32_t(rec.size()), nullptr,
                                  four_cc("FLOT")).block, 0);
    }
    bytes member = item("member", 1, 1, 0);  // not top level, but still walked
    ASSERT_GE(add_attr_record(store, member.data(), int32_t(member.size()), nullptr,
                              four_cc("FLOT")).block, 0);
    EXPECT_EQ(store->header.block_count, 3);
    ASSERT_NE(reopen(), nullptr);
    EXPECT_EQ(walk(), (std::vector<std::string>{"A", "member", "C", "B"}));
}

TEST_F(materials_library, BlocksReservedAllocatedAndTilesRoundTrip) {
    ASSERT_NE(reopen(), nullptr);
    // New blocks go on the end of the file, so blocks 1 to 3 join the header block. All three are
    // free until alloc_store_blocks hands them out.
    ASSERT_TRUE(reserve_store_blocks(store, 3));
    EXPECT_EQ(store->header.block_count, 4);
    EXPECT_EQ(store->header.free_block_count, 3);
    EXPECT_EQ(file_bytes().size(), size_t(4 * kStoreBlockSize));
    // Pushed in ascending order: 3 is the head, then 2, then 1.
    EXPECT_EQ(alloc_store_blocks(store, 1), 3);
    EXPECT_EQ(alloc_store_blocks(store, 1), 2);
    EXPECT_EQ(store->header.free_block_count, 1);
    // The one block still free is left alone, and the call returns the first of two new ones, 4
    // and 5.
    EXPECT_EQ(alloc_store_blocks(store, 2), 4);  // two or more always grow the file
    EXPECT_EQ(store->header.block_count, 6);

    std::vector<uint32_t> tile(14400);
    // The multiplier has four different bytes, so a pixel stored in the wrong byte order can't
    // compare equal by chance. Tile data starts at byte 0 of its block, which puts pixel 1 at byte
    // 4.
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint32_t(i * 0x01020304u);
    ASSERT_TRUE(write_tile_block(store, 3, tile.data()));
    bytes b = file_bytes();
    EXPECT_EQ(be::get32(&b[size_t(pos(3, 4))]), 0x01020304u);
    ASSERT_NE(reopen(), nullptr);
    std::vector<uint32_t> back(14400);
    ASSERT_TRUE(read_tile_block(store, 3, back.data()));
    EXPECT_EQ(back, tile);
    // A free block keeps its link in its first four bytes, over the tile's first pixel, so a tile
    // can't be read back once its block is freed.
    ASSERT_TRUE(free_store_block(store, 3));
    EXPECT_EQ(store->header.first_free_block, 3);
    EXPECT_EQ(be::get32(&file_bytes()[size_t(pos(3, 0))]), 1u);  // links to the old head
}

TEST_F(materials_library, OversizedRecordRefusedWithoutGrowing) {
    ASSERT_NE(reopen(), nullptr);
    // With its header the record needs 57,816 bytes. That is more than block 0 has, and in a new
    // group of 57,832 it would leave 16, too few for a free record. The refusal must come before
    // any block is added.
    bytes data(57800, 0);
    EXPECT_EQ(add_attr_record(store, data.data(), 57800, nullptr, four_cc("QVKT")).block, -1);
    EXPECT_EQ(store->header.block_count, 1);
    EXPECT_EQ(file_bytes().size(), size_t(kStoreBlockSize));
}

TEST_F(materials_library, WriteProtectedVolumeOpensReadOnly) {
    // The same bytes are opened from the application folder, so read_only comes from the volume
    // and not from the content. A read-only store still opens, but an add returns block -1.
    std::filesystem::copy_file(path(), dir.file("app") + "/Test Store");
    store = open_library_store(name, kApplicationVRefNum);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->read_only);
    bytes data(10, 0);
    EXPECT_EQ(add_attr_record(store, data.data(), 10, nullptr, four_cc("QVKT")).block, -1);
}

TEST_F(materials_library, FullVolumeOpensReadOnly) {
    // The file is the one that opens writable in the first test, so only the lack of free space
    // can make it read-only here.
    files_test::set_volume_free_bytes(kHomeVRefNum, 0);
    ASSERT_NE(reopen(), nullptr);
    EXPECT_TRUE(store->read_only);
    files_test::set_volume_free_bytes(kHomeVRefNum, -1);
}

TEST_F(materials_library, DamagedHeaderRefusedWithAlert) {
    // Each case overwrites one header word and leaves the rest as created. The short file writes
    // the type it already has, so only its length is wrong. The free record head at 57,850 is
    // inside the block, but its 16-byte header would end at 57,866, past 57,856.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        size_t length;  // the file cut to this length, 0 = kept
    } cases[] = {
        {"short file", 0, four_cc("PATL"), 1000},
        {"block count past the end", 32, 5, 0},
        {"free record head past the block", 20, 57850, 0},
        {"free block past the end", 4, 7, 0},
        {"group past the end", 12, 1, 0},
        {"not a store", 0, four_cc("TEXT"), 0},
    };
    const bytes good = file_bytes();
    for (const Damage& d : cases) {
        bytes b = good;
        be::put32(&b[d.at], d.value);
        if (d.length) b.resize(d.length);
        write_file_bytes(b);
        alert_log_clear();
        // Held in a local because null is the expected result; closing it covers a store that
        // opened against expectation.
        library_store* s = open_library_store(name, kHomeVRefNum);
        EXPECT_EQ(s, nullptr) << d.what;
        close_library_store(s);
        ASSERT_EQ(alert_log().size(), 1u) << d.what;
        EXPECT_EQ(alert_log()[0].kind, alert_kind::text);
        EXPECT_NE(alert_log()[0].text.find("Test Store"), std::string::npos) << d.what;
    }
}

TEST_F(materials_library, DamagedRecordsReadAsNothing) {
    ASSERT_NE(reopen(), nullptr);
    bytes rec = item("Leaf", 1, 2);
    attr_address at = add_attr_record(store, rec.data(), int32_t(rec.size()), nullptr,
                                      four_cc("FLOT"));
    ASSERT_GE(at.block, 0);
    close_library_store(store);
    store = nullptr;
    const bytes good = file_bytes();
    const size_t r = size_t(at.offset);

    // Tiles across raised to 30,000: the tile list would run past the record.
    bytes b = good;
    be::put16(&b[r + 16 + 10], 30000);
    write_file_bytes(b);
    ASSERT_NE(reopen(), nullptr);
    // Starts at 1 so that the 0 checked below must have been written by the failed read.
    OSType type = 1;
    alert_log_clear();
    EXPECT_EQ(read_attr_record(store, at, &type), nullptr);
    EXPECT_EQ(type, 0u);
    EXPECT_TRUE(walk().empty());
    ASSERT_EQ(alert_log().size(), 2u);  // the read and the walk each say so
    EXPECT_NE(alert_log()[0].text.find("\"Test Store\" is damaged"), std::string::npos);

    // A record size reaching past the end of the file, and one below a header's size.
    for (uint32_t size : {uint32_t(57856), uint32_t(8)}) {
        close_library_store(store);
        store = nullptr;
        b = good;
        be::put32(&b[r], size);
        write_file_bytes(b);
        ASSERT_NE(reopen(), nullptr);
        alert_log_clear();
        EXPECT_EQ(read_attr_record(store, at, &type), nullptr) << size;
        EXPECT_TRUE(walk().empty()) << size;
        EXPECT_EQ(alert_log().size(), 2u) << size;
    }
    alert_log_clear();
    EXPECT_EQ(read_attr_record(store, {3, 0}, &type), nullptr);   // no such block
    EXPECT_EQ(read_attr_record(store, kNoAddress, &type), nullptr);
    EXPECT_EQ(alert_log().size(), 1u);  // the block past the end; no address is no damage
}

TEST_F(materials_library, LoopingGroupChainEndsTheWalk) {
    ASSERT_NE(reopen(), nullptr);
    bytes filler(57676, 0);  // fills block 0's free record exactly
    ASSERT_EQ(add_attr_record(store, filler.data(), 57676, nullptr, four_cc("QVKT")).block, 0);
    bytes rec = item("Big", 1, 2);  // so this one opens group 1
    ASSERT_EQ(add_attr_record(store, rec.data(), int32_t(rec.size()), nullptr, four_cc("FLOT")).block,
              1);
    close_library_store(store);
    store = nullptr;
    bytes b = file_bytes();
    // The first word of a group block is the number of the next group. The group is still read
    // once, giving its item, and the walk then stops with a single message instead of returning
    // "Big" for ever.
    be::put32(&b[size_t(pos(1, 0))], 1);  // group 1 names itself as the next group
    write_file_bytes(b);
    ASSERT_NE(reopen(), nullptr);
    alert_log_clear();
    EXPECT_EQ(walk(), std::vector<std::string>{"Big"});
    EXPECT_EQ(alert_log().size(), 1u);
}

TEST_F(materials_library, LoopingFreeChainStopsWithMessage) {
    bytes b = file_bytes();
    be::put32(&b[164 + 16], 0);    // the free record links to itself
    be::put32(&b[164 + 20], 164);
    write_file_bytes(b);
    ASSERT_NE(reopen(), nullptr);
    alert_log_clear();
    // Needs 57,682 of the 57,692 bytes, so the record can be neither filled nor split, and
    // following its link leads back to it. The add must give up with block -1 and not go on to
    // open a new group.
    bytes big(57676 - 10, 0);  // leaves 10 spare bytes: skipped on every visit
    EXPECT_EQ(add_attr_record(store, big.data(), int32_t(big.size()), nullptr, four_cc("QVKT")).block,
              -1);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].text, "infinite loop in add_attr_record");
    EXPECT_EQ(store->header.block_count, 1);
}

}  // namespace
