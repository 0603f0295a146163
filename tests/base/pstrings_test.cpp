/*
 * Checks length-prefixed and C string helpers together with the byte copy, compare, fill and swap
 * routines. Many of these work in place or on raw buffers, so several tests surround the target
 * with '#' or zero bytes and verify afterwards that only the intended range changed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byte_blocks.h"
#include "base/byte_swap.h"
#include "base/pstrings.h"

namespace {

std::string text_of(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

// Here s may hold at most 255 characters: the length byte would wrap, while memcpy would still
// copy all of them.
void set_pstr(unsigned char* p, const std::string& s) {
    p[0] = (unsigned char)s.size();
    std::memcpy(p + 1, s.data(), s.size());
}

TEST(base_pstrings, ConversionsInPlace) {
    char buf[16] = "Hello";
    unsigned char* p = c_to_pascal_str(buf);
    // The conversion reuses the buffer: the text moves up one byte, into the place of the
    // terminating zero, and the length takes the first byte. Converting back reverses this, so no
    // extra room is needed.
    EXPECT_EQ((void*)p, (void*)buf);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(std::memcmp(p + 1, "Hello", 5), 0);
    EXPECT_EQ(pascal_to_c_str(p), 5);
    EXPECT_STREQ(buf, "Hello");

    char empty[4] = {0, 'x', 'y', 'z'};
    c_to_pascal_str(empty);
    EXPECT_EQ(empty[0], 0);
    unsigned char zero[4] = {0, 'q', 'q', 'q'};
    EXPECT_EQ(pascal_to_c_str(zero), 0);
    EXPECT_EQ(zero[0], 0);
}

// A C string over 255 characters is cut at 255, never wrapped, and nothing past its own
// bytes is written.
TEST(base_pstrings, LongCStringIsCutAt255) {
    // If the length were merely narrowed to a byte, 256 would give 0 and 300 would give 44.
    for (size_t len : {255u, 256u, 300u, 511u}) {
        std::vector<char> buf(len + 1 + 8, '#');
        for (size_t i = 0; i < len; ++i) buf[i] = char('a' + i % 26);
        buf[len] = 0;
        c_to_pascal_str(buf.data());
        auto* p = reinterpret_cast<unsigned char*>(buf.data());
        EXPECT_EQ(p[0], 255) << len;
        for (size_t i = 0; i < 255; ++i) ASSERT_EQ(p[1 + i], 'a' + i % 26) << len;
        // Starts just after the original terminating zero, where the 8 guard bytes lie.
        for (size_t i = len + 1; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << len;
    }
}

TEST(base_pstrings, CopiesAndComparisons) {
    char dst[32];
    // The returned pointer stands on the terminating zero, so passing it as the next destination
    // appends.
    char* end = copy_c_string(dst, "abc");
    EXPECT_EQ(end, dst + 3);
    end = copy_c_string(end, "de");
    EXPECT_STREQ(dst, "abcde");
    EXPECT_EQ(*end, 0);

    unsigned char a[256], b[256];
    set_pstr(a, "Paper");
    pstr_copy(b, a);
    EXPECT_EQ(text_of(b), "Paper");
    EXPECT_TRUE(pstr_equal(a, b));
    set_pstr(b, "paper");
    EXPECT_FALSE(pstr_equal(a, b));  // case matters
    set_pstr(b, "Pape");
    EXPECT_FALSE(pstr_equal(a, b));

    // Room for a length byte and 32 characters, then 8 guard bytes; name[33] is the first that
    // must survive.
    unsigned char name[33 + 8];
    std::memset(name, '#', sizeof name);
    set_pstr(a, std::string(40, 'n'));
    pstr_copy32(name, a);
    EXPECT_EQ(name[0], 32);
    EXPECT_EQ(text_of(name), std::string(32, 'n'));
    EXPECT_EQ(name[33], '#');
    set_pstr(a, "short");
    pstr_copy32(name, a);
    EXPECT_EQ(text_of(name), "short");
}

TEST(base_pstrings, AppendStopsAt255) {
    unsigned char dst[256 + 8], src[256];
    std::memset(dst, '#', sizeof dst);
    set_pstr(dst, "Tile");
    set_pstr(src, "s: ok");
    pstr_append(dst, src);
    EXPECT_EQ(text_of(dst), "Tiles: ok");

    set_pstr(dst, std::string(250, 'a'));
    set_pstr(src, "0123456789");
    // Only 5 of the 10 characters fit after the 250, so "01234" is added and the length stops at
    // 255.
    pstr_append(dst, src);
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(text_of(dst), std::string(250, 'a') + "01234");
    for (size_t i = 256; i < sizeof dst; ++i) EXPECT_EQ(dst[i], '#');

    pstr_append(dst, src);  // already full
    EXPECT_EQ(dst[0], 255);
}

TEST(base_pstrings, LowercaseAscii) {
    // Includes the neighbours of both letter ranges (@, [, ` and {) and two bytes above 127, none
    // of which may change.
    unsigned char s[] = "AZaz09.,@[`{\xC0\xDE";
    lowercase_ascii(s, int16_t(sizeof s - 1));
    EXPECT_EQ(std::memcmp(s, "azaz09.,@[`{\xC0\xDE", sizeof s), 0);
    unsigned char t[] = "ABC";
    lowercase_ascii(t, 2);
    EXPECT_EQ(std::memcmp(t, "abC", 3), 0);
    lowercase_ascii(t, 0);
    lowercase_ascii(t, -5);
    EXPECT_EQ(std::memcmp(t, "abC", 3), 0);
}

TEST(base_pstrings, ByteBlocks) {
    unsigned char buf[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The source overlaps the destination's start: a plain ascending byte loop would reread what
    // it had written and repeat 1, 2 throughout.
    copy_bytes(buf + 2, buf, 6);  // overlapping, forwards
    const unsigned char fwd[] = {1, 2, 1, 2, 3, 4, 5, 6, 9, 10};
    EXPECT_EQ(std::memcmp(buf, fwd, 10), 0);
    copy_bytes_long(buf, buf + 2, 6);  // overlapping, backwards
    const unsigned char back[] = {1, 2, 3, 4, 5, 6, 5, 6, 9, 10};
    EXPECT_EQ(std::memcmp(buf, back, 10), 0);
    copy_bytes_long(buf, buf + 8, -3);  // nothing
    EXPECT_EQ(buf[0], 1);

    EXPECT_TRUE(bytes_equal("abc", "xyz", 0));
    EXPECT_TRUE(bytes_equal("abc", "xyz", -1));
    EXPECT_TRUE(bytes_equal("abcd", "abce", 3));
    EXPECT_FALSE(bytes_equal("abcd", "abce", 4));

    unsigned char fill[12];
    std::memset(fill, 0, sizeof fill);
    // Starts at an odd offset with a length that is no multiple of four, so both edges are
    // checked.
    fill_bytes(fill + 1, 7, 0xAB);  // four at a time, then three
    for (int i = 0; i < 12; ++i) EXPECT_EQ(fill[i], (i >= 1 && i < 8) ? 0xAB : 0) << i;
    fill_bytes_long(fill, 12, 0x5C);
    // A count of 0 must write nothing; otherwise a 0 would replace some 0x5C.
    fill_bytes_long(fill, 0, 0);
    for (unsigned char c : fill) EXPECT_EQ(c, 0x5C);
}

TEST(base_pstrings, ByteSwaps) {
    unsigned char b[4] = {1, 2, 3, 4};
    EXPECT_EQ(swap_bytes_32(b), (void*)b);
    EXPECT_EQ(std::memcmp(b, "\x04\x03\x02\x01", 4), 0);
    swap_bytes_32(b);
    EXPECT_EQ(std::memcmp(b, "\x01\x02\x03\x04", 4), 0);
    // Swaps the middle two bytes, at an odd offset within b.
    EXPECT_EQ(swap_bytes_16(b + 1), (void*)(b + 1));
    EXPECT_EQ(std::memcmp(b, "\x01\x03\x02\x04", 4), 0);
}

}  // namespace
