// Damaged resource files are refused when opened, with an error and no read past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A sound file with two 4-byte 'TEST' resources, id 1 named "nm" and id 2 without a name.
// Its map (from `map`): type list at 28, one type entry at 30, references at 38 and 50,
// names at 62.
Bytes sound_file(const test_support::TempDir& dir) {
    // Each resource takes a 4-byte length and 4 bytes of data, so the data area is 16 bytes long
    // and the map follows it. The offsets in kDamages hold for just this file: a change to the
    // names, sizes or count here moves them.
    std::string path = dir.file("sound.rsr");
    EXPECT_EQ(CreateResFileAtPath(path), noErr);
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    for (int16_t id = 1; id <= 2; ++id) {
        Handle h = NewHandle(4);
        std::memset(*h, id, 4);
        Str255 name;
        c_to_pstring(id == 1 ? "nm" : "", name);
        AddResource(h, four_cc("TEST"), id, name);
        WriteResource(h);
        // The handle belongs to the resource file until it is detached, so it may be disposed of
        // only afterwards.
        DetachResource(h);
        DisposeHandle(h);
    }
    // The file has to be closed before it is read back, since closing saves what is still pending,
    // the map included.
    CloseResFile(ref);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `apply` changes a copy of the sound file in place and gets the offset of its map. It is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct Damage {
    const char* what;
    void (*apply)(Bytes& file, size_t map);
    OSErr expected;
};

// Header fields are at fixed places: map offset at 4, data length at 8, map length at 12. Damage
// there gives badResFileErr; damage to lists inside the map gives mapReadErr. Counts are stored
// less one. Within a 12-byte reference the name offset is at 2 and the 3-byte data offset at 5,
// hence 40 and 43 for the first, 55 for the second. The second resource's data really starts at 8,
// so an offset of 2 lands inside the first one's 8 bytes.
const Damage kDamages[] = {
    {"empty file", [](Bytes& f, size_t) { f.clear(); }, eofErr},
    {"truncated header", [](Bytes& f, size_t) { f.resize(10); }, badResFileErr},
    {"truncated map", [](Bytes& f, size_t) { f.pop_back(); }, badResFileErr},
    {"map offset past the end", [](Bytes& f, size_t) { be::put32(&f[4], uint32_t(f.size())); },
     badResFileErr},
    {"data length past the end", [](Bytes& f, size_t) { be::put32(&f[8], 0xFFFFFFF0u); },
     badResFileErr},
    {"map length too small", [](Bytes& f, size_t) { be::put32(&f[12], 20); }, badResFileErr},
    {"data over the map", [](Bytes& f, size_t) { be::put32(&f[8], be::get32(&f[8]) + 8); },
     badResFileErr},
    {"type list offset past the map", [](Bytes& f, size_t m) { be::put16(&f[m + 24], 0xFFF0); },
     mapReadErr},
    {"type count too large", [](Bytes& f, size_t m) { be::put16(&f[m + 28], 50); }, mapReadErr},
    {"resource count too large", [](Bytes& f, size_t m) { be::put16(&f[m + 34], 2000); },
     mapReadErr},
    {"reference list past the map", [](Bytes& f, size_t m) { be::put16(&f[m + 36], 0x7000); },
     mapReadErr},
    {"data offset past the end", [](Bytes& f, size_t m) { be::put24(&f[m + 43], 0x100); },
     mapReadErr},
    {"data length past the end of the data", [](Bytes& f, size_t) { be::put32(&f[256], 1000); },
     mapReadErr},
    {"overlapping data", [](Bytes& f, size_t m) { be::put24(&f[m + 55], 2); }, mapReadErr},
    {"name offset past the end", [](Bytes& f, size_t m) { be::put16(&f[m + 40], 300); },
     mapReadErr},
    {"name length past the end", [](Bytes& f, size_t m) { f[m + 62] = 200; }, mapReadErr},
    {"name list offset past the map", [](Bytes& f, size_t m) { be::put16(&f[m + 26], 0x7FFF); },
     mapReadErr},
};

TEST(platform_resources_damage, DamagedFilesAreRefused) {
    ResetResourceManager();
    test_support::TempDir dir;
    const Bytes sound = sound_file(dir);
    const size_t map = be::get32(&sound[4]);
    // The fixed offset 256 in the table, and the map offsets around it, rest on this layout, so
    // the test stops here if it differs.
    ASSERT_EQ(map, 256u + 16u);

    // The sound file itself opens.
    std::string path = dir.file("sound.rsr");
    // Without this check a fault in building the file would make every refusal below look right.
    int16_t ref = OpenResFileAtPath(path, fsRdPerm);
    ASSERT_GT(ref, 0);
    CloseResFile(ref);

    for (const Damage& d : kDamages) {
        // Each case starts from a fresh copy, so damages do not add up.
        Bytes file = sound;
        d.apply(file, map);
        // An exact-size heap copy makes any read past the end visible to the sanitizer.
        std::string damaged = dir.file("damaged.rsr");
        {
            // The same name is used for each case, so the old contents must be cut off; a shorter
            // file would otherwise keep a tail. The enclosing block closes the stream before the
            // file is opened as a resource file.
            std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        EXPECT_EQ(OpenResFileAtPath(damaged, fsRdWrPerm), -1) << d.what;
        // ResError tells of the latest call, so it is read before anything else touches the
        // manager.
        EXPECT_EQ(ResError(), d.expected) << d.what;
    }
    ResetResourceManager();
}

}  // namespace
