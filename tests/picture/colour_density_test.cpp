#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/pixelops/density_tables.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "base/resource_byte_order.h"
#include "support/temp_dir.h"

namespace {

const ResType kDTAB = four_cc("DTAB");

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

class picture_density : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceManager();
        install_resource_byte_order_hook();
        alerts_reset();
        reset_blend_tables();
    }
    void TearDown() override {
        reset_blend_tables();
        ResetResourceManager();
        alerts_reset();
    }

    // A resource file holding the given 'DTAB's (empty ones left out), left open and current.
    // The densities are given in host order, as the program holds them.
    int16_t open_tables(const std::vector<int16_t>& densities, const std::vector<uint8_t>& values) {
        std::string path = dir_.file("tables" + std::to_string(++files_) + ".rsr");
        EXPECT_EQ(CreateResFileAtPath(path), noErr);
        int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
        EXPECT_GT(ref, 0);
        if (!densities.empty()) add(1, densities.data(), densities.size() * 2);
        if (!values.empty()) add(2, values.data(), values.size());
        CloseResFile(ref);
        ref = OpenResFileAtPath(path, fsRdPerm);
        EXPECT_GT(ref, 0);
        return ref;
    }
    static void add(int16_t id, const void* data, size_t size) {
        Handle h = NewHandle(Size(size));
        std::memcpy(*h, data, size);
        AddResource(h, kDTAB, id, nullptr);
        ASSERT_EQ(ResError(), noErr);
    }
    static bool alert_11_shown() {
        for (const alert_record& r : alert_log())
            if (r.kind == alert_kind::message && r.number == 11) return true;
        return false;
    }

    // Linear tables worked through by hand: density 255 - c, value max(0, 255 - d).
    static std::vector<int16_t> linear_densities() {
        std::vector<int16_t> d(256);
        for (int c = 0; c < 256; ++c) d[c] = int16_t(255 - c);
        return d;
    }
    static std::vector<uint8_t> linear_values(size_t n = kDensityOutputEntries) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i < 255 ? 255 - i : 0);
        return v;
    }

    test_support::TempDir dir_;
    int files_ = 0;
};

TEST_F(picture_density, BlendsThroughTheTables) {
    open_tables(linear_densities(), linear_values());
    ASSERT_TRUE(load_blend_tables());
    EXPECT_TRUE(alert_log().empty());
    // Per channel 255 - ((255 - a) + (((255 - b) x w) >> shift)), at least 0:
    // red 55 + (155 x 32768 >> 16) = 132 -> 123; green 0 + 127 -> 128; blue 255 -> 0.
    uint32_t a = 0xFF000000 | rgb(200, 255, 0), b = 0x7F000000 | rgb(100, 0, 255);
    EXPECT_EQ(table_blend(a, b, 32768), rgb(123, 128, 0));
    EXPECT_EQ(table_blend(a, b, 0), rgb(200, 255, 0));
    // Scaled, 8192 is 1.0: 4096 is the half blend again; 16384 doubles the second density
    // (red 55 + 310, green 0 + 510: both past 255).
    EXPECT_EQ(table_blend_scaled(a, b, 4096), rgb(123, 128, 0));
    EXPECT_EQ(table_blend_scaled(a, b, 16384), 0u);
    EXPECT_EQ(table_blend_scaled(rgb(255, 255, 255), rgb(250, 128, 0), 8192), rgb(250, 128, 0));
}

TEST_F(picture_density, MissingTablesShowAlert11) {
    struct Case {
        const char* what;
        std::vector<int16_t> densities;
        std::vector<uint8_t> values;
    };
    std::vector<int16_t> short_densities(100, 0);
    std::vector<int16_t> too_dense = linear_densities();
    too_dense[17] = kMaxDensity + 1;
    std::vector<int16_t> negative = linear_densities();
    negative[200] = -1;
    const Case cases[] = {
        {"no 'DTAB' 1", {}, linear_values()},
        {"no 'DTAB' 2", linear_densities(), {}},
        {"neither", {}, {}},
        {"'DTAB' 1 too short", short_densities, linear_values()},
        {"a density past the output table", too_dense, linear_values()},
        {"a negative density", negative, linear_values()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetResourceManager();
        install_resource_byte_order_hook();
        alerts_reset();
        open_tables(c.densities, c.values);
        EXPECT_FALSE(load_blend_tables());
        EXPECT_TRUE(alert_11_shown());
        // Nothing was taken: the tables still read as before start-up.
        EXPECT_EQ(density_tables.block, nullptr);
        EXPECT_EQ(table_blend(rgb(10, 20, 30), rgb(40, 50, 60), 30000), 0u);
    }
}

TEST_F(picture_density, OutputTableIsCutAtItsRoomAndPaddedWithZero) {
    // A 20,000-byte 'DTAB' 2 fills the 10,240 entries and no more; a 300-byte one leaves the
    // rest 0.
    std::vector<uint8_t> long_values(20000, 7);
    open_tables(linear_densities(), long_values);
    ASSERT_TRUE(load_blend_tables());
    EXPECT_EQ(density_output_table()[kDensityOutputEntries - 1], 7);
    EXPECT_EQ(density_table()[0], 255);

    ResetResourceManager();
    install_resource_byte_order_hook();
    open_tables(linear_densities(), linear_values(300));
    ASSERT_TRUE(load_blend_tables());
    EXPECT_EQ(density_output_table()[10], 245);
    EXPECT_EQ(density_output_table()[300], 0);
    EXPECT_EQ(density_output_table()[kDensityOutputEntries - 1], 0);
}

TEST_F(picture_density, TablesOutliveTheirFile) {
    int16_t ref = open_tables(linear_densities(), linear_values());
    ASSERT_TRUE(load_blend_tables());
    CloseResFile(ref);
    EXPECT_EQ(table_blend(rgb(200, 255, 0), rgb(100, 0, 255), 32768), rgb(123, 128, 0));
}

TEST_F(picture_density, ApplicationTables) {
    const char* dir_env = std::getenv("TESSARO_RESOURCE_DIR");
    std::string folder = dir_env ? dir_env : TESSARO_BUILD_DIR;
    int16_t ref = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
    ASSERT_GT(ref, 0) << ResError();
    ASSERT_TRUE(load_blend_tables());
    // The densities: round(259 ln(259 / (c + 4))), 1080 for black down to 0 for white.
    EXPECT_EQ(density_table()[0], 1080);
    EXPECT_EQ(density_table()[128], 175);
    EXPECT_EQ(density_table()[255], 0);
    for (int c = 0; c < 255; ++c) ASSERT_GT(density_table()[c], density_table()[c + 1]) << c;
    // Every value's density maps back to the value, so a blend of weight 0 keeps the pixel.
    for (uint32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(density_output_table()[density_table()[c]], c);
        ASSERT_EQ(table_blend(rgb(c, 255 - c, c / 2), rgb(1, 2, 3), 0), rgb(c, 255 - c, c / 2));
    }
    // Black over anything at full weight is black; the largest scaled index stays inside.
    EXPECT_EQ(table_blend(rgb(255, 255, 255), 0, 65535), 0u);
    EXPECT_EQ(table_blend_scaled(0, 0, 65535), 0u);
    CloseResFile(ref);
}

}  // namespace
