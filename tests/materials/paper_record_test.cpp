// Stored papers: the 'QVPG' record as the hook writes it, the older 'QVFP' record read as grey,
// damaged records refused, and the paper of the generated default library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "materials/library_files.h"
#include "materials/paper_record.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "shell/startup/program_folder.h"
#include "base/resource_byte_order.h"
#include "support/shipped_libraries.h"
#include "support/temp_dir.h"
#include "library_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint16_t kQVPGIndex = 4;  // its place in the hooked type table

// The record is kept in the machine's own byte order in memory and in big-endian order on disk.
// The swap is done on a copy, so the handle can still be read back in memory order afterwards.
TEST(materials_paper, RecordOnDiskIsBigEndianAndReadsBack) {
    ASSERT_EQ(resource_type_table[kQVPGIndex], four_cc("QVPG"));
    const uint8_t grain[6] = {0, 10, 20, 250, 128, 7};
    Handle h = make_paper_record(3, 2, grain);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 28);
    bytes disk(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + 28);
    swap_resource_bytes(0, kQVPGIndex, 28, disk.data());
    // The header's numbers are turned one by one, while the six grain bytes pass through as they
    // are. 0x48 is 72, in the high half of the fixed-point resolution.
    const bytes expected = {0, 2, 0, 3, 0, 2, 0, 0, 0, 1, 0, 0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22,
                            0, 10, 20, 250, 128, 7};
    EXPECT_EQ(disk, expected);

    paper_record header{};
    std::vector<uint8_t> values;
    ASSERT_TRUE(read_paper_grain(reinterpret_cast<uint8_t*>(*h), 28, false, &header, &values));
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.resolution, 72 << 16);
    EXPECT_EQ(values, bytes(grain, grain + 6));
    DisposeHandle(h);
}

// The older record has the same header offsets but four bytes to a pixel, so two pixels take 8
// bytes. With true as the third argument the fields are read in file order, which is why the
// record is built with put16 and put32. Grey is the plain mean of the three colours, rounded by
// adding 1 before dividing.
TEST(materials_paper, OlderPaperReadsAsGrey) {
    bytes b(22 + 8, 0);
    be::put16(&b[0], 2);
    be::put16(&b[2], 2);  // width
    be::put16(&b[4], 1);  // height
    be::put32(&b[18], 22);
    be::put32(&b[22], 0x00102030);  // (16 + 32 + 48 + 1) / 3 = 32
    be::put32(&b[26], 0x00FFFFFF);  // (765 + 1) / 3 = 255
    std::vector<uint8_t> values;
    ASSERT_TRUE(read_paper_grain(b.data(), b.size(), true, nullptr, &values));
    EXPECT_EQ(values, (bytes{32, 255}));
}

// A refused record must leave the caller's values as they were, which is why the vector is filled
// with 1 and 2 before the call.
TEST(materials_paper, DamagedRecordsRefused) {
    // Fields are copied in the machine's own order, as a record in memory has them, and the rest
    // stays zero. The size test keeps the 21-byte case from being written past its end, since the
    // offset field runs up to byte 22.
    auto record = [](int16_t w, int16_t h, uint32_t offset, size_t size) {
        bytes b(size, 0);
        if (size >= 22) {
            std::memcpy(&b[2], &w, 2);
            std::memcpy(&b[4], &h, 2);
            std::memcpy(&b[18], &offset, 4);
        }
        return b;
    };
    struct {
        const char* what;
        bytes data;
    } cases[] = {
        {"shorter than its header", record(1, 1, 22, 21)},
        {"values past the end", record(10, 10, 22, 22 + 99)},
        {"offset past the end", record(1, 1, 200, 30)},
        {"offset wraps", record(1, 1, 0xFFFFFFFF, 30)},
        {"negative width", record(-1, 4, 22, 40)},
    };
    // The second case is one byte short: 22 + 100 are needed and 121 are there. In the fourth,
    // 0xFFFFFFFF + 1 wraps to 0 in 32 bits, so a plain sum compared with the size would let it
    // pass.
    for (auto& c : cases) {
        std::vector<uint8_t> values{1, 2};
        EXPECT_FALSE(read_paper_grain(c.data.data(), c.data.size(), false, nullptr, &values))
            << c.what;
        EXPECT_EQ(values, (bytes{1, 2})) << c.what;
    }
    std::vector<uint8_t> values;
    // The exact fit of 122 bytes is accepted, which fixes the limit from the other side. The
    // version here is 0, so the reader does not insist on 2.
    EXPECT_TRUE(read_paper_grain(record(10, 10, 22, 122).data(), 122, false, nullptr, &values));
    EXPECT_EQ(values.size(), 100u);
}

using materials_paper_library = library_folder_fixture;

// Opens the library by the name in the program's string list, then follows one paper from its
// resource to its grain values.
TEST_F(materials_paper_library, DefaultLibraryYieldsItsPaper) {
    Str255 name;
    GetIndString(name, 3, names_paper_library);
    ASSERT_GT(name[0], 0);
    OSType found = 0;
    // The call takes both record types, and found tells which one the library holds; it decides
    // how the grain has to be read. Opening must leave the application's own resource file
    // current.
    int16_t ref = open_resource_library(name, kApplicationVRefNum, four_cc("QVPG"),
                                        four_cc("QVFP"), 14, &found);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(found, four_cc("QVPG"));
    EXPECT_EQ(CurResFile(), app);
    Str255 paper;
    c_to_pstring(test_support::kFirstPaper, paper);
    int16_t id = 0;
    Handle h = read_library_item(ref, four_cc("QVPG"), paper, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(id, test_support::kFirstPaperId);
    paper_record header{};
    std::vector<uint8_t> values;
    ASSERT_TRUE(read_paper_grain(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), false,
                                 &header, &values));
    EXPECT_EQ(header.version, 2);
    EXPECT_GT(header.width, 0);
    EXPECT_GT(header.height, 0);
    EXPECT_EQ(header.grain_offset, 22u);
    ASSERT_EQ(values.size(), size_t(header.width) * size_t(header.height));
    // A grain, not a flat sheet.
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // A flat sheet would pass the size checks above, so the spread between darkest and lightest
    // value is tested too.
    EXPECT_GT(int(*hi) - int(*lo), 60);
    // The item belongs to the caller, who disposes it apart from closing the library.
    DisposeHandle(h);
    // Names are compared byte for byte.
    Str255 other;
    c_to_pstring("cold pressed", other);
    EXPECT_EQ(read_library_item(ref, four_cc("QVPG"), other, nullptr), nullptr);
    CloseResFile(ref);
}

// Two ways to fail, with an alert of their own each: a sound resource file without papers gives
// 143, and a file that is no resource file gives 14. Both return -1.
TEST_F(materials_paper_library, LibraryWithoutPapersOrDamagedIsRefused) {
    Str255 name;
    c_to_pstring("Empty Papers", name);
    SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
    ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPP")));
    EXPECT_EQ(open_resource_library(name, kHomeVRefNum, four_cc("QVPG"), four_cc("QVFP"), 14,
                                    nullptr),
              -1);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 143);
    // A refused library must not stay behind as the current resource file, or later lookups would
    // go to it.
    EXPECT_EQ(CurResFile(), app);

    // Replaces the whole content under the same name, so the second call differs from the first in
    // the file's content alone.
    std::ofstream(dir.file("home") + "/Empty Papers", std::ios::trunc) << "not a resource file";
    // Without this the first alert would still be counted below.
    alert_log_clear();
    EXPECT_EQ(open_resource_library(name, kHomeVRefNum, four_cc("QVPG"), four_cc("QVFP"), 14,
                                    nullptr),
              -1);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 14);
    Str255 shown;
    // The message for a damaged file names it, through the third parameter text.
    GetParamText(3, shown);
    EXPECT_EQ(pstring_to_std(shown), "Empty Papers");
}

}  // namespace
