/*
 * Turns seconds since 1904 into calendar fields and English text, and parses such text back into
 * fields. Both directions pass through a day count: long_seconds builds it from fields,
 * broken_down splits it again, and kDays1904 shifts between the 1970 base of the day arithmetic
 * and the 1904 base of the clock. The parsers move a Scan over the caller's bytes and leave
 * through finish, which reports how far they got. The virtual clock is the one piece of changing
 * state kept here, behind a mutex.
 */
#include "platform/time/date_time.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

struct ClockState {
    std::mutex lock;
    bool virtual_on = false;
    uint32_t virtual_secs = 0;
};

ClockState& state() {
    static ClockState s;
    return s;
}

// C++ division rounds toward zero, which would put times before the base in the wrong day. This
// rounds down: floor_div(-1, 86400) starts from 0, finds a remainder and differing signs, and
// gives -1.
constexpr int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
constexpr int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // January and February count as the last months of the year before, so a leap day falls at the
    // end of the counted year and shifts no other month.
    y -= m <= 2;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before each month: 0 for March,
    // 31 for April, 61 for May.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, on the same years starting in March; mp 10 and 11 are January
// and February, so the year goes up by one for them.
void civil_from_days(int64_t z, int64_t* y, int* m, int* d) {
    z += 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of
    // the 400 years: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

constexpr int64_t kDays1904 = days_from_civil(1904, 1, 1);
static_assert(kDays1904 == -24107);

bool leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int64_t y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Seconds since 1904 of a date whose fields may lie out of range.
int64_t long_seconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                     int64_t second) {
    // Whole years are carried out of the month first: month 13 gives m0 = 12, so one year more and
    // January; month 0 gives m0 = -1, so one year less and December.
    int64_t m0 = month - 1;
    year += floor_div(m0, 12);
    m0 -= floor_div(m0, 12) * 12;
    // The day is added as a plain count from the first of the month, so day 0 is the last day of
    // the month before.
    int64_t days = days_from_civil(year, m0 + 1, 1) + (day - 1) - kDays1904;
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

struct Broken {
    int64_t year;
    int month, day, hour, minute, second, dow, doy;
};

Broken broken_down(int64_t secs) {
    Broken b{};
    int64_t days = floor_div(secs, kSecondsPerDay);
    int64_t rest = secs - days * kSecondsPerDay;
    civil_from_days(days + kDays1904, &b.year, &b.month, &b.day);
    b.hour = int(rest / 3600);
    b.minute = int(rest / 60 % 60);
    b.second = int(rest % 60);
    int64_t w = (days + 5) % 7;  // 1 January 1904 was a Friday
    // The remainder can be negative before 1904: six days before the base gives -1, raised to 6,
    // so dow is 7, a Saturday.
    if (w < 0) w += 7;
    b.dow = int(w) + 1;
    b.doy = int(days + kDays1904 - days_from_civil(b.year, 1, 1)) + 1;
    return b;
}

void to_pascal(const std::string& s, Str255 out) {
    size_t n = s.size() > 255 ? 255 : s.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

// A small cursor over the parser's text.
struct Scan {
    // The text needs no terminator: reads stay below n, and c() gives '\0' at the end, which
    // matches no separator or letter. A parser backs up by assigning a saved copy of the Scan.
    const char* p;
    int32_t n;
    int32_t i = 0;
    bool end() const { return i >= n; }
    char c() const { return end() ? '\0' : p[i]; }
    void blanks() {
        while (!end() && (p[i] == ' ' || p[i] == '\t')) ++i;
    }
    // Stops after six digits, so x cannot overflow and a seventh digit is left in the text.
    // *digits lets StringToDate tell a two-digit year from a longer one.
    bool number(int64_t* v, int* digits) {
        int32_t start = i;
        int64_t x = 0;
        while (!end() && std::isdigit(uint8_t(p[i])) && i - start < 6) x = x * 10 + (p[i++] - '0');
        *digits = int(i - start);
        *v = x;
        return *digits > 0;
    }
    std::string word() {
        int32_t start = i;
        while (!end() && std::isalpha(uint8_t(p[i]))) ++i;
        return std::string(p + start, size_t(i - start));
    }
};

// Takes a full name or exactly its first three letters, without regard to case: among the months
// "Sep" and "september" give 8, "Sept" gives -1.
int name_index(const std::string& w, const char* const* names, int count) {
    if (w.size() < 3) return -1;
    for (int k = 0; k < count; ++k) {
        if (strcasecmp(w.c_str(), names[k]) == 0) return k;
        if (w.size() == 3 && strncasecmp(w.c_str(), names[k], 3) == 0) return k;
    }
    return -1;
}

// Trailing blanks are skipped on a copy, so they neither set leftOverChars nor count in *used:
// "1/2/26 " uses 6 bytes.
StringToDateStatus finish(Scan& s, int32_t* used, StringToDateStatus st) {
    if (used) *used = s.i;
    Scan rest = s;
    rest.blanks();
    if (!rest.end()) st |= leftOverChars;
    return st;
}

}  // namespace

void GetDateTime(uint32_t* secs) {
    if (!secs) return;
    {
        std::lock_guard<std::mutex> g(state().lock);
        if (state().virtual_on) {
            *secs = state().virtual_secs;
            return;
        }
    }
    *secs = mac_seconds_from_unix(int64_t(std::time(nullptr)));
}

void GetTime(DateTimeRec* d) {
    uint32_t secs;
    GetDateTime(&secs);
    SecondsToDate(secs, d);
}

void SetVirtualDateTime(bool on, uint32_t secs) {
    std::lock_guard<std::mutex> g(state().lock);
    state().virtual_on = on;
    state().virtual_secs = secs;
}

void SecondsToDate(uint32_t secs, DateTimeRec* d) {
    if (!d) return;
    Broken b = broken_down(int64_t(secs));
    d->year = int16_t(b.year);
    d->month = int16_t(b.month);
    d->day = int16_t(b.day);
    d->hour = int16_t(b.hour);
    d->minute = int16_t(b.minute);
    d->second = int16_t(b.second);
    d->dayOfWeek = int16_t(b.dow);
}

void DateToSeconds(const DateTimeRec* d, uint32_t* secs) {
    if (!d || !secs) return;
    *secs = uint32_t(long_seconds(d->year, d->month, d->day, d->hour, d->minute, d->second));
}

void LongSecondsToDate(const LongDateTime* secs, LongDateRec* d) {
    if (!secs || !d) return;
    Broken b = broken_down(*secs);
    *d = LongDateRec{};
    d->year = int16_t(b.year);
    d->month = int16_t(b.month);
    d->day = int16_t(b.day);
    d->hour = int16_t(b.hour);
    d->minute = int16_t(b.minute);
    d->second = int16_t(b.second);
    d->dayOfWeek = int16_t(b.dow);
    d->dayOfYear = int16_t(b.doy);
    // Weeks are counted in sevens from 1 January, whatever its weekday: day 7 is in week 1, day 8
    // in week 2, day 365 in week 53.
    d->weekOfYear = int16_t((b.doy - 1) / 7 + 1);
    d->pm = b.hour >= 12;
}

void LongDateToSeconds(const LongDateRec* d, LongDateTime* secs) {
    if (!d || !secs) return;
    *secs = long_seconds(d->year, d->month, d->day, d->hour, d->minute, d->second);
}

uint32_t mac_seconds_from_unix(int64_t unix_seconds) {
    time_t t = time_t(unix_seconds);
    struct tm tm {};
    // When localtime_r fails, the UTC count is used: 2082844800 is 24107 days of 86400 seconds,
    // the distance from 1904 to 1970.
    if (!localtime_r(&t, &tm)) return uint32_t(unix_seconds + 2082844800LL);
    return uint32_t(long_seconds(int64_t(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                 tm.tm_min, tm.tm_sec));
}

void DateString(uint32_t dateTime, DateForm form, Str255 result, Handle) {
    if (!result) return;
    Broken b = broken_down(int64_t(dateTime));
    char buf[96];
    if (form == longDate)
        std::snprintf(buf, sizeof buf, "%s, %s %d, %lld", kDayNames[b.dow - 1],
                      kMonthNames[b.month - 1], b.day, (long long)b.year);
    else if (form == abbrevDate)
        std::snprintf(buf, sizeof buf, "%.3s, %.3s %d, %lld", kDayNames[b.dow - 1],
                      kMonthNames[b.month - 1], b.day, (long long)b.year);
    else
        std::snprintf(buf, sizeof buf, "%d/%d/%lld", b.month, b.day, (long long)b.year);
    to_pascal(buf, result);
}

void TimeString(uint32_t dateTime, Boolean wantSeconds, Str255 result, Handle) {
    if (!result) return;
    Broken b = broken_down(int64_t(dateTime));
    char buf[32];
    if (wantSeconds)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", b.hour, b.minute, b.second);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d", b.hour, b.minute);
    to_pascal(buf, result);
}

// The parsers do not read the cache, so their results do not depend on this call.
OSErr InitDateCache(DateCacheRecord* cache) {
    if (cache) std::memset(cache, 0, sizeof *cache);
    return noErr;
}

StringToDateStatus StringToDate(const char* textPtr, int32_t textLen, DateCacheRecord*,
                                int32_t* lengthUsed, LongDateRec* dateTime) {
    if (lengthUsed) *lengthUsed = 0;
    if (!textPtr || textLen <= 0 || !dateTime) return StringToDateStatus(dateTimeNotFound);
    Scan s{textPtr, textLen};
    s.blanks();
    int64_t year = 0, month = 0, day = 0;
    int digits = 0;
    // A leading letter selects the form with a month name, anything else the numeric one; blank
    // text ends up there too and fails at its first number.
    if (std::isalpha(uint8_t(s.c()))) {
        Scan save = s;
        std::string w = s.word();
        if (name_index(w, kDayNames, 7) >= 0) {  // a weekday is read and then ignored
            s.blanks();
            if (s.c() == ',') ++s.i;
            s.blanks();
            // Backing up after an unknown word now stops behind the weekday: "Tue, foo" reports 5
            // bytes used.
            save = s;
            w = s.word();
        }
        int mi = name_index(w, kMonthNames, 12);
        if (mi < 0) {
            s = save;
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
        }
        month = mi + 1;
        s.blanks();
        if (!s.number(&day, &digits))
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
        s.blanks();
        if (s.c() == ',') ++s.i;
        s.blanks();
        if (!s.number(&year, &digits))
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
    } else {
        if (!s.number(&month, &digits))
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
        char sep = s.c();
        if (sep != '/' && sep != '-' && sep != '.')
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
        ++s.i;
        if (!s.number(&day, &digits) || s.c() != sep)
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
        ++s.i;
        if (!s.number(&year, &digits))
            return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
    }
    // digits belongs to the last number read, the year: 39 becomes 2039 and 40 becomes 1940, while
    // three or more digits are taken as written.
    if (digits <= 2) year += year < 40 ? 2000 : 1900;
    // The month is tested before days_in_month uses it as an index. *dateTime is written only
    // after this test, so a failed parse leaves it untouched.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, int(month)) || year > 32767)
        return finish(s, lengthUsed, StringToDateStatus(dateTimeInvalid));
    dateTime->year = int16_t(year);
    dateTime->month = int16_t(month);
    dateTime->day = int16_t(day);
    int64_t days = days_from_civil(year, month, day) - kDays1904;
    int64_t w = (days + 5) % 7;
    dateTime->dayOfWeek = int16_t((w < 0 ? w + 7 : w) + 1);
    return finish(s, lengthUsed, 0);
}

StringToDateStatus StringToTime(const char* textPtr, int32_t textLen, DateCacheRecord*,
                                int32_t* lengthUsed, LongDateRec* dateTime) {
    if (lengthUsed) *lengthUsed = 0;
    if (!textPtr || textLen <= 0 || !dateTime) return StringToDateStatus(dateTimeNotFound);
    Scan s{textPtr, textLen};
    s.blanks();
    int64_t hour = 0, minute = 0, second = 0;
    int digits = 0;
    if (!s.number(&hour, &digits) || s.c() != ':')
        return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
    ++s.i;
    if (!s.number(&minute, &digits))
        return finish(s, lengthUsed, StringToDateStatus(dateTimeNotFound));
    if (s.c() == ':') {
        // A colon with no digits after it is given back: "9:05:" uses 4 bytes and sets
        // leftOverChars.
        Scan save = s;
        ++s.i;
        if (!s.number(&second, &digits)) s = save;
    }
    Scan save = s;
    s.blanks();
    std::string w = s.word();
    bool am = strcasecmp(w.c_str(), "AM") == 0, pm = strcasecmp(w.c_str(), "PM") == 0;
    if (!am && !pm) s = save;
    if (am || pm) {
        if (hour < 1 || hour > 12)
            return finish(s, lengthUsed, StringToDateStatus(dateTimeInvalid));
        // hour % 12 turns 12 into 0 before the afternoon's 12 is added: 12 AM is 0, 12 PM is 12, 1
        // PM is 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return finish(s, lengthUsed, StringToDateStatus(dateTimeInvalid));
    dateTime->hour = int16_t(hour);
    dateTime->minute = int16_t(minute);
    dateTime->second = int16_t(second);
    dateTime->pm = hour >= 12;
    return finish(s, lengthUsed, 0);
}
