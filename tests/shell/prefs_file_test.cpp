// The preferences file: the record 'PTRP' 2 and the other resources, through real resource
// files in a temporary folder. Records are written and checked as raw file bytes (the
// Resource Manager without the byte-order hook), so the stored layout is checked by hand.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shape/shape_defaults.h"
#include "shell/prefs/default_shape_attributes.h"
#include "shell/prefs/porting_options.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_file.h"
#include "shell/prefs/saved_folders.h"
#include "shell/prefs/undo_depth.h"
#include "base/resource_byte_order.h"
#include "support/temp_dir.h"

namespace {

using bytes = std::vector<uint8_t>;

// PTRP holds the preferences record, SVSF the saved folder paths, UNPR the undo depth as one byte,
// and SHPF the default shape attributes.
const ResType kPTRP = four_cc("PTRP");
const ResType kSVSF = four_cc("SVSF");
const ResType kUNPR = four_cc("UNPR");
const ResType kSHPF = four_cc("SHPF");

// Longer than a 64-byte name field, so loading it has to cut it to 63 characters and a terminator.
const std::string long_name(70, 'x');

// Writes byte by byte, so the result does not depend on the host's byte order. The caller must
// leave room, since nothing is checked here.
void put_le16(bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put_le32(bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Copies the characters only. The end of a text comes from the zeros already in the buffer, and a
// counted string must bring its own length byte.
void put_text(bytes& b, size_t at, const std::string& s) { std::memcpy(b.data() + at, s.data(), s.size()); }

// A stored record as it lies in the file: little-endian fields, big-endian offset 2.
bytes stored_record(int8_t version, uint8_t flags, uint32_t pref_flags, int16_t days) {
    // The layout is 428 bytes: 64-byte names at 4, 164, 228, 292 and 356, flags at 68, 60 reserved
    // bytes at 72, a 32-byte counted volume name at 132, and numbers from 420 on.
    bytes b(428, 0);
    b[0] = uint8_t(version);
    b[1] = flags;
    b[2] = 0x00;
    b[3] = 0x11;  // brush cursor 17
    put_text(b, 4, "Old Papers");
    put_le32(b, 68, pref_flags);
    // The reserved bytes get a value that no default uses, so a test can tell whether they were
    // carried over or cleared.
    std::memset(b.data() + 72, 0xAB, 60);
    // The literal is split because D is a hexadecimal digit, and in one piece the escape would
    // swallow it.
    put_text(b, 132, "\x04" "Disk");
    put_text(b, 164, "Old Brushes");
    put_text(b, 228, "Old Paths");
    put_text(b, 292, "Old Folio");
    put_text(b, 356, "Old Colours");
    // This is 5.0 with 16 fraction bits, distinct from the fresh value of 16.0.
    put_le32(b, 420, 0x00050000);
    put_le16(b, 424, 3);
    put_le16(b, 426, uint16_t(days));
    return b;
}

// Builds the body of a 'STR#' resource: a big-endian count, then each item as a length byte and
// its characters. An empty item takes one zero byte and still counts as an item.
bytes string_list(const std::vector<std::string>& items) {
    bytes b(2);
    be::put16(b.data(), uint16_t(items.size()));
    for (const std::string& s : items) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

// Returns null when the memory budget refuses the block. Empty input gives a valid handle of size
// zero, which the damaged-size test needs. Once passed to AddResource, the handle belongs to the
// resource file.
Handle handle_of(const bytes& b) {
    Handle h = NewHandle(Size(b.size()));
    if (h && !b.empty()) std::memcpy(*h, b.data(), b.size());
    return h;
}

class shell_prefs : public ::testing::Test {
protected:
    void SetUp() override {
        // The preferences, folders, shape defaults, undo pool and options are all global, so each
        // is put back before the folders are pointed at this test's temporary directory.
        ResetResourceManager();
        reset_prefs();
        reset_prefs_file();
        reset_saved_folders();
        reset_shape_defaults();
        reset_undo_pool();
        porting_options() = porting_options_state{};
        SetProgramFolders(dir.file("home"), dir.file("app"), dir.file("cache"));
        std::filesystem::create_directories(dir.file("app"));
        app_path = dir.file("app") + "/TESSARO4.RSR";
        prefs_path = dir.file("home") + "/Tessaro Settings";
        ASSERT_EQ(CreateResFileAtPath(app_path), noErr);
        ASSERT_EQ(CreateResFileAtPath(prefs_path), noErr);
        // The vector counts from 0 but string list items count from 1, so names[1] is item 2 and
        // names[28] is item 29. The items left empty are not expected in a fresh record.
        std::vector<std::string> names(42);
        names[1] = "Brushes A";
        names[3] = "Papers B";
        names[5] = "Paths C";
        names[26] = "Folio D";
        names[28] = long_name;
        int16_t app = OpenResFileAtPath(app_path, fsRdWrPerm);
        ASSERT_GT(app, 0);
        AddResource(handle_of(string_list(names)), four_cc("STR#"), 3, nullptr);
        ASSERT_EQ(ResError(), noErr);
        // Closing writes the list to disk, where open_files later finds it.
        CloseResFile(app);
    }

    void TearDown() override {
        ResetResourceManager();
        reset_undo_pool();
        // One test lowers the budget, so it is restored here as well and a test that ends early
        // cannot starve the next one.
        SetMemoryBudget(size_t(1) << 30);
        ForgetProgramFolders();
    }

    // An empty preferences file again.
    void fresh_prefs_file() {
        // Open files are dropped first, so the Resource Manager holds nothing of the file that is
        // about to be removed.
        ResetResourceManager();
        std::filesystem::remove(prefs_path);
        ASSERT_EQ(CreateResFileAtPath(prefs_path), noErr);
    }

    // Puts raw bytes into the preferences file, as they will lie on disk.
    void put_raw(ResType type, int16_t id, const bytes& b, const char* name = nullptr) {
        // The reset also removes the byte-order hook, so the bytes are stored exactly as given. It
        // closes whatever was open, so open_files has to come after this call.
        ResetResourceManager();
        int16_t f = OpenResFileAtPath(prefs_path, fsRdWrPerm);
        ASSERT_GT(f, 0);
        // Stays an empty counted string when no name is given.
        Str255 pname{};
        if (name) {
            pname[0] = uint8_t(std::strlen(name));
            std::memcpy(pname + 1, name, pname[0]);
        }
        AddResource(handle_of(b), type, id, pname);
        ASSERT_EQ(ResError(), noErr);
        CloseResFile(f);
    }

    // The raw bytes of a resource of the preferences file as stored; `found` false when none.
    bytes raw(ResType type, int16_t id, bool* found = nullptr, std::string* name = nullptr) {
        // This closes the files that open_files opened and makes `app` and `prefs_ref` stale. A
        // test that loads or saves again after calling raw must call open_files first.
        ResetResourceManager();
        bytes out;
        int16_t f = OpenResFileAtPath(prefs_path, fsRdPerm);
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_GT(f, 0);
        Handle h = Get1Resource(type, id);
        // A missing resource and one of size zero both return an empty vector, and only `found`
        // tells them apart.
        if (found) *found = h != nullptr;
        if (h) {
            out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
            if (name) {
                Str255 n{};
                GetResInfo(h, nullptr, nullptr, n);
                *name = std::string(reinterpret_cast<char*>(n + 1), n[0]);
            }
            // The bytes and the name have been copied out by now, since releasing the resource
            // frees the handle's data.
            ReleaseResource(h);
        }
        CloseResFile(f);
        return out;
    }

    // Opens both files as start-up leaves them, with the byte-order hook; the application's
    // file is current.
    void open_files() {
        ResetResourceManager();
        // The hook must be installed after the reset, which would remove it, and before the files
        // are opened, so that records read from them are converted.
        install_resource_byte_order_hook();
        app = OpenResFileAtPath(app_path, fsRdPerm);
        ASSERT_GT(app, 0);
        prefs_ref = OpenResFileAtPath(prefs_path, fsRdWrPerm);
        ASSERT_GT(prefs_ref, 0);
        // The file opened last becomes the current one, so the application's file is selected
        // again. Tests then compare CurResFile() with `app` to see that the preferences code
        // restored it.
        UseResFile(app);
        set_prefs_files(prefs_ref, app, kHomeVRefNum);
    }

    // Start-up's part before load_prefs: pref_flags bit 5 and the option call.
    void start_up_load() {
        // Setting bit 5 (0x20) beforehand shows where the flags came from: a load without a stored
        // record ends with 0x26, while stored flags replace the bit.
        prefs().pref_flags |= pref_port_option;
        porting_option_call(0, 0, 0x1004, 0x1004);
        load_prefs();
    }

    std::string file_bytes() {
        // Reads the file without the Resource Manager, so a comparison covers its whole structure
        // and not just the resources.
        std::ifstream in(prefs_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test_support::TempDir dir;
    std::string app_path, prefs_path;
    int16_t app = 0, prefs_ref = 0;
};

// Reads up to the first zero or the end of the field, so a field without a terminator does not run
// into the next one.
std::string field_text(const bytes& b, size_t at, size_t size) {
    size_t n = 0;
    while (n < size && b[at + n]) ++n;
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Checks just the fields that a fresh record sets to known values. The flags at 68 and the
// reserved bytes at 72 depend on what was stored before, so the callers check those themselves.
void expect_fresh_fields(const bytes& d) {
    ASSERT_EQ(d.size(), 428u);
    struct { size_t at; bytes value; } table[] = {
        {0, {4}},                       // version
        {1, {1}},                       // prefs_flags
        {2, {0x00, 0x01}},              // brush_cursor, big-endian in the file
        {420, {0x00, 0x00, 0x10, 0x00}},  // floater_margin 16.0, little-endian
        {424, {0x01, 0x00}},            // default_units
        {426, {0x01, 0x00}},            // session_keep_days
        {132, {7, 'T', 'e', 's', 's', 'a', 'r', 'o'}},  // scratch volume
    };
    for (const auto& row : table)
        EXPECT_EQ(bytes(d.begin() + long(row.at), d.begin() + long(row.at + row.value.size())), row.value)
            << "offset " << row.at;
    // The names come from the application file's string list: item 4 for papers, 2 for brushes, 6
    // for paths, 27 for the portfolio and 29 for the colours.
    EXPECT_EQ(field_text(d, 4, 64), "Papers B");
    EXPECT_EQ(field_text(d, 164, 64), "Brushes A");
    EXPECT_EQ(field_text(d, 228, 64), "Paths C");
    EXPECT_EQ(field_text(d, 292, 64), "Folio D");
    EXPECT_EQ(field_text(d, 356, 64), long_name.substr(0, 63));  // cut, still terminated
    EXPECT_EQ(d[356 + 63], 0);
}

TEST_F(shell_prefs, FreshRecordIsStoredWithTheFreshValues) {
    open_files();
    start_up_load();
    EXPECT_EQ(CurResFile(), app);  // the bracket restored the current file
    const prefs_record& p = prefs();
    EXPECT_EQ(p.version, 4);
    EXPECT_EQ(p.brush_cursor, 1);
    EXPECT_EQ(p.pref_flags, 0x26u);  // bits 1, 2 and start-up's bit 5
    EXPECT_EQ(p.floater_margin, 0x100000);
    EXPECT_EQ(p.session_keep_days, 1);
    // 0x04 and 0x10 set, 0x40 clear, 0x1000 from bit 5.
    EXPECT_EQ(porting_options().second_word, 0x1014u);

    // store_prefs was not called, so finding the record here shows that load_prefs wrote it out
    // itself.
    bytes d = raw(kPTRP, 2);
    expect_fresh_fields(d);
    EXPECT_EQ(bytes(d.begin() + 68, d.begin() + 72), (bytes{0x26, 0, 0, 0}));
    EXPECT_EQ(bytes(d.begin() + 72, d.begin() + 132), bytes(60, 0));
}

TEST_F(shell_prefs, StoredRecordIsUsedAndZeroDaysBecomeOneInMemoryOnly) {
    bytes stored = stored_record(4, 0x19, 0x00000003, 0);
    put_raw(kPTRP, 2, stored);
    open_files();
    // Starting from 0x40 shows that loading clears this bit as well as setting others: the word
    // ends as 0x04 + 0x10 = 0x14.
    porting_options().second_word = 0x40;
    start_up_load();
    const prefs_record& p = prefs();
    EXPECT_EQ(p.prefs_flags, 0x19);
    EXPECT_EQ(p.brush_cursor, 17);
    EXPECT_STREQ(p.brush_library_name, "Old Brushes");
    EXPECT_EQ(p.scratch_volume[0], 4);
    EXPECT_EQ(p.floater_margin, 0x50000);
    EXPECT_EQ(p.default_units, 3);
    EXPECT_EQ(p.reserved[59], 0xAB);
    EXPECT_EQ(p.session_keep_days, 1);
    // The stored pref_flags replace start-up's bit 5, so the option bit 0x1000 goes off.
    EXPECT_EQ(p.pref_flags, 3u);
    EXPECT_EQ(porting_options().second_word, 0x14u);
    // The day count is 1 in memory but still 0 in the file, so loading a good record must not
    // write it back.
    EXPECT_EQ(raw(kPTRP, 2), stored);
}

TEST_F(shell_prefs, OldOrRejectedRecordIsReplacedKeepingTheBytesAFreshRecordDoesNotSet) {
    // The first three versions are below 4. The last case has a higher version together with flag
    // 0x04, so it does not tell which of the two causes the rejection.
    struct { int8_t version; uint8_t flags; } cases[] = {{3, 0x01}, {0, 0x01}, {-1, 0x01}, {5, 0x05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        // The record is global, so without this reset each case would start with the values loaded
        // by the one before.
        reset_prefs();
        fresh_prefs_file();
        put_raw(kPTRP, 2, stored_record(c.version, c.flags, 0x80000001, 7));
        open_files();
        start_up_load();
        const prefs_record& p = prefs();
        EXPECT_EQ(p.version, 4);
        // 0x80000001 with 0x02 and 0x04 added gives 0x80000007. Start-up's 0x20 is not in it,
        // which is why option bit 0x1000 is off below.
        EXPECT_EQ(p.pref_flags, 0x80000007u);  // the stored bits, then 1 and 2
        EXPECT_EQ(p.reserved[0], 0xAB);
        EXPECT_EQ(porting_options().second_word & 0x1000u, 0u);
        bytes d = raw(kPTRP, 2);
        expect_fresh_fields(d);
        EXPECT_EQ(bytes(d.begin() + 72, d.begin() + 132), bytes(60, 0xAB));
        EXPECT_EQ(bytes(d.begin() + 68, d.begin() + 72), (bytes{0x07, 0, 0, 0x80}));
    }
}

TEST_F(shell_prefs, DamagedRecordSizesGetAFreshRecord) {
    // Besides an empty and a short record, these are the sizes one byte below and one above the
    // correct 428.
    for (size_t size : {size_t(0), size_t(100), size_t(427), size_t(429)}) {
        SCOPED_TRACE(size);
        reset_prefs();
        fresh_prefs_file();
        bytes damaged(size, 0xFF);
        // The version byte is a valid 4, so the size alone must cause the rejection. The 0xFF fill
        // would show up in any field taken over.
        if (size) damaged[0] = 4;
        put_raw(kPTRP, 2, damaged);
        open_files();
        start_up_load();
        EXPECT_EQ(prefs().version, 4);
        EXPECT_EQ(prefs().reserved[0], 0);  // nothing was taken from it
        EXPECT_EQ(prefs().pref_flags, 0x26u);
        expect_fresh_fields(raw(kPTRP, 2));
    }
}

TEST_F(shell_prefs, RecordOfTheOlderIdMovesToIdTwo) {
    // The day count of 0 tells the two paths apart: a record read from id 2 would have it raised
    // to 1 in memory.
    bytes stored = stored_record(4, 0x01, 0x20, 0);
    put_raw(kPTRP, 1, stored);
    open_files();
    start_up_load();
    EXPECT_EQ(prefs().session_keep_days, 0);  // no day fix on this path
    EXPECT_STREQ(prefs().portfolio_name, "Old Folio");
    bool found1 = true, found2 = false;
    raw(kPTRP, 1, &found1);
    EXPECT_FALSE(found1);
    EXPECT_EQ(raw(kPTRP, 2, &found2), stored);
    EXPECT_TRUE(found2);
}

TEST_F(shell_prefs, ShortRecordOfTheOlderIdIsReadOnlyAsFarAsItGoes) {
    // With ten bytes, the data ends inside the first name field, so no later field may be read
    // from it.
    bytes old_record(10, 0x02);  // version 2: not moved
    put_raw(kPTRP, 1, old_record);
    open_files();
    start_up_load();
    EXPECT_EQ(prefs().version, 4);
    EXPECT_EQ(prefs().prefs_flags, 1);
    bool found1 = false;
    EXPECT_EQ(raw(kPTRP, 1, &found1), old_record);  // left alone
    EXPECT_TRUE(found1);
    expect_fresh_fields(raw(kPTRP, 2));
}

TEST_F(shell_prefs, StoreThenLoadRoundTripsThroughTheFile) {
    open_files();
    start_up_load();
    prefs_record& p = prefs();
    p.prefs_flags = 0x6B;
    // The two bytes differ, so a wrong byte order in the file would show.
    p.brush_cursor = 0x0102;
    p.floater_margin = 0x00123456;
    p.session_keep_days = 9;
    p.pref_flags = 0x21;
    std::strcpy(p.color_set_name, "Pastels");
    // A copy is needed because `p` refers to the global record, which reset_prefs clears before
    // the load.
    prefs_record saved = p;
    ASSERT_TRUE(store_prefs());
    EXPECT_EQ(CurResFile(), app);

    bytes d = raw(kPTRP, 2);
    ASSERT_EQ(d.size(), 428u);
    EXPECT_EQ(d[1], 0x6B);
    EXPECT_EQ(d[2], 0x01);  // big-endian
    EXPECT_EQ(d[3], 0x02);
    EXPECT_EQ(bytes(d.begin() + 420, d.begin() + 424), (bytes{0x56, 0x34, 0x12, 0x00}));
    EXPECT_EQ(bytes(d.begin() + 426, d.begin() + 428), (bytes{0x09, 0x00}));
    EXPECT_EQ(field_text(d, 356, 64), "Pastels");

    reset_prefs();
    open_files();
    load_prefs();
    // Comparing the converted form covers all 428 stored bytes without depending on how the
    // compiler lays out the struct.
    bytes a(428), b(428);
    prefs_record_to_bytes(prefs(), a.data());
    prefs_record_to_bytes(saved, b.data());
    EXPECT_EQ(a, b);
}

TEST_F(shell_prefs, FailedWriteLeavesThePreviousFileWhole) {
    open_files();
    start_up_load();
    // Closes the files so that everything is on disk before the snapshot is taken.
    ResetResourceManager();
    std::string before = file_bytes();
    open_files();
    prefs().brush_cursor = 30;
    // Writes past a few bytes fail (EFBIG) while the store runs.
    struct rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
    // the write just returns an error.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard limit again.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    store_prefs();
    // The limit applies to every file the process writes, so it is lifted right after the store,
    // and before the signal gets its old handling back.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(CurResFile(), app);
    EXPECT_EQ(file_bytes(), before);
    // The change is still pending in memory; only the failed write is checked here.
}

TEST_F(shell_prefs, NoMemoryForAFreshRecordStoresNothing) {
    open_files();
    // start_up_load is not used here because it makes an option call itself, which would hide
    // whether load_prefs made one.
    prefs().pref_flags |= pref_port_option;
    // Leaves 100 bytes, too few for the 428-byte record, so its allocation fails.
    SetMemoryBudget(MemoryInUse() + 100);
    load_prefs();
    SetMemoryBudget(size_t(1) << 30);
    EXPECT_EQ(prefs().version, 0);
    EXPECT_EQ(prefs().pref_flags, 0x20u);
    EXPECT_EQ(porting_options().second_word, 0u);  // the option call is skipped
    bool found = true;
    raw(kPTRP, 2, &found);
    EXPECT_FALSE(found);
}

TEST_F(shell_prefs, QuitWritesFoldersAndUndoDepthAndLeavesTheRecord) {
    open_files();
    start_up_load();
    bytes record_before = raw(kPTRP, 2);
    std::filesystem::create_directories(dir.file("docs"));
    std::filesystem::create_directories(dir.file("movies"));
    // Reading the record above closed the files, so they are opened again before saving.
    open_files();
    int16_t v = 0;
    int32_t id = 0;
    ASSERT_EQ(register_folder(dir.file("docs"), &v, &id), noErr);
    // A folder reference keeps the volume number with its sign reversed. A volume of 0 stands for
    // no folder, as the checks further down show.
    folder_reference(folder_documents) = folder_ref{uint32_t(id), int16_t(-v)};
    ASSERT_EQ(register_folder(dir.file("movies"), &v, &id), noErr);
    folder_reference(folder_movies) = folder_ref{uint32_t(id), int16_t(-v)};
    folder_reference(2) = folder_ref{999999, 1};  // an unknown folder: a zero slot
    set_undo_levels(12);
    save_prefs();
    EXPECT_EQ(CurResFile(), app);

    std::string name;
    bytes f = raw(kSVSF, 0, nullptr, &name);
    // The size is a 4-byte marker plus 14 slots of 128 bytes: 4 + 1792 = 1796.
    ASSERT_EQ(f.size(), 1796u);
    EXPECT_EQ(name, "Saved SF State");
    EXPECT_EQ(bytes(f.begin(), f.begin() + 4), (bytes{'W', 'W', 'W', 'W'}));
    auto slot = [&](int n) {
        // Each slot is a length byte and then the path, which leaves room for at most 127
        // characters.
        const uint8_t* s = f.data() + 4 + 128 * n;
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    };
    // The saved paths have symbolic links resolved and end in a slash, so the expected text is
    // built the same way. A plain comparison would fail where the temporary folder is reached
    // through a link.
    std::string docs = std::filesystem::canonical(dir.file("docs")).string() + "/";
    std::string movies = std::filesystem::canonical(dir.file("movies")).string() + "/";
    EXPECT_EQ(slot(0), docs);
    EXPECT_EQ(slot(6), movies);
    for (int n : {1, 2, 3, 4, 5, 7, 8, 13}) EXPECT_EQ(slot(n), "") << n;
    // The whole slot must be zero, not just its length byte, so that no leftover memory reaches
    // the file.
    EXPECT_EQ(bytes(f.begin() + 4 + 128, f.begin() + 4 + 256), bytes(128, 0));

    bytes u = raw(kUNPR, 0, nullptr, &name);
    EXPECT_EQ(u, bytes{12});
    EXPECT_EQ(name, "Undo Max Level");
    EXPECT_EQ(raw(kPTRP, 2), record_before);

    // Start-up reads them back; 5 and 6 fall back to the program's folder.
    reset_saved_folders();
    open_files();
    folder_ref home{2, 1};
    load_saved_folders(home);
    EXPECT_EQ(CurResFile(), app);
    // The file holds paths and not ids, so the folder is registered again to get the id that the
    // loaded reference should carry.
    ASSERT_EQ(register_folder(dir.file("docs"), &v, &id), noErr);
    EXPECT_EQ(folder_reference(folder_documents).dir_id, uint32_t(id));
    EXPECT_EQ(folder_reference(folder_documents).volume, -v);
    ASSERT_EQ(register_folder(dir.file("movies"), &v, &id), noErr);
    EXPECT_EQ(folder_reference(folder_movies).dir_id, uint32_t(id));
    EXPECT_EQ(folder_reference(2).volume, 0);
    EXPECT_EQ(folder_reference(folder_libraries).dir_id, 2u);
    EXPECT_EQ(folder_reference(6).volume, 1);
    EXPECT_EQ(folder_reference(folder_script_libraries).volume, 0);
}

TEST_F(shell_prefs, SavedFoldersWithoutTheMarkerAreDeleted) {
    // The size is right and slot 0 holds a usable path, so only the wrong marker can be the reason
    // for ignoring the data.
    bytes f(1796, 0);
    put_text(f, 0, "XXXX");
    put_text(f, 4, "\x05" "/tmp/");
    put_raw(kSVSF, 0, f, "Saved SF State");
    open_files();
    load_saved_folders(folder_ref{2, 1});
    EXPECT_EQ(folder_reference(folder_documents).volume, 0);
    // The fallback to the given folder still applies when the saved data is thrown away.
    EXPECT_EQ(folder_reference(folder_libraries).volume, 1);
    bool found = true;
    raw(kSVSF, 0, &found);
    EXPECT_FALSE(found);
}

TEST_F(shell_prefs, ShortOrDamagedSavedFoldersAreReadSafely) {
    std::filesystem::create_directories(dir.file("docs"));
    std::string docs = std::filesystem::canonical(dir.file("docs")).string() + "/";
    bytes f(4 + 128 * 2, 0);  // slots 0 and 1 only
    put_text(f, 0, "WWWW");
    // The temporary folder's path must fit in 127 characters for this slot to be valid.
    f[4] = uint8_t(docs.size());
    put_text(f, 5, docs);
    // A slot holds 127 characters at most, and 200 would also run past the end of this 260-byte
    // resource. The slot counts as having no folder.
    f[4 + 128] = 200;  // a length past the slot
    put_raw(kSVSF, 0, f);
    open_files();
    load_saved_folders(folder_ref{2, 1});
    int16_t v = 0;
    int32_t id = 0;
    ASSERT_EQ(register_folder(dir.file("docs"), &v, &id), noErr);
    EXPECT_EQ(folder_reference(folder_documents).dir_id, uint32_t(id));
    EXPECT_EQ(folder_reference(2).volume, 0);
    // Quit grows it to its full size.
    save_prefs();
    EXPECT_EQ(raw(kSVSF, 0).size(), 1796u);
}

TEST_F(shell_prefs, UndoDepthFromTheFile) {
    // The byte is read as signed and limited to 1 through 32: 0xFF is -1 and 0x80 is -128, so both
    // become 1, while 33 and 100 become 32. Without the resource the depth is 5.
    struct { bool present; uint8_t byte; int16_t levels; } cases[] = {
        {false, 0, 5}, {true, 10, 10}, {true, 1, 1}, {true, 32, 32},
        {true, 0, 1}, {true, 0xFF, 1}, {true, 0x80, 1}, {true, 33, 32}, {true, 100, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        fresh_prefs_file();
        reset_undo_pool();
        if (c.present) put_raw(kUNPR, 0, bytes{c.byte}, "Undo Max Level");
        open_files();
        EXPECT_EQ(load_undo_levels(), c.levels);
        EXPECT_EQ(undo_levels(), c.levels);
        EXPECT_EQ(CurResFile(), app);
    }
}

TEST_F(shell_prefs, ShapeAttributesFromTheFile) {
    bytes s(56, 0);
    // Each of the eleven long words carries its own index in the low byte, so a value read from
    // the wrong offset is recognisable. Index 7, at offset 28, is replaced just below.
    for (int i = 0; i < 11; ++i) be::put32(s.data() + 4 * i, 0x01020300u + uint32_t(i));
    be::put32(s.data() + 28, 0xAAAA1234);
    be::put16(s.data() + 44, 0x0777);
    be::put16(s.data() + 46, 0x0013);
    be::put16(s.data() + 48, 0x0025);
    put_raw(kSHPF, 1, s);
    open_files();
    load_default_shape_attributes();
    const shape_settings& a = current_shape_settings();
    EXPECT_EQ(a.flags, 0x01020300u);
    EXPECT_EQ(a.marker_c, 0x01020303u);
    EXPECT_EQ(a.default_flags, 0x01020304u);
    EXPECT_EQ(a.fill_opacity, 0xAAAA1234u);  // kept whole
    const shape_node& p = prototype_shape();
    // 0x01020304 masked with 0x0E leaves 0x04.
    EXPECT_EQ(p.shape_flags, 0x4u);           // only bits 0x2, 0x4, 0x8
    EXPECT_EQ(p.fill_colour, 0x01020305u);
    EXPECT_EQ(p.stroke_colour, 0x01020306u);
    EXPECT_EQ(p.miter_limit, 0x01020309);
    EXPECT_EQ(p.stroke_width, 0x0102030A);
    // The prototype keeps the low 16 bits of the long words: 0xAAAA1234 becomes 0x1234, and
    // 0x01020308 at offset 32 becomes 0x0308.
    EXPECT_EQ(p.fill_opacity, 0x1234);
    EXPECT_EQ(p.stroke_opacity, 0x0308);
    EXPECT_EQ(p.flatness, 0x0777);
    // The low four bits of the word at 46 give 3, and those of the word at 48 give 5 in the upper
    // half, making 0x53.
    EXPECT_EQ(p.cap_join, 0x53);
    EXPECT_EQ(raw(kSHPF, 1), s);
}

TEST_F(shell_prefs, MissingOrWrongSizedShapeAttributesAreStoredFresh) {
    for (bool wrong_size : {false, true}) {
        SCOPED_TRACE(wrong_size);
        fresh_prefs_file();
        reset_shape_defaults();
        if (wrong_size) put_raw(kSHPF, 1, bytes(20, 0x77));
        open_files();
        load_default_shape_attributes();
        // New shapes keep the built-in prototype until the next start.
        EXPECT_EQ(prototype_shape().miter_limit, 7 << 16);
        EXPECT_EQ(prototype_shape().stroke_width, 3 << 16);
        // The resource stored below has zeros at 46 and 48, so a prototype refilled from it would
        // not show 0x11 here.
        EXPECT_EQ(prototype_shape().cap_join, 0x11);
        EXPECT_EQ(current_shape_settings().flags, 6u);
        bytes d = raw(kSHPF, 1);
        bytes expected(56, 0);
        be::put32(expected.data() + 0, 6);
        be::put32(expected.data() + 4, 0x006060FF);
        be::put32(expected.data() + 8, 0x00FF0000);
        be::put32(expected.data() + 12, 0x006060FF);
        be::put32(expected.data() + 28, 0xFFFFFFFF);
        be::put32(expected.data() + 32, 0xFFFFFFFF);
        be::put32(expected.data() + 36, 0x70000);
        be::put32(expected.data() + 40, 0x30000);
        be::put16(expected.data() + 44, 1);
        EXPECT_EQ(d, expected);
    }
}

TEST_F(shell_prefs, NameFieldsAreBounded) {
    prefs_record r;
    // Fills all 64 bytes, so the conversion can stop only at the field's size.
    std::memset(r.path_library_name, 'p', sizeof r.path_library_name);  // no terminator
    Str255 out;
    prefs_name_to_pstring(r.path_library_name, out);
    EXPECT_EQ(out[0], 64);
    r.scratch_volume[0] = 200;
    prefs_scratch_volume(r, out);
    // The field has 32 bytes including the length byte, so a claimed length of 200 is cut to 31.
    EXPECT_EQ(out[0], 31);
}

}  // namespace

namespace {

TEST(shell_prefs_strings, ApplicationFileNamesTheDefaultFiles) {
    ResetResourceManager();
    const char* dir_env = std::getenv("TESSARO_RESOURCE_DIR");
    // The environment variable takes precedence over the folder fixed at build time.
    std::string folder = dir_env ? dir_env : TESSARO_BUILD_DIR;
    int16_t ref = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
    ASSERT_GT(ref, 0) << ResError();
    // The record's name fields hold 63 characters and the scratch volume 31.
    for (int16_t item : {2, 4, 6, 8, 10, 17, 27, 29, 40, 42}) {
        Str255 name;
        // GetIndString returns an empty string for an item that does not exist, so the length
        // check below also catches a missing item.
        GetIndString(name, 3, item);
        EXPECT_GT(name[0], 0) << item;
        EXPECT_LE(name[0], 63) << item;
    }
    ResetResourceManager();
}

}  // namespace
