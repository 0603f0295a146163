/*
 * Lays out dialog, alert and string-list resources as byte vectors, which add_resource copies into
 * a new handle for AddResource. Templates name their item list only by id, so the list must be
 * added under that same id.
 */
#include "support/dialog_resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/windows/windows.h"

namespace test_support {
namespace {

// A rectangle as four 16-bit sides: top, left, bottom, right.
void put_box(be::Appender& a, const Rect& box) {
    a.i16(box.top);
    a.i16(box.left);
    a.i16(box.bottom);
    a.i16(box.right);
}

}  // namespace

std::vector<uint8_t> ditl(const std::vector<DialogItem>& items) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    // The count is stored less one: three items give 2, an empty list -1.
    a.i16(int16_t(items.size() - 1));
    for (const auto& it : items) {
        a.u32(0);
        put_box(a, it.box);
        a.u8(it.type);
        a.u8(uint8_t(it.data.size()));
        a.bytes(it.data.data(), it.data.size());
        // An item's fixed part is 14 bytes, so padding odd text keeps the next item at an even
        // offset: 3 bytes of text make 18.
        if (it.data.size() & 1) a.u8(0);
    }
    return out;
}

std::vector<uint8_t> dlog(Rect box, int16_t items_id) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    put_box(a, box);
    a.i16(dBoxProc);
    a.u8(1);  // visible
    a.u8(0);
    a.u8(0);  // no close box
    a.u8(0);
    a.u32(0);
    a.i16(items_id);
    a.u8(0);  // no title
    return out;
}

std::vector<uint8_t> alrt(Rect box, int16_t items_id) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    put_box(a, box);
    a.i16(items_id);
    a.u16(0x5555);
    return out;
}

Handle handle_of(const std::vector<uint8_t>& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> str_list(const std::vector<std::string>& entries) {
    std::vector<uint8_t> bytes{uint8_t(entries.size() >> 8), uint8_t(entries.size())};
    for (const std::string& e : entries) {
        // The length has one byte, so an entry must not exceed 255 bytes.
        bytes.push_back(uint8_t(e.size()));
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    return bytes;
}

void add_resource(ResType type, int16_t id, const std::vector<uint8_t>& bytes) {
    AddResource(handle_of(bytes), type, id, nullptr);
    // A failed ASSERT_EQ leaves only this function; the calling test runs on.
    ASSERT_EQ(ResError(), noErr);
}

}  // namespace test_support
