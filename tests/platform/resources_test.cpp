// The Resource Manager over real files in a temporary folder.
#include "platform/resources/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two types let the tests tell lookups and counts of one type from those of the whole file.
const ResType kTest = four_cc("TEST");
const ResType kMore = four_cc("MORE");

// A file that cannot be opened gives an empty result, which then fails the comparison with the
// expected bytes.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty for a null handle and also for one whose data is not loaded, such as a handle got while
// SetResLoad is off. A zero-length resource looks the same here, so tests of that case check the
// handle itself as well.
Bytes bytes_of(Handle h) {
    if (!h || !*h) return {};
    auto* p = reinterpret_cast<uint8_t*>(*h);
    return Bytes(p, p + GetHandleSize(h));
}

// The caller owns the handle. An empty vector may have a null data pointer, which memcpy must not
// be given even for zero bytes.
Handle handle_with(const Bytes& b) {
    Handle h = NewHandle(Size(b.size()));
    if (!b.empty()) std::memcpy(*h, b.data(), b.size());
    return h;
}

// A Pascal string made from a C literal. The conversion points into the object itself, so a
// temporary PName serves as a call argument but its pointer must not be kept past that statement.
struct PName {
    Str255 s;
    explicit PName(const char* text) { c_to_pstring(text, s); }
    operator ConstStr255Param() const { return s; }
};

// Adds, writes and detaches one resource of the current file.
void add(ResType type, int16_t id, const Bytes& data, const char* name = nullptr) {
    // Without a name a null pointer is passed, not an empty string. WriteResource has to come
    // before the detach and the dispose, as it takes the bytes from the handle. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    Handle h = handle_with(data);
    PName n(name ? name : "");
    AddResource(h, type, id, name ? static_cast<ConstStr255Param>(n) : nullptr);
    ASSERT_EQ(ResError(), noErr);
    WriteResource(h);
    ASSERT_EQ(ResError(), noErr);
    DetachResource(h);
    DisposeHandle(h);
}

class platform_resources : public ::testing::Test {
protected:
    // Open files, the current file and the load switch are state shared by the whole program. Some
    // tests end with a file still open, so the manager is reset on both sides of each test.
    void SetUp() override { ResetResourceManager(); }
    void TearDown() override { ResetResourceManager(); }

    // A new resource file holding what `fill` adds, closed again.
    std::string make_file(const std::string& name, void (*fill)()) {
        // Opening the file makes it the current one, and that is how `fill` reaches it without
        // being given a reference. EXPECT is used here because ASSERT needs a function that
        // returns void.
        std::string path = dir.file(name);
        EXPECT_EQ(CreateResFileAtPath(path), noErr);
        int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
        EXPECT_GT(ref, 0);
        fill();
        CloseResFile(ref);
        // Closing saves the file, so an error in that save shows here.
        EXPECT_EQ(ResError(), noErr);
        return path;
    }

    test_support::TempDir dir;
};

TEST_F(platform_resources, WritesTheClassicLayoutByteForByte) {
    std::string path = make_file("one.rsr", [] { add(kTest, 1, {0x01, 0x02}, "a"); });
    // Header, 240 reserved bytes, data (length + bytes), map, type list, reference, name.
    Bytes want(256, 0);
    // Data starts at 256 and the map at 0x106 = 256 + 6. The map length 0x34 is 52: 28 fixed
    // bytes, 2 for the type count, 8 for the type entry, 12 for the reference and 2 for the name.
    // The name list therefore starts at 50, or 0x32, in the map below.
    const uint8_t head[16] = {0, 0, 1, 0, 0, 0, 1, 6, 0, 0, 0, 6, 0, 0, 0, 0x34};
    std::memcpy(want.data(), head, 16);
    const Bytes rest = {
        0, 0, 0, 2, 1, 2,  // data: length 2, bytes
    };
    want.insert(want.end(), rest.begin(), rest.end());
    want.insert(want.end(), head, head + 16);  // map: copy of the header
    const Bytes map = {
        0,   0,    0,   0,    0, 0, 0, 0,                 // next map, file ref, attributes
        0,   0x1C, 0,   0x32,                             // type list and name list offsets
        0,   0,                                           // one type
        'T', 'E',  'S', 'T',  0, 0, 0, 0x0A,              // one resource, references at 10
        0,   1,    0,   0,    0, 0, 0, 0,    0, 0, 0, 0,  // id 1, name at 0, attrs, data at 0
        1,   'a',
    };
    want.insert(want.end(), map.begin(), map.end());
    // The comparison covers the whole file, so the reserved bytes must be zero and nothing may
    // follow the name.
    EXPECT_EQ(read_file(path), want);
}

TEST_F(platform_resources, RoundTripKeepsBytesNamesAndAttributes) {
    std::string path = make_file("round.rsr", [] {
        add(kTest, 1, {1, 2, 3}, "First");
        add(kTest, -7, {}, nullptr);
        add(kMore, 300, Bytes(1000, 0xAB), "More");
        // `add` has disposed of its own handle, so the attributes need a new one from the file.
        Handle h = Get1Resource(kMore, 300);
        SetResAttrs(h, resPurgeable);
        ASSERT_EQ(ResError(), noErr);
    });
    // Kept to compare with the file after it is saved again at the end of the test.
    const Bytes first = read_file(path);

    int16_t ref = OpenResFileAtPath(path, fsRdPerm);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(CurResFile(), ref);
    EXPECT_EQ(Count1Types(), 2);
    EXPECT_EQ(Count1Resources(kTest), 2);
    ResType t = 0;
    // Indexes count from 1, and types come in the order in which they were first added.
    Get1IndType(&t, 2);
    EXPECT_EQ(t, kMore);

    Handle h = Get1Resource(kTest, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(bytes_of(h), (Bytes{1, 2, 3}));
    // Because both lookups share one handle, a change made through one is seen through the other,
    // and disposing of it would affect both.
    EXPECT_EQ(Get1Resource(kTest, 1), h);  // the same handle twice
    int16_t id = 0;
    Str255 name;
    GetResInfo(h, &id, &t, name);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(t, kTest);
    EXPECT_EQ(pstring_to_std(name), "First");

    Handle empty = Get1Resource(kTest, -7);
    ASSERT_NE(empty, nullptr);
    // A resource without data still gives a handle, of size 0; null is kept for "not found".
    EXPECT_EQ(GetHandleSize(empty), 0);
    GetResInfo(empty, nullptr, nullptr, name);
    // `name` still holds "First" from the earlier call, so this also shows that an unnamed
    // resource clears it.
    EXPECT_EQ(name[0], 0);

    Handle more = Get1Resource(kMore, 300);
    EXPECT_EQ(bytes_of(more), Bytes(1000, 0xAB));
    // Equality, not a bit test: resChanged must not have been saved along with the purgeable bit.
    EXPECT_EQ(GetResAttrs(more), resPurgeable);
    CloseResFile(ref);

    // A second save of an unchanged file gives the same bytes.
    ref = OpenResFileAtPath(path, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // The data is left alone; the mark is there to give UpdateResFile something to save.
    ChangedResource(Get1Resource(kTest, 1));
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), noErr);
    CloseResFile(ref);
    EXPECT_EQ(read_file(path), first);
    // The save went through a new file: nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(platform_resources, Get1StaysInTheCurrentFileGetWalksTheChain) {
    // Both files have a 'TEST' 1 with different contents, so the byte read tells which file
    // answered. 'MORE' 5 is only in the older file and 'TEST' 2 only in the newer.
    std::string older = make_file("older.rsr", [] {
        add(kTest, 1, {'o'});
        add(kMore, 5, {'m'}, "Deep Name");
    });
    std::string newer = make_file("newer.rsr", [] {
        add(kTest, 1, {'n'});
        add(kTest, 2, {'x'});
    });
    // The order of these two opens sets the chain: the file opened last is current and is searched
    // first.
    int16_t a = OpenResFileAtPath(older, fsRdPerm);
    int16_t b = OpenResFileAtPath(newer, fsRdPerm);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_NE(a, b);
    EXPECT_EQ(CurResFile(), b);

    EXPECT_EQ(Get1Resource(kMore, 5), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    Handle deep = GetResource(kMore, 5);
    ASSERT_NE(deep, nullptr);
    // The handle remembers the file it came from, even though another one is current.
    EXPECT_EQ(HomeResFile(deep), a);
    EXPECT_EQ(bytes_of(GetResource(kTest, 1)), Bytes{'n'});  // the newer file first

    EXPECT_EQ(Get1NamedResource(kMore, PName("deep name")), nullptr);
    EXPECT_EQ(GetNamedResource(kMore, PName("deep name")), deep);  // names compare without case

    // From the older file the chain goes down only: the newer file is not searched.
    UseResFile(a);
    EXPECT_EQ(bytes_of(GetResource(kTest, 1)), Bytes{'o'});
    EXPECT_EQ(GetResource(kTest, 2), nullptr);
    // The same call that found nothing in the newer file succeeds here, since the current file now
    // holds the name.
    EXPECT_EQ(Get1NamedResource(kMore, PName("Deep Name")), deep);

    UseResFile(999);
    EXPECT_EQ(ResError(), resFNotFound);
    // A failed UseResFile leaves the current file as it was.
    EXPECT_EQ(CurResFile(), a);

    // Closing the current file makes the next older one current.
    UseResFile(b);
    CloseResFile(b);
    EXPECT_EQ(CurResFile(), a);
    // Closing the newer file leaves handles of the older one valid.
    EXPECT_EQ(HomeResFile(deep), a);
}

TEST_F(platform_resources, ReplacingAResource) {
    std::string path = make_file("replace.rsr", [] {
        add(kTest, 1, {1, 1, 1});
        add(kTest, 2, {2});
    });
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    ASSERT_GT(ref, 0);

    // A second resource of a type and id is refused.
    Handle dup = handle_with({9});
    // The refused handle stays an ordinary one that belongs to the test, so it can be offered
    // again once the old resource is gone.
    AddResource(dup, kTest, 1, nullptr);
    EXPECT_EQ(ResError(), addResFailed);

    // The switch affects later lookups too, so it is turned on again straight after the one that
    // needs it.
    SetResLoad(false);
    Handle old = Get1Resource(kTest, 1);
    SetResLoad(true);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(*old, nullptr);         // not loaded
    EXPECT_EQ(SizeResource(old), 3);  // the size is known without loading
    // Removing frees the type and id for the AddResource below, and the handle is then the test's
    // own to dispose of.
    RemoveResource(old);
    EXPECT_EQ(ResError(), noErr);
    DisposeHandle(old);
    AddResource(dup, kTest, 1, PName("New"));
    EXPECT_EQ(ResError(), noErr);
    WriteResource(dup);
    // The handle can go before the file is updated because WriteResource has already taken its
    // bytes.
    DetachResource(dup);
    DisposeHandle(dup);
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), noErr);
    CloseResFile(ref);

    // Opening the file again checks what was saved and not what the manager had in memory.
    ref = OpenResFileAtPath(path, fsRdPerm);
    Handle now = Get1Resource(kTest, 1);
    EXPECT_EQ(bytes_of(now), Bytes{9});
    Str255 name;
    GetResInfo(now, nullptr, nullptr, name);
    EXPECT_EQ(pstring_to_std(name), "New");
    // The neighbouring resource must survive the save with its own data.
    EXPECT_EQ(bytes_of(Get1Resource(kTest, 2)), Bytes{2});
}

TEST_F(platform_resources, DeletingEveryResourceOfATypeFromTheLast) {
    std::string path = make_file("many.rsr", [] {
        for (int16_t id = 1; id <= 5; ++id) add(kTest, id, {uint8_t(id)});
        add(kMore, 1, {0});
    });
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    // Removing a resource moves the later ones down by one. Counting up, the old second would
    // become the first after one removal and be passed over; counting down from 5, the indexes
    // still to come are not affected.
    for (int16_t i = Count1Resources(kTest); i >= 1; --i) {
        // Only the handle is needed for a removal, so the data is not read.
        SetResLoad(false);
        Handle h = Get1IndResource(kTest, i);
        SetResLoad(true);
        ASSERT_NE(h, nullptr);
        RemoveResource(h);
        DisposeHandle(h);
    }
    EXPECT_EQ(Count1Resources(kTest), 0);
    // A type whose last resource is gone is no longer counted, which leaves 'MORE' alone.
    EXPECT_EQ(Count1Types(), 1);
    // There is no UpdateResFile here: closing alone must save the removals.
    CloseResFile(ref);
    ref = OpenResFileAtPath(path, fsRdPerm);
    EXPECT_EQ(Count1Resources(kTest), 0);
    EXPECT_EQ(Count1Resources(kMore), 1);
}

TEST_F(platform_resources, ChangedResourceIsWrittenByUpdate) {
    std::string path = make_file("change.rsr", [] { add(kTest, 1, {1, 2}); });
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    Handle h = Get1Resource(kTest, 1);
    // Growing the block may move it, so the new bytes are stored through the handle and not
    // through a pointer taken earlier.
    SetHandleSize(h, 4);
    (*h)[2] = 3;
    (*h)[3] = 4;
    // The mark has to be set while the handle is still a resource, that is, before the detach
    // below.
    ChangedResource(h);
    EXPECT_EQ(GetResAttrs(h) & resChanged, resChanged);
    // Detaching keeps the change for the next save.
    DetachResource(h);
    DisposeHandle(h);
    UpdateResFile(ref);
    CloseResFile(ref);
    ref = OpenResFileAtPath(path, fsRdPerm);
    EXPECT_EQ(bytes_of(Get1Resource(kTest, 1)), (Bytes{1, 2, 3, 4}));
}

TEST_F(platform_resources, ReadOnlyFilesRefuseChanges) {
    std::string path = make_file("ro.rsr", [] { add(kTest, 1, {7}); });
    // The bytes before the refused changes, for the comparison after closing.
    const Bytes before = read_file(path);
    int16_t ref = OpenResFileAtPath(path, fsRdPerm);
    Handle h = Get1Resource(kTest, 1);
    ChangedResource(h);
    EXPECT_EQ(ResError(), permErr);
    // The refused removal leaves `h` a resource of the file, so it can still be used for
    // SetResInfo below.
    RemoveResource(h);
    EXPECT_EQ(ResError(), rmvResFailed);
    Handle add_me = handle_with({1});
    AddResource(add_me, kTest, 2, nullptr);
    EXPECT_EQ(ResError(), addResFailed);
    // AddResource did not take the handle, so the test still has to dispose of it.
    DisposeHandle(add_me);
    SetResInfo(h, 5, nullptr);
    EXPECT_EQ(ResError(), permErr);
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), noErr);  // nothing to write
    CloseResFile(ref);
    EXPECT_EQ(read_file(path), before);
}

TEST_F(platform_resources, OpenAndCreateErrors) {
    EXPECT_EQ(OpenResFileAtPath(dir.file("missing.rsr"), fsRdPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
    // A file without any resources is valid and can be opened.
    std::string path = make_file("x.rsr", [] {});
    // CreateResFileAtPath returns its error directly, while the open call leaves its own in
    // ResError.
    EXPECT_EQ(CreateResFileAtPath(path), dupFNErr);
    // A missing folder on the way is told apart from a missing file, which gives fnfErr above.
    EXPECT_EQ(CreateResFileAtPath(dir.file("no/such/folder.rsr")), dirNFErr);
    // A file that is open already gives the same reference.
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    // Asking for less access than the file is open with is allowed. One close then ends both
    // opens: if the writable one lived on, the write request below would be given its reference
    // and not be refused.
    EXPECT_EQ(OpenResFileAtPath(path, fsRdPerm), ref);
    CloseResFile(ref);
    // Open read-only, it cannot be opened for writing as well.
    ref = OpenResFileAtPath(path, fsRdPerm);
    EXPECT_EQ(OpenResFileAtPath(path, fsRdWrPerm), -1);
    EXPECT_EQ(ResError(), opWrErr);
    CloseResFile(ref);
    // The second close is deliberate: a reference that is already closed must be reported as
    // unknown.
    CloseResFile(ref);
    EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(platform_resources, UniqueIdsAreUnused) {
    // Fills 1000 ids in a row, 128 to 1127, with empty resources so that a careless choice would
    // hit a used one.
    std::string path = make_file("ids.rsr", [] {
        for (int16_t id = 128; id < 1128; ++id) add(kTest, id, {});
    });
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    // The ids are not added to the file, so the same one may come back; what counts is that it is
    // free and not below 128. With a single file open, Get1Resource is enough to check UniqueID as
    // well.
    for (int i = 0; i < 200; ++i) {
        int16_t id = UniqueID(kTest);
        EXPECT_GE(id, 128);
        EXPECT_EQ(Get1Resource(kTest, id), nullptr) << id;
        id = Unique1ID(kTest);
        EXPECT_GE(id, 128);
        EXPECT_EQ(Get1Resource(kTest, id), nullptr) << id;
    }
    CloseResFile(ref);
}

TEST_F(platform_resources, NamedOpensGoThroughTheProgramFolders) {
    std::filesystem::create_directories(dir.path() / "home");
    std::filesystem::create_directories(dir.path() / "app");
    std::filesystem::create_directories(dir.path() / "cache");
    // The folders are set for the whole program and point into this test's temporary folder, so
    // they are forgotten again at the end.
    SetProgramFolders(dir.file("home"), dir.file("app"), dir.file("cache"));
    PName name("Prefs");
    EXPECT_EQ(OpenRFPerm(name, 0, fsRdWrPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
    // CreateResFile returns nothing; its result is read from ResError.
    CreateResFile(name);
    EXPECT_EQ(ResError(), noErr);
    int16_t ref = OpenRFPerm(name, 0, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    add(kTest, 2, {4, 2});
    CloseResFile(ref);
    // Of the three folders, the new file must land in the first, `home`.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "home" / "Prefs"));
    // The same file through an FSSpec.
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(0, 0, name, &spec), noErr);
    ref = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(bytes_of(Get1Resource(kTest, 2)), (Bytes{4, 2}));
    CloseResFile(ref);
    // A name is a plain file name and not a path, so a slash is refused.
    EXPECT_EQ(OpenRFPerm(PName("a/b"), 0, fsRdPerm), -1);
    EXPECT_EQ(ResError(), bdNamErr);
    ForgetProgramFolders();
}

// A tiny byte-order hook: reverses every 16-bit word of 'SWAP' resources.
std::vector<int> hook_calls;

// Each call is logged as direction * 100 + index, so 1 means direction 0 and index 1, and 101
// means direction 1 and index 1. Swapping twice restores the data, so one loop serves both
// directions. An odd last byte is left alone: with size 5 the pairs 0-1 and 2-3 are swapped and
// byte 4 stays.
int swap_words(int16_t direction, uint16_t type_index, int32_t size, void* data) {
    hook_calls.push_back(direction * 100 + type_index);
    auto* p = static_cast<uint8_t*>(data);
    for (int32_t i = 0; i + 1 < size; i += 2) std::swap(p[i], p[i + 1]);
    return 1;
}

TEST_F(platform_resources, ByteOrderHookConvertsOnLoadAndWrite) {
    // A list of types ended by 0. The entry in front of 'SWAP' makes the expected index 1, not 0,
    // and the repeated 'SWAP' shows that the first match wins.
    static const uint32_t table[] = {four_cc("NONE"), four_cc("SWAP"), four_cc("SWAP"), 0};
    hook_calls.clear();
    SetResourceByteOrderHook(table, swap_words);
    std::string path = dir.file("hook.rsr");
    ASSERT_EQ(CreateResFileAtPath(path), noErr);
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    Handle h = NewHandle(4);
    const uint16_t words[2] = {0x1234, 0xABCD};  // host order in memory
    std::memcpy(*h, words, 4);
    AddResource(h, four_cc("SWAP"), 1, nullptr);
    WriteResource(h);
    add(kTest, 1, {0x12, 0x34});                   // not a hooked type
    EXPECT_EQ(hook_calls, (std::vector<int>{1}));  // direction 0, index 1 (the first match)
    // The swap for the file must be done on a copy, or the program would go on with reversed words
    // after a write.
    uint16_t in_memory[2];
    std::memcpy(in_memory, *h, 4);
    EXPECT_EQ(in_memory[0], 0x1234);  // the handle itself stays in host order
    DetachResource(h);
    DisposeHandle(h);
    CloseResFile(ref);

    const Bytes file = read_file(path);
    const Bytes big_endian = {0x12, 0x34, 0xAB, 0xCD};
    // The data's place in the file does not matter here, so the bytes are searched for in the
    // whole of it.
    EXPECT_NE(std::search(file.begin(), file.end(), big_endian.begin(), big_endian.end()),
              file.end());

    // Clears the log of the write, so that what follows counts only the loads.
    hook_calls.clear();
    ref = OpenResFileAtPath(path, fsRdPerm);
    h = Get1Resource(four_cc("SWAP"), 1);
    ASSERT_NE(h, nullptr);
    std::memcpy(in_memory, *h, 4);
    EXPECT_EQ(in_memory[0], 0x1234);
    EXPECT_EQ(in_memory[1], 0xABCD);
    // A load of a type outside the table must add nothing to the log.
    Get1Resource(kTest, 1);
    EXPECT_EQ(hook_calls, (std::vector<int>{101}));  // direction 1, once
}

TEST_F(platform_resources, WithoutAHookNothingIsConverted) {
    // Takes away any hook explicitly, so the result does not depend on what another test has set.
    SetResourceByteOrderHook(nullptr, nullptr);
    std::string path = make_file("plain.rsr", [] { add(four_cc("SWAP"), 1, {0x12, 0x34}); });
    int16_t ref = OpenResFileAtPath(path, fsRdPerm);
    EXPECT_EQ(bytes_of(Get1Resource(four_cc("SWAP"), 1)), (Bytes{0x12, 0x34}));
    CloseResFile(ref);
}

TEST_F(platform_resources, CompiledApplicationResourcesReadBack) {
    // The environment variable, when set, takes the place of the build folder as the place to
    // look.
    const char* dir_env = std::getenv("TESSARO_RESOURCE_DIR");
    std::string folder = dir_env ? dir_env : TESSARO_BUILD_DIR;
    for (const char* file : {"TESSARO4.RSR", "ASIPORT.RSR"}) {
        int16_t ref = OpenResFileAtPath(folder + "/" + file, fsRdPerm);
        ASSERT_GT(ref, 0) << file << " error " << ResError();
        EXPECT_GT(Count1Types(), 0);
        if (std::string(file) == "TESSARO4.RSR") {
            ASSERT_NE(Get1Resource(four_cc("STR#"), 1), nullptr);
            Str255 s;
            // The string is looked up through the open files, so this has to come before the
            // close. Entries count from 1.
            GetIndString(s, 1, 11);
            EXPECT_EQ(pstring_to_std(s), "There is not enough memory to complete this operation.");
        }
        CloseResFile(ref);
    }
}

}  // namespace

namespace {

TEST_F(platform_resources, PurgedResourceReloadsIntoTheSameHandle) {
    std::string path = make_file("purge.rsr", [] { add(kTest, 1, {5, 6, 7}); });
    int16_t ref = OpenResFileAtPath(path, fsRdPerm);
    Handle h = Get1Resource(kTest, 1);
    ASSERT_NE(h, nullptr);
    // The block goes but the handle stays a resource, so the manager can still fill it again.
    EmptyHandle(h);  // as a purge does
    ASSERT_EQ(*h, nullptr);
    // The size comes from the file's records, as the handle has no block to measure.
    EXPECT_EQ(SizeResource(h), 3);
    EXPECT_EQ(Get1Resource(kTest, 1), h);
    EXPECT_EQ(bytes_of(h), (Bytes{5, 6, 7}));
    EmptyHandle(h);
    // LoadResource refills an emptied handle directly, without a lookup by type and id.
    LoadResource(h);
    EXPECT_EQ(bytes_of(h), (Bytes{5, 6, 7}));
    ReleaseResource(h);
    LoadResource(h);  // no longer a resource
    EXPECT_EQ(ResError(), resNotFound);
    CloseResFile(ref);
}

}  // namespace
