// Opening a brush-variant library makes its first variant the current brush: the brush and
// variant chosen, the blocks, the kernels and the dab set; damaged records leave the brush.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fixed_math.h"
#include "brush/brush_setup.h"
#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "base/resource_byte_order.h"
#include "shell/startup/program_folder.h"
#include "support/shipped_libraries.h"
#include "support/temp_dir.h"
#include "variant_records_fixture.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed kPi = kFixedPi;

struct library_item {
    OSType type;
    int16_t id;
    const char* brush;
    std::vector<uint8_t> data;
};

using brush_test::record_of;

class brush_library_open : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        folder = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
        install_resource_byte_order_hook();
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        UseResFile(app);
        reset_all();
        alert_log_clear();
    }
    void TearDown() override {
        reset_all();
        ResetResourceManager();
        ResetFileManager();
        ForgetProgramFolders();
    }
    static void reset_all() {
        reset_brush_setup();
        reset_dab_sets();
        reset_kernel_selection();
        reset_brush_commands();
        reset_brush_variant();
    }

    // Writes a variant library of these items into the home folder.
    void make_library(const char* file, const std::vector<library_item>& items) {
        Str255 name;
        c_to_pstring(file, name);
        ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPB")));
        int16_t ref = OpenRFPerm(name, kHomeVRefNum, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        UseResFile(ref);
        for (const library_item& item : items) {
            Handle h = NewHandle(Size(item.data.size()));
            ASSERT_NE(h, nullptr);
            std::memcpy(*h, item.data.data(), item.data.size());
            Str255 brush;
            c_to_pstring(item.brush, brush);
            AddResource(h, item.type, item.id, brush);
            ASSERT_EQ(ResError(), noErr);
            WriteResource(h);
        }
        CloseResFile(ref);
        UseResFile(app);
    }
    bool open_library(const char* file) {
        Str255 name;
        c_to_pstring(file, name);
        return open_variant_library(name, kHomeVRefNum);
    }
    static std::string text(ConstStr255Param s) { return pstring_to_std(s); }

    test_support::TempDir dir;
    std::string folder;
    int16_t app = 0;
};

TEST_F(brush_library_open, TheDefaultLibraryMakesItsVariantTheBrush) {
    Str255 name;
    GetIndString(name, 3, names_brush_library);
    ASSERT_TRUE(open_variant_library(name, kApplicationVRefNum));
    EXPECT_TRUE(alert_log().empty());

    const variant_library_state& lib = variant_library();
    EXPECT_EQ(text(lib.current_brush_name), test_support::kStartupBrush);
    ASSERT_GE(lib.variant_ids.size(), 2u);
    EXPECT_EQ(lib.variant_ids[0], test_support::kStartupVariantId);
    EXPECT_EQ(lib.current_variant_item, 1);
    EXPECT_EQ(text(lib.current_variant_name), test_support::kStartupVariant);
    EXPECT_TRUE(lib.variant_taken);

    const pen_block& pen = current_pen();
    const method_block& m = current_method();
    EXPECT_EQ(m.method, 2);
    EXPECT_EQ(Fixed(pen.min_size), 4 * kOne);
    EXPECT_EQ(Fixed(pen.max_size), 8 * kOne);
    EXPECT_EQ(pen.brush_tip, 2);
    EXPECT_EQ(Fixed(m.concentration), kOne);
    // The kernels of soft cover.
    EXPECT_EQ(kernel_selection().current_dab_store, dab_store::pen_store);
    EXPECT_EQ(kernel_selection().current_tile_walker, tile_walker::paint_tile_runs);
    EXPECT_EQ(kernel_selection().current_row_kernel, &row_soft);
    // The dab set: radius 4 to 8 in steps of 1.1 is ln 2 / ln 1.1 = 7.27, so 7 steps and 8
    // sizes; one angle. Built, so nothing asks for a rebuild.
    EXPECT_EQ(pen.size_steps, 8);
    EXPECT_EQ(pen.angle_steps, 1);
    EXPECT_EQ(pen.dab_count, 8);
    ASSERT_NE(dab_sets().dab_set, nullptr);
    EXPECT_NEAR(double(dab_sets().dab_set[7]->size) / kOne, 8.0, 0.01);
    EXPECT_NEAR(double(dab_sets().dab_set[0]->size) / kOne, 4.0, 0.001);
    EXPECT_FALSE(brush_needs_rebuild());
    // The size controls: ln of the geometric mean 5.657 = 1.73287, half the spread ln 2 / 2.
    EXPECT_NEAR(brush_sizes().size_value, 113566, 3);
    EXPECT_NEAR(brush_sizes().plus_or_minus_value, 22713, 3);
    // Start-up's clearing of the blocks comes after the library was opened: it keeps them.
    set_startup_brush_blocks();
    EXPECT_EQ(current_method().method, 2);
    EXPECT_EQ(Fixed(current_pen().max_size), 8 * kOne);
}

TEST_F(brush_library_open, WithoutATakenVariantStartUpClearsTheBlocks) {
    current_method().method = 7;
    current_pen().brush_tip = 3;
    set_startup_brush_blocks();
    EXPECT_EQ(current_method().method, 0);
    EXPECT_EQ(current_pen().brush_tip, 0);
    EXPECT_EQ(Fixed(current_pen().min_size), 0x10000);
    EXPECT_EQ(Fixed(current_pen().max_size), 0x40000);
    EXPECT_EQ(Fixed(current_pen().percent_of_size), 0x1028F);
    EXPECT_EQ(Fixed(current_pen().thinness), 0x28F);
}

TEST_F(brush_library_open, TheBrushAndItsCurrentVariant) {
    // Brush "Ink" has three variants added out of id order, "Chalk" one of a lower id.
    struct {
        const char* what;
        uint16_t markers[3];  // of ids 1030, 1025, 1040
        bool chalk_icon;      // a drawer icon of "Chalk" comes first
        const char* kept;     // the brush already current
        const char* brush;
        int16_t item;
        int16_t method;
    } cases[] = {
        {"no marker: the lowest id", {0, 0, 0}, false, "", "Ink", 1, 5},
        {"the marked one", {1, 0, 0}, false, "", "Ink", 2, 6},
        {"two marked: the later wins", {0, 1, 1}, false, "", "Ink", 3, 7},
        {"the drawer's first brush", {0, 0, 0}, true, "", "Chalk", 1, 9},
        {"the current brush is kept", {0, 0, 1}, false, "Chalk", "Chalk", 1, 9},
        {"an unknown brush is not", {0, 0, 1}, false, "Pastel", "Ink", 3, 7},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        std::vector<library_item> items = {
            {four_cc("QVVG"), 1030, "Ink", record_of(6, c.markers[0], "Wet Ink")},
            {four_cc("QVVG"), 1025, "Ink", record_of(5, c.markers[1], "Fine Ink")},
            {four_cc("QVVG"), 1040, "Ink", record_of(7, c.markers[2], "Broad Ink")},
            {four_cc("QVVG"), 2, "Chalk", record_of(9, 0, "Square Chalk")},
        };
        if (c.chalk_icon) items.insert(items.begin(), {four_cc("QVBI"), 1, "Chalk", std::vector<uint8_t>(16)});
        std::string file = "Brushes " + std::to_string(++n);
        make_library(file.c_str(), items);
        c_to_pstring(c.kept, variant_library().current_brush_name);
        ASSERT_TRUE(open_library(file.c_str()));
        const variant_library_state& lib = variant_library();
        EXPECT_EQ(text(lib.current_brush_name), c.brush);
        if (std::string(c.brush) == "Ink") {
            EXPECT_EQ(lib.variant_ids, (std::vector<int16_t>{1025, 1030, 1040}));
        } else {
            EXPECT_EQ(lib.variant_ids, std::vector<int16_t>{2});
        }
        EXPECT_EQ(lib.current_variant_item, c.item);
        EXPECT_EQ(current_method().method, c.method);
        EXPECT_NE(dab_sets().dab_set, nullptr);
        EXPECT_TRUE(alert_log().empty());
    }
}

TEST_F(brush_library_open, DamagedRecordsLeaveTheStartUpBrush) {
    std::vector<uint8_t> long_name = record_of(2, 1, "Round");
    long_name[kStoredName] = 64;
    struct {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(300)},
        {"a name past 63 characters", long_name},
    };
    const pen_block pen_before = current_pen();
    const method_block method_before = current_method();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alert_log_clear();
        std::string file = "Damaged " + std::to_string(++n);
        make_library(file.c_str(), {{four_cc("QVVG"), 1, "Basic", c.record}});
        // The file holds a variant, so it opens; the record is not taken.
        EXPECT_TRUE(open_library(file.c_str()));
        ASSERT_EQ(alert_log().size(), 1u);
        EXPECT_EQ(alert_log()[0].kind, alert_kind::text);
        EXPECT_NE(alert_log()[0].text.find("Basic"), std::string::npos);
        EXPECT_FALSE(variant_library().variant_taken);
        EXPECT_EQ(std::memcmp(&current_pen(), &pen_before, sizeof pen_before), 0);
        EXPECT_EQ(std::memcmp(&current_method(), &method_before, sizeof method_before), 0);
        EXPECT_EQ(dab_sets().dab_set, nullptr);
    }
    // A library without variants does not open: message 143, the previous library stays.
    const int16_t previous = brush_setup().variant_library;
    alert_log_clear();
    make_library("No Variants", {{four_cc("PICT"), 1, "Basic", std::vector<uint8_t>(20)}});
    EXPECT_FALSE(open_library("No Variants"));
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 143);
    EXPECT_EQ(brush_setup().variant_library, previous);
}

TEST_F(brush_library_open, AStoredShapeIsKeptToWhatCanBeBuilt) {
    // A size-step ratio of 1.0003 over radius 2 to 4 would build some 2,300 sizes; kept at
    // 1.01 it builds ln 2 / ln 1.01 = 69.66, so 70 steps and 71 sizes. An angle range of ten
    // radians is kept at half a turn: in steps of a quarter turn, three angles.
    std::vector<uint8_t> r = record_of(2, 1, "Fine");
    pen_block pen;
    std::memcpy(&pen, r.data(), sizeof pen);
    pen.percent_of_size = 0x10014;
    pen.delta_angle = 10 * kOne;
    pen.angle_delta = kPi / 2;
    std::memcpy(r.data(), &pen, sizeof pen);
    make_library("Fine Steps", {{four_cc("QVVG"), 1, "Basic", r}});
    ASSERT_TRUE(open_library("Fine Steps"));
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(Fixed(current_pen().percent_of_size), 66191);
    EXPECT_EQ(Fixed(current_pen().delta_angle), kPi);
    EXPECT_EQ(current_pen().size_steps, 71);
    EXPECT_EQ(current_pen().angle_steps, 3);
    EXPECT_EQ(current_pen().dab_count, 213);
    ASSERT_NE(dab_sets().dab_set, nullptr);
}

TEST_F(brush_library_open, ARecordWithoutASizeBuildsNothingAndKeepsTheSizeControlsFinite) {
    // Radii of 0 have no logarithm: the size controls take the smallest radius there is,
    // 1/65536, whose logarithm is -16 ln 2 = -11.0904 (-726,817 in 16.16).
    std::vector<uint8_t> r = record_of(2, 1, "Nothing");
    pen_block pen;
    std::memcpy(&pen, r.data(), sizeof pen);
    pen.min_size = 0;
    pen.max_size = 0;
    std::memcpy(r.data(), &pen, sizeof pen);
    make_library("No Size", {{four_cc("QVVG"), 1, "Basic", r}});
    ASSERT_TRUE(open_library("No Size"));
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 11);
    EXPECT_EQ(dab_sets().dab_set, nullptr);
    EXPECT_NEAR(brush_sizes().size_value, -726817, 2);
    EXPECT_EQ(brush_sizes().plus_or_minus_value, 0);
}

TEST_F(brush_library_open, AVariantThatCannotBuildKeepsTheDabSetItsCounts) {
    // First a variant of three sizes, built.
    make_library("Three Sizes", {{four_cc("QVVG"), 1, "Basic", record_of(2, 1, "Round")}});
    ASSERT_TRUE(open_library("Three Sizes"));
    ASSERT_EQ(current_pen().size_steps, 3);
    dab_phase_set** built = dab_sets().dab_set;
    ASSERT_NE(built, nullptr);

    // Then a captured-dab variant with nothing captured, whose record claims 50 sizes and 7
    // angles and a radius of 5,000 pixels: message 292, the old dabs stay and so do their
    // counts (laying a dab indexes the set by them); the radius is kept at 750.
    std::vector<uint8_t> r = record_of(2, 1, "Captured");
    pen_block pen;
    std::memcpy(&pen, r.data(), sizeof pen);
    pen.pen_flags = pen_captured_dab;
    pen.size_steps = 50;
    pen.angle_steps = 7;
    pen.max_size = 5000 * kOne;
    std::memcpy(r.data(), &pen, sizeof pen);
    make_library("Captured", {{four_cc("QVVG"), 1, "Basic", r}});
    alert_log_clear();
    ASSERT_TRUE(open_library("Captured"));
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 292);
    EXPECT_EQ(dab_sets().dab_set, built);
    EXPECT_EQ(current_pen().size_steps, 3);
    EXPECT_EQ(current_pen().angle_steps, 1);
    EXPECT_EQ(Fixed(current_pen().max_size), 750 * kOne);
}

}  // namespace
