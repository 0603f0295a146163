// TWAIN capability containers: the block sizes and field places of both kinds, and the
// refusals of an unknown item type or an enumeration too large to have.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/memory.h"
#include "script/twain_containers.h"

namespace {

// Copies the value out with memcpy and not through a cast pointer, because fields here needn't be
// aligned: the 32-bit value of a one-value container starts at byte 2. The offset isn't checked
// against the block's size.
template <typename T>
T at(Handle h, size_t offset) {
    T v;
    std::memcpy(&v, *h + offset, sizeof v);
    return v;
}

}  // namespace

TEST(script_twain, an_enumeration_holds_the_header_words_then_the_items_by_type) {
    const uint16_t shorts[3] = {0x1111, 0x2222, 0x3333};
    twain_capability cap{0x1101, 0, nullptr};
    ASSERT_TRUE(make_enumeration_container(&cap, {4, 3, 1, 2}, shorts));
    ASSERT_NE(cap.container, nullptr);
    EXPECT_EQ(cap.container_type, 4);
    EXPECT_EQ(GetHandleSize(cap.container), 25);  // 19 + 3 x 2
    EXPECT_EQ(at<uint32_t>(cap.container, 0), 4u);
    EXPECT_EQ(at<uint32_t>(cap.container, 4), 3u);
    EXPECT_EQ(at<uint32_t>(cap.container, 8), 1u);
    EXPECT_EQ(at<uint32_t>(cap.container, 12), 2u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(at<uint16_t>(cap.container, 16 + 2 * size_t(i)), shorts[i]);
    DisposeHandle(cap.container);

    // Item sizes by type: one frame is 16 bytes.
    const struct { uint32_t type; Size size; } sizes[] = {{0, 20}, {3, 20}, {12, 20}, {1, 21}, {6, 21},
                                                          {2, 23}, {7, 23}, {8, 35}};
    // Sixteen different non-zero bytes, enough for the longest item in the table (type 8). Items
    // start at byte 16 and the fixed part takes 19, so the item's length is the size less 19: for
    // type 2, 23 - 19 = 4 bytes are compared.
    uint8_t items[16];
    for (int i = 0; i < 16; ++i) items[i] = uint8_t(i + 1);
    for (const auto& c : sizes) {
        twain_capability one{};
        ASSERT_TRUE(make_enumeration_container(&one, {c.type, 1, 0, 0}, items)) << c.type;
        EXPECT_EQ(GetHandleSize(one.container), c.size) << c.type;
        EXPECT_EQ(std::memcmp(*one.container + 16, items, size_t(c.size - 19)), 0) << c.type;
        DisposeHandle(one.container);
    }
}

TEST(script_twain, an_unknown_item_type_or_a_size_past_32_bits_gives_no_container) {
    uint8_t items[16] = {};
    twain_capability cap{};
    EXPECT_FALSE(make_enumeration_container(&cap, {13, 1, 0, 0}, items));
    EXPECT_EQ(cap.container, nullptr);
    // Type 8 takes 16 bytes an item, and 0x10000000 x 16 is exactly 2^32, which is 0 in 32 bits.
    // The size must be refused before it wraps, or a tiny block would be made for a huge count.
    EXPECT_FALSE(make_enumeration_container(&cap, {8, 0x10000000u, 0, 0}, items));
    EXPECT_EQ(cap.container, nullptr);
}

TEST(script_twain, a_one_value_container_is_eight_bytes_type_then_value) {
    twain_capability cap{};
    ASSERT_TRUE(make_one_value_container(&cap, 7, 0xA1B2C3D4u));
    EXPECT_EQ(cap.container_type, 5);
    ASSERT_EQ(GetHandleSize(cap.container), 8);
    EXPECT_EQ(at<uint16_t>(cap.container, 0), 7);
    // The value follows the two-byte type without padding, so it fills bytes 2 to 5 of the eight.
    EXPECT_EQ(at<uint32_t>(cap.container, 2), 0xA1B2C3D4u);
    DisposeHandle(cap.container);
}
