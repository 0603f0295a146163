// String lists, alert parameters, numbers and string conversions.
#include "platform/text/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "support/temp_dir.h"

namespace {

// Turns a Pascal string into a std::string, so that comparisons look at the characters and not at
// pointers, and a failure prints them.
std::string text(ConstStr255Param s) {
    return pstring_to_std(s);
}

class platform_strings : public ::testing::Test {
protected:
    // The file stays open and current for the whole test, so the resources `add` puts in are found
    // by the string calls without any save.
    void SetUp() override {
        ResetResourceManager();
        path = dir.file("strings.rsr");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        ref = OpenResFileAtPath(path, fsRdWrPerm);
        ASSERT_GT(ref, 0);
    }
    void TearDown() override { ResetResourceManager(); }

    // The handle is neither detached nor disposed of: it stays the resource that later lookups
    // return. `bytes` is a std::string because the data may contain zeros.
    void add(ResType type, int16_t id, const std::string& bytes) {
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        AddResource(h, type, id, nullptr);
        ASSERT_EQ(ResError(), noErr);
    }

    test_support::TempDir dir;
    std::string path;
    int16_t ref = 0;
};

TEST_F(platform_strings, GetIndStringReadsEntriesFromOne) {
    // The length is given because the text begins with a zero byte, which would end a C string at
    // once. The entries take 16 bytes; the 17th is the literal's own closing zero. In the second
    // list \11 is octal, a length of 9 with only 4 bytes left.
    add(four_cc("STR#"), 1, std::string("\0\3\5first\0\6second", 17));
    // Claims five entries but holds two, the second cut short.
    add(four_cc("STR#"), 2, std::string("\0\5\2ab\11xyz", 10));
    Str255 s;
    GetIndString(s, 1, 1);
    EXPECT_EQ(text(s), "first");
    GetIndString(s, 1, 2);
    EXPECT_EQ(text(s), "");
    GetIndString(s, 1, 3);
    EXPECT_EQ(text(s), "second");
    // `s` still holds "second" at the first of these, so a call that left its output alone would
    // fail. 4 is one past the last entry.
    for (int16_t bad : {0, -1, 4, 32767}) {
        GetIndString(s, 1, bad);
        EXPECT_EQ(s[0], 0) << bad;
    }
    GetIndString(s, 2, 1);
    EXPECT_EQ(text(s), "ab");
    GetIndString(s, 2, 2);  // runs past the resource
    EXPECT_EQ(s[0], 0);
    // Entry 5 is within the claimed count, but reaching it means stepping over the cut entry,
    // which already leads past the end.
    GetIndString(s, 2, 5);
    EXPECT_EQ(s[0], 0);
    GetIndString(s, 99, 1);  // no such list
    EXPECT_EQ(s[0], 0);
}

TEST_F(platform_strings, GetStringGivesTheStringResource) {
    add(four_cc("STR "), 5, std::string("\5hello"));
    StringHandle h = GetString(5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(text(*h), "hello");
    EXPECT_EQ(GetString(6), nullptr);
}

TEST_F(platform_strings, NumToStringAndStringToNum) {
    // INT32_MIN is included because its positive value does not fit in 32 bits.
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {-1, "-1"},
                 {-32768, "-32768"},
                 {123456789, "123456789"},
                 {INT32_MAX, "2147483647"},
                 {INT32_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        Str255 s;
        NumToString(c.value, s);
        EXPECT_EQ(text(s), c.text);
        // Starts from a value no case expects, so an output that was never written is noticed.
        int32_t v = 12345;
        StringToNum(s, &v);
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Reading stops at the first character that is not a digit, and no digits at all give 0. Too
    // large a number wraps: 4294967297 is 2^32 + 1 and gives 1.
    struct Parse {
        const char* text;
        int32_t value;
    } parses[] = {{"", 0}, {"+42", 42}, {"-", 0}, {"12a", 12}, {"007", 7}, {"4294967297", 1}};
    for (const Parse& p : parses) {
        Str255 s;
        c_to_pstring(p.text, s);
        int32_t v = 99;
        StringToNum(s, &v);
        EXPECT_EQ(v, p.value) << p.text;
    }
}

TEST_F(platform_strings, ParamTextSubstitution) {
    Str255 a, b, none;
    c_to_pstring("Cannot open \"^3\": ^1", a);
    c_to_pstring("Prefs", b);
    c_to_pstring("", none);
    // `a` becomes ^0 and `b` becomes ^3; ^1 and ^2 are empty.
    ParamText(a, none, none, b);
    Str255 out;
    c_to_pstring("^0 (^2^9^)", out);
    // Input and output are the same buffer, which the call has to allow. ^0 brings in its text,
    // and the ^3 and ^1 inside that are replaced in turn by "Prefs" and nothing. ^9 is no
    // parameter and the last ^ has no digit, so both stay.
    substitute_param_text(out, out);
    EXPECT_EQ(text(out), "Cannot open \"Prefs\":  (^9^)");
    // A null parameter keeps what was there.
    Str255 one;
    c_to_pstring("1", one);
    ParamText(nullptr, one, nullptr, nullptr);
    // GetParamText gives the stored text as it was set, with its own ^3 and ^1 not replaced.
    GetParamText(0, out);
    EXPECT_EQ(text(out), "Cannot open \"^3\": ^1");
    GetParamText(1, out);
    EXPECT_EQ(text(out), "1");
    // Parameters run from 0 to 3; a number past them gives an empty string.
    GetParamText(4, out);
    EXPECT_EQ(out[0], 0);
    // A parameter inside a parameter is replaced once, never again.
    Str255 loop;
    c_to_pstring("^0^0", loop);
    ParamText(loop, none, none, none);
    // ^0 becomes "^0^0", and each of those becomes "^0^0" once more, which makes four. Stopping
    // there keeps a parameter that names itself from growing without end. The 4 is the length of
    // the plain text passed in.
    EXPECT_EQ(substitute_param_text(reinterpret_cast<const unsigned char*>("<^0>"), 4),
              "<^0^0^0^0>");
}

TEST_F(platform_strings, LongTextsAreCutNotWrapped) {
    // A length byte holds at most 255; 300 kept in one byte would wrap to 44. The 'y' at index 254
    // is the 255th character, the last that fits, so it must end up in s[255].
    std::string long_text(300, 'x');
    long_text[254] = 'y';
    Str255 s;
    c_to_pstring(long_text.c_str(), s);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[255], 'y');
    std_to_pstring(long_text, s);
    EXPECT_EQ(s[0], 255);
    char small[4];
    // The size counts the closing zero, so 4 bytes hold three characters.
    pstring_to_c(s, small, sizeof small);
    EXPECT_STREQ(small, "xxx");
    c_to_pstring(nullptr, s);
    EXPECT_EQ(s[0], 0);
}

}  // namespace
