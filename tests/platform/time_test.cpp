/*
 * Checks the date, time and tick calls against fixed values. Dates are unsigned 32-bit seconds
 * from the start of 1904, and the same few moments go through conversion, formatting and parsing,
 * so the tests support one another. The date clock and the tick clock are switched to virtual
 * separately. Both switches, like the TZ variable, are shared by the whole process, so a test that
 * changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/time/date_time.h"
#include "platform/time/ticks.h"

namespace {

// Turns a Pascal string, whose first byte is its length, into a std::string; no closing zero is
// needed.
std::string pstr(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Known dates, worked out with an independent calendar (Python's datetime).
struct KnownDate {
    uint32_t secs;
    // Ends with the day of the week, counted from Sunday as 1 to Saturday as 7.
    DateTimeRec date;
};
// The first and last rows are the two ends of the 32-bit range. 5184000 is 60 days of 86400
// seconds: 31 in January and 29 in February.
const KnownDate kKnown[] = {
    {0u, {1904, 1, 1, 0, 0, 0, 6}},           // a Friday
    {5184000u, {1904, 3, 1, 0, 0, 0, 3}},     // after 29 February 1904
    {3029529600u, {2000, 1, 1, 0, 0, 0, 7}},  // a Saturday
    {3029576707u, {2000, 1, 1, 13, 5, 7, 7}},
    {3881174400u, {2026, 12, 27, 0, 0, 0, 1}},  // a Sunday
    {4294967295u, {2040, 2, 6, 6, 28, 15, 2}},  // the last second the clock holds
};

TEST(platform_time, SecondsAndDatesConvertBothWays) {
    for (const auto& k : kKnown) {
        DateTimeRec d{};
        Secs2Date(k.secs, &d);
        EXPECT_EQ(d.year, k.date.year) << k.secs;
        EXPECT_EQ(d.month, k.date.month) << k.secs;
        EXPECT_EQ(d.day, k.date.day) << k.secs;
        EXPECT_EQ(d.hour, k.date.hour) << k.secs;
        EXPECT_EQ(d.minute, k.date.minute) << k.secs;
        EXPECT_EQ(d.second, k.date.second) << k.secs;
        EXPECT_EQ(d.dayOfWeek, k.date.dayOfWeek) << k.secs;
        // Starts at 1 because the first row expects 0; from 0, a call that wrote nothing would
        // pass that row.
        uint32_t back = 1;
        Date2Secs(&k.date, &back);
        EXPECT_EQ(back, k.secs);
    }
}

TEST(platform_time, DateToSecondsCarriesFieldsOutOfRange) {
    // The rows give 0 as the day of the week, which is no valid day: the result must come from the
    // other fields alone.
    struct Case {
        DateTimeRec d;
        uint32_t secs;
    } cases[] = {
        {{1999, 13, 1, 0, 0, 0, 0}, 3029529600u},      // month 13 is January of the next year
        {{2000, 1, 0, 24, 0, 0, 0}, 3029529600u},      // day 0 at hour 24
        {{1999, 12, 31, 23, 59, 60, 0}, 3029529600u},  // second 60
        {{2000, 3, 0, 0, 0, 0, 0}, 3029529600u + 59u * 86400u},  // 29 February 2000
    };
    for (const auto& c : cases) {
        uint32_t s = 0;
        DateToSeconds(&c.d, &s);
        EXPECT_EQ(s, c.secs) << c.d.year << "-" << c.d.month << "-" << c.d.day;
    }
}

TEST(platform_time, LocalTimeFromUnixTime) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned. The
    // flag below tells an unset variable from an empty one, which the copy alone cannot.
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    bool had = std::getenv("TZ") != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again; needed after each change, including the restore at the
    // end.
    tzset();
    EXPECT_EQ(mac_seconds_from_unix(946684800), 3029529600u);  // 1 Jan 2000 00:00 UTC
    setenv("TZ", "EST5", 1);
    tzset();
    // EST5 is five hours behind UTC with no summer time, so the same instant reads 19:00 on 31
    // December 1999.
    EXPECT_EQ(mac_seconds_from_unix(946684800), 3029529600u - 5u * 3600u);
    if (had)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(platform_time, VirtualDateTimeDrivesGetDateTimeAndGetTime) {
    SetVirtualDateTime(true, 3029576707u);
    uint32_t now = 0;
    GetDateTime(&now);
    EXPECT_EQ(now, 3029576707u);
    DateTimeRec d{};
    GetTime(&d);
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.hour, 13);
    EXPECT_EQ(d.second, 7);
    // Must be turned off again, or every later reading in this process would give the fixed
    // moment.
    SetVirtualDateTime(false, 0);
    GetDateTime(&now);
    EXPECT_GT(now, 3660681600u);  // after 1 January 2020
}

TEST(platform_time, DateAndTimeTexts) {
    Str255 s;
    DateString(3029576707u, shortDate, s);
    EXPECT_EQ(pstr(s), "1/1/2000");
    DateString(3029576707u, longDate, s);
    EXPECT_EQ(pstr(s), "Saturday, January 1, 2000");
    IUDateString(3029576707u, abbrevDate, s);
    EXPECT_EQ(pstr(s), "Sat, Jan 1, 2000");
    // The flag asks for seconds. Hours run to 23 and are padded to two digits, while the short
    // date above has no padding.
    TimeString(3029576707u, false, s);
    EXPECT_EQ(pstr(s), "13:05");
    IUTimeString(3029576707u, true, s);
    EXPECT_EQ(pstr(s), "13:05:07");
    DateString(3881174400u + 9 * 3600, longDate, s);
    EXPECT_EQ(pstr(s), "Sunday, December 27, 2026");
    TimeString(3881174400u + 9 * 3600 + 5 * 60, false, s);
    EXPECT_EQ(pstr(s), "09:05");
}

TEST(platform_time, ParsersReadTheTextsBack) {
    // "date " + long date + " time " + time, as the script printer writes it.
    std::string line = "Saturday, January 1, 2000 time 13:05 rest";
    DateCacheRecord cache;
    ASSERT_EQ(InitDateCache(&cache), noErr);
    LongDateRec r{};
    int32_t used = 0;
    StringToDateStatus st = StringToDate(line.data(), int32_t(line.size()), &cache, &used, &r);
    // The mask keeps the bits that report a failure. Others may be set on a good parse, for
    // example when text is left over.
    EXPECT_EQ(uint16_t(st) & 0x8C00, 0);
    EXPECT_EQ(line.substr(size_t(used)), " time 13:05 rest");
    EXPECT_EQ(r.year, 2000);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.dayOfWeek, 7);
    // Skips the five characters of " time". The blank before 13:05 stays, so the time parser must
    // pass over leading blanks.
    std::string t = line.substr(size_t(used) + 5);
    st = StringToTime(t.data(), int32_t(t.size()), &cache, &used, &r);
    EXPECT_EQ(uint16_t(st) & 0x8C00, 0);
    EXPECT_EQ(t.substr(size_t(used)), " rest");
    EXPECT_EQ(r.hour, 13);
    EXPECT_EQ(r.minute, 5);

    // The three numbers are year, month, day or hour, minute, second, as the time flag says. Among
    // the rows, the year 26 is read as 2026, 12:30 AM as hour 0, and 13:05 PM is refused because
    // 13 is no 12-hour value.
    struct Case {
        const char* text;
        bool time;
        uint16_t bits;  // of 0x8C00
        int y_or_h, m_or_min, d_or_s;
    } cases[] = {
        {"1/27/2026", false, 0, 2026, 1, 27},
        {"  Jan 27, 26", false, 0, 2026, 1, 27},
        {"Tue, Jan 27, 2026", false, 0, 2026, 1, 27},
        {"2/29/2001", false, dateTimeInvalid, 0, 0, 0},
        {"13/1/2000", false, dateTimeInvalid, 0, 0, 0},
        {"hello", false, dateTimeNotFound, 0, 0, 0},
        {"", false, dateTimeNotFound, 0, 0, 0},
        {"1:05 PM", true, 0, 13, 5, 0},
        {"12:30 AM", true, 0, 0, 30, 0},
        {"23:59:58", true, 0, 23, 59, 58},
        {"24:00", true, dateTimeInvalid, 0, 0, 0},
        {"13:05 PM", true, dateTimeInvalid, 0, 0, 0},
        {"noon", true, dateTimeNotFound, 0, 0, 0},
    };
    for (const auto& c : cases) {
        LongDateRec out{};
        int32_t n = 0;
        int32_t len = int32_t(std::strlen(c.text));
        StringToDateStatus s = c.time ? StringToTime(c.text, len, &cache, &n, &out)
                                      : StringToDate(c.text, len, &cache, &n, &out);
        EXPECT_EQ(uint16_t(s) & 0x8C00, c.bits) << c.text;
        // After a failure only the status counts; the record and the length used are not checked.
        if (c.bits) continue;
        EXPECT_EQ(n, len) << c.text;
        EXPECT_EQ(c.time ? out.hour : out.year, c.y_or_h) << c.text;
        EXPECT_EQ(c.time ? out.minute : out.month, c.m_or_min) << c.text;
        EXPECT_EQ(c.time ? out.second : out.day, c.d_or_s) << c.text;
    }
}

TEST(platform_time, TickCountIsMonotonicAndFollowsTheVirtualClock) {
    uint32_t a = TickCount();
    uint32_t b = TickCount();
    // The signed difference allows for the counter wrapping: from 0xFFFFFFFF to 0 is a step of 1,
    // though b is then the smaller number.
    EXPECT_GE(int32_t(b - a), 0);

    SetVirtualClock(true);
    EXPECT_TRUE(TicksAreVirtual());
    uint32_t t0 = TickCount();
    EXPECT_EQ(TickCount(), t0);  // stands still
    AdvanceTicks(30);
    EXPECT_EQ(TickCount(), t0 + 30);
    uint32_t final_ticks = 0;
    // On the virtual clock a delay moves the time itself: 30 and 15 make 45. A negative delay,
    // below, moves nothing but still reports the count.
    Delay(15, &final_ticks);
    EXPECT_EQ(final_ticks, t0 + 45);
    EXPECT_EQ(TickCount(), t0 + 45);
    Delay(-5, &final_ticks);
    EXPECT_EQ(final_ticks, t0 + 45);
    SetTicks(100000);
    EXPECT_EQ(TickCount(), 100000u);

    // Back on the real clock, counting goes on from the virtual value.
    SetVirtualClock(false);
    EXPECT_FALSE(TicksAreVirtual());
    EXPECT_GE(TickCount(), 100000u);
    // The count is near 100000 here, so an advance that took effect would carry it past the limit
    // of 1000000 checked next.
    AdvanceTicks(1000000);  // no effect on the real clock
    EXPECT_LT(TickCount(), 1000000u);
    uint32_t c = TickCount();
    Delay(0, &final_ticks);
    EXPECT_GE(final_ticks, c);
}

}  // namespace
