/*
 * Checks the readers that turn Pascal strings into numbers: which shapes they accept, what they
 * leave in the result on failure and which alert they raise. The alert log and the decimal
 * separator are shared by the whole process, so the fixture resets both before a test and restores
 * the separator after it. Each check reads the newest log entry, which is why the log is cleared
 * between cases.
 */
#include "ui/number_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/alerts.h"

namespace {

struct PStr {
    Str255 s;
    // The length goes into one byte, so the text must stay within 255 characters. No terminating
    // zero is copied.
    explicit PStr(const char* c) {
        s[0] = uint8_t(std::strlen(c));
        std::memcpy(s + 1, c, s[0]);
    }
};

int16_t last_alert() { return alert_log().empty() ? 0 : alert_log().back().number; }

class shell_number_text : public ::testing::Test {
protected:
    void SetUp() override {
        alert_log_clear();
        set_decimal_separator('.');
    }
    void TearDown() override { set_decimal_separator('.'); }
};

TEST_F(shell_number_text, ShortReaderAcceptsTheAllowedShapesOnly) {
    struct Case {
        const char* text;
        int16_t min, max;
        bool ok;
        int16_t value;
        int16_t alert;
    } cases[] = {
        {"-12", -100, 100, true, -12, 0},
        {" 7 ", 0, 10, true, 7, 0},
        {"1-2", 0, 100, false, 0, 12},
        {"--3", -10, 10, false, 0, 12},
        {"", 0, 10, false, 0, 12},
        {"abc", 0, 10, false, 0, 12},
        {"abc", 10, 0, false, 0, 0},   // min above max: no alert
        {"500", 10, 0, true, 500, 0},  // and no range check
        {"11", 0, 10, false, 0, 13},
        {"99999", -32768, 32767, false, 0, 13},
    };
    for (const auto& c : cases) {
        alert_log_clear();
        // 999 is the expected result of no case, so it shows when a failed parse has written to v.
        int16_t v = 999;
        EXPECT_EQ(parse_short_text(PStr(c.text).s, &v, c.min, c.max), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 999) << c.text;  // unchanged on failure
        EXPECT_EQ(last_alert(), c.alert) << c.text;
    }
    int32_t l = 0;
    EXPECT_TRUE(parse_long_text(PStr("-2147483648").s, &l, INT32_MIN, INT32_MAX));
    EXPECT_EQ(l, INT32_MIN);
}

TEST_F(shell_number_text, FloatingReaders) {
    EXPECT_DOUBLE_EQ(parse_double_text(PStr(".5").s), 0.5);
    EXPECT_DOUBLE_EQ(parse_double_text(PStr("-3").s), 0.0);
    EXPECT_DOUBLE_EQ(parse_double_text(PStr("  2.25").s), 2.25);
    set_decimal_separator(',');
    EXPECT_DOUBLE_EQ(parse_double_text(PStr("1,5").s), 1.5);

    double v = -1;
    // With the comma as separator this reads 1.5 times ten, 15. The failing calls below must leave
    // that 15 in place.
    EXPECT_TRUE(parse_double_in_range(PStr(" 1,5e1").s, &v, 0, 100));
    EXPECT_DOUBLE_EQ(v, 15.0);
    EXPECT_FALSE(parse_double_in_range(PStr("200").s, &v, 0, 100));
    EXPECT_EQ(last_alert(), 13);
    EXPECT_FALSE(parse_double_in_range(PStr("12px").s, &v, 0, 100));
    EXPECT_EQ(last_alert(), 87);
    alert_log_clear();
    // The minimum lies above the maximum, which silences the alert.
    EXPECT_FALSE(parse_double_in_range(PStr("").s, &v, 1, 0));
    EXPECT_TRUE(alert_log().empty());
    EXPECT_DOUBLE_EQ(v, 15.0);
}

}  // namespace
