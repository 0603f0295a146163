// The stored variant record: packing, the bytes the hook writes, unpacking, and the variant of
// the generated default brush library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "materials/library_files.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/draw/pict.h"
#include "platform/draw/quickdraw.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "base/resource_byte_order.h"
#include "shell/startup/program_folder.h"
#include "support/shipped_libraries.h"
#include "support/temp_dir.h"

namespace {

using bytes = std::vector<uint8_t>;
// The position of 'QVVG' in resource_type_table, which swap_resource_bytes takes in place of the
// type itself. The test's first assertion fails if the table is reordered.
constexpr uint16_t kQVVGIndex = 3;

// Packs a record in host order, swaps it to disk order to check fields at literal offsets, then
// swaps it back and unpacks it. The literal offsets pin the file layout, so moving a struct field
// fails here even if packing and unpacking still agree with each other.
TEST(brush_library, PackedRecordOnDiskAndBack) {
    ASSERT_EQ(resource_type_table[kQVVGIndex], four_cc("QVVG"));
    pen_block pen{};
    method_block method{};
    pen.pen_flags = 0x0012;
    pen.min_size = 0x00018000;
    pen.max_size = 0x00060000;
    pen.brush_tip = 3;
    pen.dab_count = 7;
    pen.reserved_66[0] = 0xAB;
    pen.scale_size = 0x0000C000;
    pen.reserved_112 = 0x1234;
    // Deliberately not 3: packing must replace it, as the check at offset 114 shows.
    method.method_format = 1;
    method.method = 21;
    method.method_flags = 0x24;
    method.penetration = 0x00008000;
    method.hue_variability = 0x00001111;
    method.value_variability = 0x00003333;
    method.n_multi = -2;
    method.wet_method = 1;
    method.spread_bristles = 1;
    method.rank_3 = 9;
    method.reserved_110 = 0xBEEF;
    Str255 name;
    c_to_pstring("Soft Round", name);

    // Filled with 0xEE so that a byte packing fails to write shows up in the zero checks below.
    bytes record(kStoredVariantSize, 0xEE);
    pack_variant_record(pen, method, 1, name, record.data());
    bytes disk = record;
    // A first argument of 0 turns host order into disk order; 1, further down, turns it back.
    swap_resource_bytes(0, kQVVGIndex, 516, disk.data());

    // Hand-placed fields, big-endian on disk.
    EXPECT_EQ(be::get16(&disk[0]), 0x0012);
    EXPECT_EQ(be::get32(&disk[2]), 0x00018000u);
    EXPECT_EQ(be::get32(&disk[6]), 0x00060000u);
    EXPECT_EQ(be::get16(&disk[54]), 3);
    EXPECT_EQ(be::get16(&disk[56]), 7);
    // The byte set at 66 therefore lands at 67 on disk, since the word 0x00AB is stored high byte
    // first.
    EXPECT_EQ(be::get16(&disk[66]), 0x00AB);  // the reserved bytes go as 16-bit words
    EXPECT_EQ(be::get32(&disk[94]), 0x0000C000u);
    EXPECT_EQ(be::get16(&disk[114]), 3);       // method format: every stored variant carries 3
    EXPECT_EQ(be::get16(&disk[116]), 21);
    EXPECT_EQ(be::get16(&disk[118]), 0x24);
    EXPECT_EQ(be::get32(&disk[120]), 0x00008000u);
    EXPECT_EQ(be::get32(&disk[138]), 0x00001111u);
    // -2 as a 16-bit two's complement number.
    EXPECT_EQ(be::get16(&disk[114 + 58]), 0xFFFE);
    // These two fields are single bytes, so swapping must leave them where they are.
    EXPECT_EQ(disk[114 + 72], 1);
    EXPECT_EQ(disk[114 + 73], 1);
    EXPECT_EQ(be::get16(&disk[114 + 108]), 9);
    EXPECT_EQ(be::get32(&disk[226]), 0u);
    // Four 32-bit copies fill 226 to 241. The second repeats the hue at 138 and the fourth the
    // value variability; the other two were left at 0.
    EXPECT_EQ(be::get32(&disk[230]), 0x00001111u);  // the variability copies
    EXPECT_EQ(be::get32(&disk[234]), 0u);
    EXPECT_EQ(be::get32(&disk[238]), 0x00003333u);
    for (size_t i = 242; i < 450; ++i) ASSERT_EQ(disk[i], 0) << i;
    EXPECT_EQ(be::get16(&disk[450]), 1);
    // The name is a Pascal string in a 64-byte field: its length at 452, ten letters at 453 to
    // 462, and zeros up to the record's end at 516.
    EXPECT_EQ(disk[452], 10);
    EXPECT_EQ(std::memcmp(&disk[453], "Soft Round", 10), 0);
    for (size_t i = 463; i < 516; ++i) ASSERT_EQ(disk[i], 0) << i;

    swap_resource_bytes(1, kQVVGIndex, 516, disk.data());
    EXPECT_EQ(disk, record);
    stored_variant back{};
    ASSERT_TRUE(unpack_variant_record(disk.data(), disk.size(), &back));
    // The expected block is brought to the stored format before the comparison, because packing
    // does not keep the caller's 1.
    method.method_format = 3;
    // Comparing whole structs covers the reserved fields too, so their contents must survive the
    // round trip.
    EXPECT_EQ(std::memcmp(&back.pen, &pen, sizeof pen), 0);
    EXPECT_EQ(std::memcmp(&back.method, &method, sizeof method), 0);
    EXPECT_EQ(back.hue_variability, 0x1111);
    EXPECT_EQ(back.value_variability, 0x3333);
    EXPECT_EQ(back.marker, 1);
    EXPECT_EQ(pstring_to_std(back.name), "Soft Round");
}

// Checks both sides of the two limits: one byte short of a full record is refused, and a name
// length of 64 is refused where 63 is accepted. A length byte and 63 letters exactly fill the
// 64-byte name field.
TEST(brush_library, UnpackRefusesShortRecordAndLongName) {
    bytes record(kStoredVariantSize, 0);
    stored_variant out{};
    EXPECT_FALSE(unpack_variant_record(record.data(), record.size() - 1, &out));
    record[kStoredName] = 64;
    EXPECT_FALSE(unpack_variant_record(record.data(), record.size(), &out));
    record[kStoredName] = 63;
    EXPECT_TRUE(unpack_variant_record(record.data(), record.size(), &out));
    // A name longer than 63 is cut when packing.
    Str255 name;
    c_to_pstring(std::string(80, 'n').c_str(), name);
    pack_variant_record(pen_block{}, method_block{}, 0, name, record.data());
    EXPECT_EQ(record[kStoredName], 63);
    // This is the record's last byte, 452 + 63 = 515, so the cut name fills its field without
    // running past it.
    EXPECT_EQ(record[kStoredName + 63], 'n');
}

// Opens the program's resource file and points the program folder at the generated files, with a
// temporary directory as home, so libraries written by a test stay out of the real folders.
class brush_library_default : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        folder = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
        // Installed before a resource file is opened, so that records read through the resource
        // calls arrive in host order, as unpack_variant_record needs them.
        install_resource_byte_order_hook();
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        // Makes the program's file the current one, where GetIndString looks for the library
        // names.
        UseResFile(app);
    }
    void TearDown() override {
        ResetResourceManager();
        ResetFileManager();
        ForgetProgramFolders();
        reset_brush_variant();
    }
    test_support::TempDir dir;
    std::string folder;
    int16_t app = 0;
};

// Checks the generated variant twice: unpacked through the resource calls, then as raw bytes in
// the file. A wrong byte order in the file and a matching mistake in the swap could otherwise
// cancel out.
TEST_F(brush_library_default, GeneratedLibraryHoldsAVariantThatPaints) {
    Str255 name;
    GetIndString(name, 3, names_brush_library);
    // GetIndString gives an empty string when the list or the item is missing, so this stops the
    // test before it opens a nameless library.
    ASSERT_GT(name[0], 0);
    int16_t ref = open_resource_library(name, kApplicationVRefNum, four_cc("QVVG"), 0, 117,
                                        nullptr);
    ASSERT_GT(ref, 0);
    Str255 brush;
    c_to_pstring(test_support::kStartupBrush, brush);
    int16_t id = 0;
    // Looks the record up by brush name and reports its id. The size argument makes a record that
    // is too short come back as null.
    Handle h = read_library_item(ref, four_cc("QVVG"), brush, &id, kStoredVariantSize);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(id, test_support::kStartupVariantId);
    ASSERT_EQ(GetHandleSize(h), kStoredVariantSize);
    stored_variant v{};
    ASSERT_TRUE(unpack_variant_record(reinterpret_cast<uint8_t*>(*h), 516, &v));
    // The handle belongs to the caller; v has its own copy of the fields and outlives it.
    DisposeHandle(h);
    CloseResFile(ref);

    // A computed round dab of radius 4 to 8 on the pressure, soft cover at full opacity.
    EXPECT_EQ(v.pen.pen_flags, 0);
    EXPECT_EQ(Fixed(v.pen.min_size), 0x40000);
    EXPECT_EQ(Fixed(v.pen.max_size), 0x80000);
    // 0x1199A is 72090 / 65536, about 1.1: each dab size is a tenth larger than the one before.
    EXPECT_EQ(Fixed(v.pen.percent_of_size), 0x1199A);
    EXPECT_EQ(Fixed(v.pen.thinness), 0x10000);
    EXPECT_EQ(Fixed(v.pen.base_angle), 0);
    EXPECT_EQ(Fixed(v.pen.delta_angle), 0);
    EXPECT_EQ(v.pen.brush_tip, 2);
    EXPECT_EQ(Fixed(v.pen.thickness), 0x4000);
    EXPECT_EQ(Fixed(v.pen.hair_scale), 0x50000);
    EXPECT_EQ(v.method.method_format, 3);
    EXPECT_EQ(v.method.method, 2);
    EXPECT_EQ(v.method.method_flags, 0);
    EXPECT_EQ(Fixed(v.method.concentration), 0x10000);
    EXPECT_EQ(Fixed(v.method.advance), 0x4000);
    EXPECT_EQ(Fixed(v.method.min_advance), 0x10000);
    EXPECT_EQ(Fixed(v.method.jitter), 0);
    EXPECT_EQ(v.method.expression_radius, 4);
    EXPECT_EQ(v.method.expression_concentration, 1);
    EXPECT_EQ(v.method.expression_penetration, 1);
    EXPECT_EQ(v.method.expression_color, 1);
    EXPECT_EQ(v.method.resaturation_complement, 0);
    EXPECT_EQ(v.method.use_clone_color, 0);
    EXPECT_EQ(v.method.multiple_bristles, 0);
    EXPECT_EQ(v.hue_variability, 0);
    EXPECT_EQ(v.value_variability, 0);
    EXPECT_EQ(v.marker, 1);
    EXPECT_EQ(pstring_to_std(v.name), test_support::kStartupVariant);

    // On disk the record is big-endian: its first resource's data after the length word.
    std::string path;
    // Reads the file directly, past the resource calls and their swapping hook.
    ASSERT_TRUE(resolve_file_path(kApplicationVRefNum, 0, name, &path));
    std::ifstream in(path, std::ios::binary);
    bytes file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(file.size(), 16u);
    // A resource file opens with a 16-byte header whose first long is the offset of the data area.
    // There each resource is a 4-byte length followed by its bytes, so the record must stay the
    // first resource in the file for these reads to find it.
    size_t data = be::get32(&file[0]);
    // Checked before the pointer is formed, so a truncated file fails the test instead of being
    // read past its end.
    ASSERT_GE(file.size(), data + 4 + 516);
    const uint8_t* r = &file[data + 4];
    EXPECT_EQ(be::get32(&file[data]), 516u);
    EXPECT_EQ(be::get32(r + 2), 0x00040000u);
    EXPECT_EQ(be::get32(r + 6), 0x00080000u);
    EXPECT_EQ(be::get16(r + 54), 2);
    EXPECT_EQ(be::get16(r + 114), 3);
    EXPECT_EQ(be::get16(r + 116), 2);
    EXPECT_EQ(be::get32(r + 114 + 10), 0x00004000u);  // advance
    EXPECT_EQ(be::get16(r + 114 + 36), 4);            // size source: pressure
    EXPECT_EQ(be::get32(r + 114 + 68), 0x00010000u);  // concentration
    EXPECT_EQ(be::get16(r + 450), 1);
}

// Finds the brush's picture by the same name as its variant, checks the frame in its header, then
// draws it and samples a few pixels.
TEST_F(brush_library_default, GeneratedLibraryHoldsTheBrushIcon) {
    Str255 name;
    GetIndString(name, 3, names_brush_library);
    int16_t ref = open_resource_library(name, kApplicationVRefNum, four_cc("QVVG"), 0, 117,
                                        nullptr);
    ASSERT_GT(ref, 0);
    Str255 brush;
    c_to_pstring(test_support::kStartupBrush, brush);
    int16_t id = 0;
    Handle pic = read_library_item(ref, four_cc("PICT"), brush, &id);
    // The picture is used after its library is closed, so the handle must not depend on the open
    // file; it is disposed of at the end.
    CloseResFile(ref);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(id, test_support::kStartupIconId);
    const auto* p = reinterpret_cast<const uint8_t*>(*pic);
    const size_t size = size_t(GetHandleSize(pic));
    // A picture begins with a 16-bit size and a frame of four 16-bit numbers: top, left, bottom,
    // right. That makes 10 bytes, still big-endian in memory.
    ASSERT_GE(size, 10u);
    EXPECT_EQ(be::get16(p), uint16_t(size));
    EXPECT_EQ(be::get16(p + 6), 64);  // frame bottom: 64 high
    EXPECT_EQ(be::get16(p + 8), 65);  // frame right: 65 wide

    // Drawn into a port of its size: a dark stroke through (34, 28) on white.
    std::vector<uint32_t> pixels(65 * 64, 0x123456);
    InitGraf();
    CGrafPort port{};
    OpenCPort(&port);
    // The map draws straight into the vector: 65 pixels of 4 bytes make 260 bytes a row, and the
    // high bit of rowBytes marks it as a pixel map, not a bitmap.
    PixMapHandle map = NewPixMap();
    (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
    (*map)->rowBytes = int16_t((65 * 4) | 0x8000);
    (*map)->bounds = Rect{0, 0, 64, 65};
    SetPortBits(*map);
    PortSize(65, 64);
    // The same size as the picture's own frame, so nothing is scaled and the sampled positions are
    // exact.
    Rect frame{0, 0, 64, 65};
    EXPECT_TRUE(draw_picture_data(p, size, &frame));
    // Takes the row first: at(28, 34) reads index 28 * 65 + 34 = 1854. The mask drops the unused
    // top byte.
    auto at = [&](int v, int h) { return pixels[size_t(v) * 65 + size_t(h)] & 0xFFFFFF; };
    EXPECT_EQ(at(28, 34), 0x2A2A2Au);
    EXPECT_EQ(at(46, 8), 0x2A2A2Au);
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    // The last pixel of the buffer, index 63 * 65 + 64 = 4159, shows that the background reaches
    // the far corner.
    EXPECT_EQ(at(63, 64), 0xFFFFFFu);
    EXPECT_EQ(at(60, 30), 0xFFFFFFu);
    // The port is closed before the map it draws into is freed; the pixels themselves belong to
    // the vector.
    CloseCPort(&port);
    DisposePixMap(map);
    DisposeHandle(pic);
}

TEST_F(brush_library_default, ShortVariantRecordIsRefused) {
    // A library whose 'QVVG' was cut short: read, but not taken.
    Str255 name;
    c_to_pstring("Short Brushes", name);
    ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPB")));
    int16_t ref = OpenRFPerm(name, kHomeVRefNum, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    // 300 zero bytes, well short of the 516 a record needs.
    Handle h = NewHandleClear(300);
    Str255 brush;
    c_to_pstring("Basic", brush);
    // From here the resource file owns the handle and closing the file frees it, so it is not
    // disposed of here.
    AddResource(h, four_cc("QVVG"), 1, brush);
    WriteResource(h);
    CloseResFile(ref);
    UseResFile(app);

    // Opening succeeds although the record is short; the length only matters once the record is
    // read.
    ref = open_resource_library(name, kHomeVRefNum, four_cc("QVVG"), 0, 117, nullptr);
    ASSERT_GT(ref, 0);
    alert_log_clear();
    // The refusal gives null and exactly one alert, which names the brush.
    EXPECT_EQ(read_library_item(ref, four_cc("QVVG"), brush, nullptr, kStoredVariantSize),
              nullptr);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].kind, alert_kind::text);
    EXPECT_NE(alert_log()[0].text.find("Basic"), std::string::npos);
    // Read without the check, the record is still not taken.
    Handle got = read_library_item(ref, four_cc("QVVG"), brush, nullptr);
    ASSERT_NE(got, nullptr);
    stored_variant v{};
    EXPECT_FALSE(unpack_variant_record(reinterpret_cast<uint8_t*>(*got),
                                       size_t(GetHandleSize(got)), &v));
    // Both ways of taking a record check the length themselves, so a caller that skips the size
    // argument is still refused.
    EXPECT_FALSE(take_stored_variant_blocks(reinterpret_cast<uint8_t*>(*got),
                                            size_t(GetHandleSize(got))));
    DisposeHandle(got);
    CloseResFile(ref);
}

}  // namespace
