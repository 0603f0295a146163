#pragma once
// The calendar clock: seconds since midnight, 1 January 1904, local time, and the date and
// time records, texts and parsers built on it.
//
// Texts (English): short date "1/27/2026", long date "Tuesday, January 27, 2026", abbreviated
// date "Tue, Jan 27, 2026"; times "09:05" or "09:05:07" (24-hour). The parsers read these
// forms back (the date also as "1/27/26", the time also with "AM"/"PM").
#include <cstdint>

#include "platform/core/types.h"

struct DateTimeRec {
    int16_t year;
    int16_t month;  // 1-12
    int16_t day;    // 1-31
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t dayOfWeek;  // 1 Sunday .. 7 Saturday
};

struct LongDateRec {
    int16_t era;
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t dayOfWeek;
    int16_t dayOfYear;
    int16_t weekOfYear;
    int16_t pm;
    int16_t res1;
    int16_t res2;
    int16_t res3;
};

using LongDateTime = int64_t;

struct DateCacheRecord {
    int16_t hidden[256];
};

enum DateForm : int16_t { shortDate = 0, longDate = 1, abbrevDate = 2 };

// Parser status bits.
using StringToDateStatus = int16_t;
enum : uint16_t {
    longDateFound = 1,
    leftOverChars = 2,
    dateTimeNotFound = 0x8400,
    dateTimeInvalid = 0x8800,
};

void GetDateTime(uint32_t* secs);
void GetTime(DateTimeRec* d);
// Test clock: while on, GetDateTime answers `secs` (local time since 1904).
void SetVirtualDateTime(bool on, uint32_t secs);

// Conversions. DateToSeconds takes fields out of range (month 13, day 0, minute 75 ...) as
// the date they count to; the result wraps at 32 bits past early 2040.
void SecondsToDate(uint32_t secs, DateTimeRec* d);
void DateToSeconds(const DateTimeRec* d, uint32_t* secs);
inline void Secs2Date(uint32_t secs, DateTimeRec* d) {
    SecondsToDate(secs, d);
}
inline void Date2Secs(const DateTimeRec* d, uint32_t* secs) {
    DateToSeconds(d, secs);
}
void LongSecondsToDate(const LongDateTime* secs, LongDateRec* d);
void LongDateToSeconds(const LongDateRec* d, LongDateTime* secs);

// The local date and time of a Unix time, in seconds since 1904.
uint32_t mac_seconds_from_unix(int64_t unix_seconds);

// Texts, length-prefixed.
void DateString(uint32_t dateTime, DateForm form, Str255 result, Handle intlHandle = nullptr);
void TimeString(uint32_t dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle = nullptr);
inline void IUDateString(uint32_t dateTime, DateForm form, Str255 result) {
    DateString(dateTime, form, result);
}
inline void IUTimeString(uint32_t dateTime, Boolean wantSeconds, Str255 result) {
    TimeString(dateTime, wantSeconds, result);
}

// Parsers: read from textPtr (textLen bytes), fill the date (year, month, day, dayOfWeek) or
// time (hour, minute, second, pm) fields of *dateTime, and say in *lengthUsed how many bytes
// were used (leading blanks included).
OSErr InitDateCache(DateCacheRecord* cache);
StringToDateStatus StringToDate(const char* textPtr, int32_t textLen, DateCacheRecord* cache,
                                int32_t* lengthUsed, LongDateRec* dateTime);
StringToDateStatus StringToTime(const char* textPtr, int32_t textLen, DateCacheRecord* cache,
                                int32_t* lengthUsed, LongDateRec* dateTime);
