// Binary records: the extended float, typed writes and reads, strings, header checks.
#include <gtest/gtest.h>

#include "support/script_text.h"

#include <cstring>

#include "harness.h"
#include "platform/core/bytes.h"
#include "script/records.h"
#include "script/session.h"
#include "ui/alerts.h"

using script_test::bytes;
using script_test::header;

namespace {

bytes ext(double v) {
    uint8_t out[12];
    double_to_extended(v, out);
    return bytes(out, out + 12);
}

// Writes through a memory session and returns what it holds.
template <typename F>
bytes written(F write) {
    // The session is finished before its bytes are taken, and they are taken before it is
    // disposed, so the result outlives it.
    script_session* s = new_script_session(session_kind_memory, 1);
    write(s);
    session_finish(s);
    bytes out = test_support::session_bytes(s);
    dispose_script_session(s);
    return out;
}

// Owns a session opened over the given bytes. The destructor closes and disposes it even when an
// ASSERT leaves the test early. It must not be copied, as both copies would dispose the same
// session.
struct reader {
    explicit reader(const bytes& b) : s(open_memory_session(b.data(), uint32_t(b.size()))) {}
    ~reader() {
        session_close(s);
        dispose_script_session(s);
    }
    script_session* s;
};

}  // namespace

TEST(script_records, extended_float_bytes_and_back) {
    // The sign and exponent word is stored twice, then the 64-bit significand with its leading 1
    // written out. For 1.0 the exponent is 16383, or 3FFF; for -2.0 it is 16384, or 4000, and the
    // sign bit makes it C000.
    EXPECT_EQ(ext(1.0), (bytes{0x3F, 0xFF, 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ext(-2.0), (bytes{0xC0, 0x00, 0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ext(0.0), bytes(12, 0));
    // 0.75 = 1.1b x 2^-1: exponent 16382, significand C0 00 ...
    EXPECT_EQ(ext(0.75), (bytes{0x3F, 0xFE, 0x3F, 0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0}));
    // The comparison can be exact because the 64-bit significand and 15-bit exponent hold any of
    // these doubles without rounding.
    for (double v : {1.0, -2.0, 0.0, 0.75, 3.141592653589793, -1e300, 1e-300, 65536.5}) {
        bytes b = ext(v);
        EXPECT_EQ(extended_to_double(b.data()), v) << v;
    }
}

TEST(script_records, typed_writes_are_big_endian_and_leave_the_data) {
    int16_t shorts[3] = {1, -2, 0x1234};
    uint32_t longs[2] = {0x01020304, 0xFFFFFFFE};
    double d = 1.0;
    bytes b = written([&](script_session* s) {
        session_put_bytes(s, shorts, sizeof shorts, bo_short);
        session_put_bytes(s, longs, sizeof longs, bo_fixed);
        // The size counts bytes in memory. The 8-byte double becomes 12 bytes in the script, so
        // the whole is 6 + 8 + 12 = 26 bytes.
        session_put_bytes(s, &d, 8, bo_double);
    });
    EXPECT_EQ(b, (bytes{0, 1, 0xFF, 0xFE, 0x12, 0x34, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xFF, 0x3F, 0xFF,
                        0x80, 0, 0, 0, 0, 0, 0, 0}));
    // The caller's arrays must keep their values: the change to big-endian order may not be made
    // in place.
    EXPECT_EQ(shorts[1], -2);
    EXPECT_EQ(longs[0], 0x01020304u);

    reader r(b);
    int16_t s2[3];
    uint32_t l2[2];
    double d2 = 0;
    ASSERT_EQ(session_get_bytes(r.s, s2, sizeof s2, bo_short), 0);
    // Written as bo_fixed and read as bo_long: both are 32-bit big-endian values, so the bytes
    // agree.
    ASSERT_EQ(session_get_bytes(r.s, l2, sizeof l2, bo_long), 0);
    ASSERT_EQ(session_get_bytes(r.s, &d2, 8, bo_double), 0);
    EXPECT_EQ(std::memcmp(s2, shorts, sizeof s2), 0);
    EXPECT_EQ(l2[1], 0xFFFFFFFEu);
    EXPECT_EQ(d2, 1.0);
    // All 26 bytes have been read, so a further read reports the end of the script.
    EXPECT_EQ(session_get_bytes(r.s, s2, 2, bo_short), read_end_of_script);
}

TEST(script_records, double_block_is_400_bytes) {
    double_block blk{};
    blk.words[0] = 0xAAAAAAAA;
    blk.words[1] = 0xBBBBBBBB;
    for (int i = 0; i < 33; ++i) blk.values[i] = i * 0.5;
    // The size is passed as 0 because the block's layout is fixed: one 4-byte word and 33 values
    // of 12 bytes, 4 + 396 = 400.
    bytes b = written([&](script_session* s) { session_put_bytes(s, &blk, 0, bo_double_block); });
    ASSERT_EQ(b.size(), 400u);
    // The word is written as 0, whatever words[0] held.
    EXPECT_EQ(be::get32(b.data()), 0u);
    // Value 2 is 2 x 0.5 = 1.0, and its 12 bytes begin at 4 + 24 = 28.
    EXPECT_EQ(bytes(b.begin() + 4 + 12 * 2, b.begin() + 4 + 12 * 3), ext(1.0));
    reader r(b);
    double_block back{};
    back.words[0] = 7;
    back.words[1] = 9;
    ASSERT_EQ(session_get_bytes(r.s, &back, 0, bo_double_block), 0);
    EXPECT_EQ(back.words[0], 0u);
    // The script stores one word, so reading sets words[0] to 0 and leaves words[1] as the caller
    // had it.
    EXPECT_EQ(back.words[1], 9u);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(back.values[i], i * 0.5);
}

TEST(script_records, strings_take_padded_sizes) {
    struct {
        const char* text;
        size_t size;
    } cases[] = {{"abc", 4}, {"abcd", 6}, {"", 2}};
    // The size is the count byte plus the text, rounded up to even: "abc" takes 4, "abcd" 5
    // rounded to 6, and the empty string 1 rounded to 2.
    for (auto& c : cases) {
        unsigned char s[256];
        s[0] = uint8_t(std::strlen(c.text));
        std::memcpy(s + 1, c.text, s[0]);
        bytes b = written([&](script_session* ss) { emit_command_pstring(ss, 13, s); });
        ASSERT_EQ(b.size(), 8 + c.size) << c.text;
        EXPECT_EQ(be::get32(b.data() + 4), 8 + c.size);
        EXPECT_EQ(b[8], s[0]);
        if (c.size > 1u + s[0]) {
            EXPECT_EQ(b.back(), 0);
        }
        reader r(b);
        script_record_header h;
        ASSERT_EQ(session_get_header(r.s, &h), 0);
        unsigned char back[256];
        ASSERT_EQ(session_get_pstring(r.s, back), 0);
        EXPECT_EQ(std::memcmp(back, s, s[0] + 1u), 0);
        // Reading the string also moves past its pad byte, so nothing remains in the record.
        EXPECT_EQ(session_get_bytes(r.s, nullptr, 1, bo_raw), read_end_of_script);
    }
}

TEST(script_records, setting_and_command_records) {
    bytes b = written([](script_session* s) {
        // A setting's number goes into the header's second field, while the id tells its width: 5
        // for a long and 6 for a short. The lengths are therefore 12 and 10.
        emit_setting_long(s, 25, 0x00010000);
        emit_setting_short(s, 3, 7);
        // A command without a body is just its header, so the length is 8.
        emit_command_sub(s, 93, 1);
    });
    bytes want = header(5, 25, 12);
    script_test::append(want, {0, 1, 0, 0});
    script_test::append(want, header(6, 3, 10));
    script_test::append(want, {0, 7});
    script_test::append(want, header(93, 1, 8));
    EXPECT_EQ(b, want);
}

TEST(script_records, damaged_headers_are_refused) {
    struct {
        bytes data;
        const char* message;
    } cases[] = {
        {header(257, 0, 8), "session_get_bytes: bad token type"},
        {header(2, 0, 9), "session_get_bytes: bad token length"},
        {header(2, 0, 0x01000008), "session_get_bytes: bad token length"},
        {header(2, 0, 0), "session_get_bytes: bad token length"},
        {header(2, 0, 4), "session_get_bytes: bad token length"},
        {header(2, 0, 6), "session_get_bytes: bad token length"},
        {header(2, 0, 16), "session_get_bytes: bad token length"},  // past the end
    };
    for (auto& c : cases) {
        // The log is emptied for each case, so that exactly one alert can be expected below.
        alerts_reset();
        reader r(c.data);
        script_record_header h;
        EXPECT_EQ(session_get_header(r.s, &h), read_bad_header);
        ASSERT_EQ(alert_log().size(), 1u);
        EXPECT_EQ(alert_log()[0].text, c.message);
    }
}

TEST(script_records, field_reads_stay_inside_their_record) {
    // A record of 8 bytes followed by another: a handler reading 4 bytes of the first gets an
    // error instead of the second record's header.
    bytes b = header(105, 0, 8);
    script_test::append(b, header(132, 0, 8));
    reader r(b);
    script_record_header h;
    ASSERT_EQ(session_get_header(r.s, &h), 0);
    uint32_t v;
    // The four bytes that follow are 00 84 00 00, the next record's id and second field. Without
    // the limit the read would succeed and give 0x00840000.
    EXPECT_NE(session_get_bytes(r.s, &v, 4, bo_long), 0);
    // The failed read has not eaten into the second record, so its header is still found whole.
    ASSERT_EQ(session_get_header(r.s, &h), 0);
    EXPECT_EQ(h.id, 132);
}

TEST(script_records, compact_headers_widen) {
    // Compact form: u8 id, u8 sub, i16 length counting a 4-byte header.
    bytes b = {7, 1, 0, 8, 0, 0x11, 0x22, 0x33};
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    // The flag must be set before the first header is read, since it decides how the header's
    // bytes are laid out.
    s->flags |= session_compact;
    script_record_header h;
    ASSERT_EQ(session_get_header(s, &h), 0);
    EXPECT_EQ(h.id, 7);
    EXPECT_EQ(h.sub, 1);
    // The compact length 8 counts a 4-byte header and 4 bytes of body. Widened to the 8-byte
    // header it becomes 8 + 4 = 12.
    EXPECT_EQ(h.length, 12u);
    uint32_t v;
    ASSERT_EQ(session_get_bytes(s, &v, 4, bo_long), 0);
    // The body 00 11 22 33 is read as usual: just the header differs in the compact form.
    EXPECT_EQ(v, 0x112233u);
    session_close(s);
    dispose_script_session(s);
}
