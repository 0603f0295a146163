/*
 * Checks the number writers, which produce length-prefixed strings, and the conversions between
 * pixels, units and resolutions.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const Str255 p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The separator is shared by all writers and outlives a test, so it is set to a point before and
// after each one.
class base_number_text : public ::testing::Test {
protected:
    void SetUp() override { set_decimal_separator('.'); }
    void TearDown() override { set_decimal_separator('.'); }
};

TEST_F(base_number_text, WritersUseFixedFormatsAndTheSeparator) {
    Str255 out;
    format_unit_value(2.0, kUnitInches, out);
    EXPECT_EQ(text(out), "2.0");
    format_unit_value(12.5, kUnitCentimetres, out);
    EXPECT_EQ(text(out), "12.5");
    format_unit_value(72.4, kUnitPixels, out);
    EXPECT_EQ(text(out), "72");
    // Pixels are written without decimals, and the half rounds away from zero.
    format_unit_value(-2.5, kUnitPixels, out);
    EXPECT_EQ(text(out), "-3");
    format_tenths(3.14159, out);
    EXPECT_EQ(text(out), "3.1");
    set_decimal_separator(',');
    format_double_prec(1.23456, 2, out);
    EXPECT_EQ(text(out), "1,23");
    format_unit_value(2.0, kUnitInches, out);
    EXPECT_EQ(text(out), "2,0");
    format_short(-5, out);
    EXPECT_EQ(text(out), "-5");
}

TEST_F(base_number_text, UnitConversionsByResolution) {
    struct Case {
        int16_t unit;
        double units;
    } cases[] = {
        {kUnitPixels, 144.0}, {kUnitInches, 2.0},  {kUnitCentimetres, 5.08},
        {kUnitPoints, 144.54}, {kUnitPicas, 12.045}, {kUnitTwoInches, 1.0},
        {kUnitPercent, 50.0},  {99, 144.0},
    };
    // With 72 pixels per inch and a whole of 288, 144 pixels are 2 inches or 50 percent. Points
    // count 72.27 to the inch, hence 144.54, and a pica is 12 of them. The unknown unit 99 acts as
    // pixels.
    for (const auto& c : cases) {
        EXPECT_NEAR(pixels_to_units(144, c.unit, 72.0, 288.0), c.units, 1e-9) << c.unit;
        EXPECT_NEAR(units_to_pixels(c.units, c.unit, 72.0, 288.0), 144.0, 1e-9) << c.unit;
    }
    EXPECT_NEAR(per_inch_to_per_cm(254.0), 100.0, 1e-9);
    EXPECT_NEAR(per_cm_to_per_inch(100.0), 254.0, 1e-9);
}

}  // namespace
