// The library kinds table against the program's file-type table, and the image previews of
// sessions, gradations and weaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/files/file_type_table.h"
#include "library_fixture.h"
#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "materials/library_previews.h"
#include "materials/library_store.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_types.h"
#include "platform/text/strings.h"

namespace {

using materials_library_kinds = library_folder_fixture;

OSType type_of(const char* t) { return be::get32(t); }

TEST_F(materials_library_kinds, EveryLibraryFileTypeHasItsKindExtensionAndStorage) {
    using S = library_storage;
    struct row {
        const char* type;
        int16_t kind;
        const char* extension;
        library_storage storage;
    } rows[] = {
        {"QVPB", 1, "BRS", S::resource_file},     {"QVPP", 2, "PAP", S::resource_file},
        {"QVPF", 3, "FRS", S::resource_file},     {"QVBL", 4, "BLK", S::resource_file},
        {"QVSE", 5, "SSK", S::resource_file},     {"T4SD", 5, "SSD", S::paged_script_file},
        {"PICD", 6, "POR", S::block_store},       {"QVGZ", 7, "GRD", S::resource_file},
        {"QVWZ", 8, "WEV", S::resource_file},     {"QVLZ", 9, "LIT", S::resource_file},
        {"PATL", 10, "PTL", S::block_store},      {"NOZL", 11, "NZL", S::block_store},
    };
    install_file_type_table();
    int count = 0;
    library_kinds(&count);
    EXPECT_EQ(count, 12);
    for (const row& r : rows) {
        const OSType type = type_of(r.type);
        const library_kind* k = library_kind_for_file_type(type);
        ASSERT_NE(k, nullptr) << r.type;
        EXPECT_EQ(k->kind, r.kind) << r.type;
        EXPECT_EQ(std::string(k->extension, 3), r.extension) << r.type;
        EXPECT_TRUE(k->storage == r.storage) << r.type;
        EXPECT_TRUE(library_file_type_is_kind(type, r.kind)) << r.type;
        EXPECT_FALSE(library_file_type_is_kind(type, int16_t(r.kind % 11 + 1))) << r.type;
        EXPECT_EQ(library_file_type_is_paged_script(type), r.storage == S::paged_script_file) << r.type;
        // The program's file-type table gives the same extension.
        Str255 name;
        c_to_pstring("Library", name);
        ASSERT_TRUE(add_file_extension(name, type, false)) << r.type;
        EXPECT_EQ(pstring_to_std(name), std::string("Library.") + r.extension) << r.type;
    }
    for (const char* other : {"RIFF", "QVST", "TEXT", "QVFS"}) EXPECT_EQ(library_kind_for_file_type(type_of(other)), nullptr);
    // The openers' dialogs take a kind's first row; sessions are resource files first.
    EXPECT_EQ(library_file_type(library_kind_sessions), four_cc("QVSE"));
    EXPECT_EQ(library_file_type(library_kind_lighting), four_cc("QVLZ"));
    EXPECT_EQ(library_file_type(12), 0u);
    EXPECT_TRUE(library_file_type_is_kind(four_cc("T4SD"), library_kind_sessions));
    // Creators read the table: a store is made only of a store kind, a resource library only of
    // a resource kind.
    Str255 n;
    c_to_pstring("Wrong", n);
    EXPECT_FALSE(create_library_store(n, kHomeVRefNum, four_cc("QVPP")));
    EXPECT_FALSE(create_resource_library(n, kHomeVRefNum, four_cc("NOZL")));
    EXPECT_TRUE(create_library_store(n, kHomeVRefNum, four_cc("NOZL")));
}

// Host-order preview bytes: the rectangle, then the pixels.
std::vector<uint8_t> preview(int16_t height, int16_t width, const std::vector<uint32_t>& px32,
                             const std::vector<uint16_t>& px16 = {}) {
    std::vector<uint8_t> b(8);
    const int16_t rect[4] = {0, 0, height, width};
    std::memcpy(b.data(), rect, 8);
    for (uint32_t p : px32) b.insert(b.end(), reinterpret_cast<uint8_t*>(&p), reinterpret_cast<uint8_t*>(&p) + 4);
    for (uint16_t p : px16) b.insert(b.end(), reinterpret_cast<const uint8_t*>(&p), reinterpret_cast<const uint8_t*>(&p) + 2);
    return b;
}

std::vector<uint32_t> pixels_of(Handle q) {
    std::vector<uint32_t> out(quick_pic_pixels(q), quick_pic_pixels(q) + quick_pic_rows(q) * quick_pic_columns(q));
    DisposeHandle(q);
    return out;
}

TEST_F(materials_library_kinds, ImagePreviewsReadBothPixelSizesAndRefuseShortData) {
    // 32-bit pixels, the top byte dropped.
    Handle q = decode_image_preview(preview(1, 2, {0xFF102030, 0x00405060}).data(), 16, false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(pixels_of(q), (std::vector<uint32_t>{0x102030, 0x405060}));
    // A 'SESP' too short for 32-bit pixels: 16-bit, each channel c as c x 33 / 4.
    const std::vector<uint8_t> short_one = preview(1, 3, {}, {0x7FFF, uint16_t(1 << 10 | 2 << 5 | 16), 0});
    q = decode_image_preview(short_one.data(), short_one.size(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(pixels_of(q), (std::vector<uint32_t>{0xFFFFFF, uint32_t(8 << 16 | 16 << 8 | 132), 0}));
    // The other kinds hold only 32-bit pixels; a rectangle past the data is refused.
    EXPECT_EQ(decode_image_preview(short_one.data(), short_one.size(), false), nullptr);
    const std::vector<uint8_t> past = preview(2, 2, {1});  // 4 bytes for 4 pixels
    EXPECT_EQ(decode_image_preview(past.data(), past.size(), true), nullptr);
    EXPECT_EQ(decode_image_preview(past.data(), 7, true), nullptr);
    std::vector<uint8_t> moved = preview(1, 1, {5});
    moved[0] = 1;  // top 1: not at the origin
    EXPECT_EQ(decode_image_preview(moved.data(), moved.size(), true), nullptr);

    // Through a gradation library: found by the item's id, a damaged one refused with an alert.
    Str255 name;
    c_to_pstring("Grads", name);
    ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVGZ")));
    int16_t ref = open_library_file(name, kHomeVRefNum, 14);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    for (auto [id, bytes] : {std::pair{5, preview(1, 1, {0x00ABCDEF})}, std::pair{6, past}}) {
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        AddResource(h, four_cc("QVRI"), int16_t(id), nullptr);
    }
    UseResFile(app);
    const library_kind& grads = *library_kind_for_file_type(four_cc("QVGZ"));
    q = load_image_preview(ref, grads, 5);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(pixels_of(q), (std::vector<uint32_t>{0xABCDEF}));
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(load_image_preview(ref, grads, 6), nullptr);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_NE(alert_log()[0].text.find("damaged"), std::string::npos);
    EXPECT_EQ(CurResFile(), app);
    CloseResFile(ref);
}

}  // namespace
