#include "base/resource_byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/types.h"
#include "platform/resources/resources.h"
#include "support/temp_dir.h"

namespace {

uint16_t index_of(const std::string& code) {
    uint32_t c = 0;
    for (char ch : code) c = (c << 8) | uint8_t(ch);
    for (uint16_t i = 0; resource_type_table[i]; ++i)
        if (resource_type_table[i] == c) return i;
    ADD_FAILURE() << "no type " << code;
    return 0xFFFF;
}

// A heap block of exactly `n` bytes, so that the sanitizer sees any access past the end.
struct Exact {
    explicit Exact(size_t n) : size(n), p(new uint8_t[n]) {}
    Exact(const std::vector<uint8_t>& v) : Exact(v.size()) {
        if (size) std::memcpy(p.get(), v.data(), size);
    }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(p.get(), p.get() + size); }
    size_t size;
    std::unique_ptr<uint8_t[]> p;
};

std::vector<uint8_t> convert(int16_t direction, uint16_t index, std::vector<uint8_t> in) {
    Exact block(in);
    EXPECT_EQ(swap_resource_bytes(direction, index, int32_t(block.size), block.p.get()), 1);
    return block.bytes();
}

// Bytes that differ from each of their neighbours, so every reversal shows.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 37 + 11);
    return v;
}

// A list of fields in a small notation: "16@2" one 16-bit value at 2, "32x13@2" thirteen
// 32-bit values from 2, "16*@16" 16-bit values from 16 to the end, and "96@68" a 12-byte
// field (three 32-bit values, converted only as a whole).
struct Field {
    size_t offset, width, count;
    bool to_end;
};

std::vector<Field> parse(const std::string& text) {
    std::vector<Field> fields;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        Field f{};
        size_t at = token.find('@');
        f.offset = std::stoul(token.substr(at + 1));
        std::string head = token.substr(0, at);
        f.width = std::stoul(head) / 8;
        f.count = 1;
        if (head.back() == '*')
            f.to_end = true;
        else if (size_t x = head.find('x'); x != std::string::npos)
            f.count = std::stoul(head.substr(x + 1));
        fields.push_back(f);
    }
    return fields;
}

// The bytes expected after reversing `fields` (relative to `base`, inside [base, end)).
void reverse_fields(std::vector<uint8_t>& v, size_t base, size_t end, const std::string& text) {
    for (const Field& f : parse(text)) {
        for (size_t i = 0;; ++i) {
            size_t at = base + f.offset + i * f.width;
            if (!f.to_end && i >= f.count) break;
            if (at + f.width > end) break;
            for (size_t w = 0; w < f.width; w += 4) {
                size_t word = f.width == 2 ? 2 : 4;
                std::reverse(v.begin() + long(at + w), v.begin() + long(at + w + word));
            }
        }
    }
}

struct Layout {
    const char* type;
    size_t full;         // the size a well-formed resource has (or a typical one)
    const char* fields;  // fixed fields
    size_t rec_offset = 0, rec_size = 0;  // records of the size to the end, each with
    const char* rec_fields = "";          // these fields
};

std::vector<uint8_t> expected(const Layout& l, std::vector<uint8_t> v) {
    reverse_fields(v, 0, v.size(), l.fields);
    if (l.rec_size)
        for (size_t at = l.rec_offset; at + l.rec_size <= v.size(); at += l.rec_size)
            reverse_fields(v, at, at + l.rec_size, l.rec_fields);
    return v;
}

// Every type whose conversion does not depend on counts in the data, at its full size.
const Layout layouts[] = {
    {"nrct", 10, "16*@0"},
    {"SLDS", 4, "16@0 16@2"},
    {"QVKT", 12, "32*@0"},
    {"QVVG", 452,
     "16@0 32x13@2 16@54 16@56 32@58 16x6@62 32x10@74 16x3@114 32x4@120 16@136 32x3@138 "
     "16x6@150 32@162 32@166 16x6@170 32@182 16@188 32@190 16x4@194 32@202 16@206 16@208 "
     "32x3@210 16@222 16@224 32x56@226 16@450"},
    {"QVPG", 22, "16@0 16@2 16@4 16@6 16@8 32@10 32@14 32@18"},
    {"PLOC", 16, "16*@0"},
    {"PTRP", 428, "16@2"},
    {"NEWP", 22, "32@0 32@4 16@8 16@10 32@12 16@16 32@18"},
    {"CPHR", 8, "32@0"},
    {"PGIN", 30, ""},
    {"DTAB", 992, "16*@0"},  // below 1000 bytes at every size tried
    {"ARPL", 48, "", 0, 16, "32@0 32@4 32@8 32@12"},
    {"PBDF", 30, ""},
    {"RECS", 64, ""},
    {"RECC", 64, ""},
    {"SCRE", 30, ""},
    {"FHUF", 9, "16*@0"},
    {"FENC", 32, "", 0, 16, "16@2 16@4 16@6 32@8 32@12"},
    {"BSDP", 100, "16@0 16@2 16@4 16@6 32@8 32@12 32x9@16", 52, 24, "32x6@0"},
    {"PST2", 14, "16@0 32*@2"},
    {"LITP", 10, "16x5@0"},
    {"LITE", 220, "16@0 16@2 32@4 32@8 32@12 32@16 32x10@20", 60, 80, "32x20@0"},
    {"BLKS", 64, ""},
    {"BLKC", 64, ""},
    {"BIWP", 10, "16x5@0"},
    {"QVEP", 4400,
     "16@0 16@2 96x8@4 16x10@100 "
     "16@478 96@480 96@492 96@504 96x11@520 16@652 96@654 96@666 96@678 96x11@694 "
     "16@826 96@828 96@840 96@852 96x11@868 16@1000 96@1002 96@1014 96@1026 96x11@1042 "
     "16@1174 96@1176 96@1188 96@1200 96x21@1216 16@1468 96@1470 96@1482 96@1494 96x21@1510 "
     "16@1762 96@1764 96@1776 96@1788 96x21@1804 16@2056 96@2058 96@2070 96@2082 96x21@2098 "
     "16x1025@2350"},
    {"SVSF", 1796, ""},
    {"ANNO", 80, "", 0, 40, "16x4@0"},
    {"FLOT", 22, "16@0 16@2 16@6 32@8 16@12 16@14 16*@16"},
    {"FLO2", 22, "16@0 16@2 16@6 32@8 16@12 16@14 16*@16"},
    {"IPAR", 340,
     "32@0 32@4 16@12 16@16 16@18 32@20 32@24 16@28 16@30 32@288 32@292 32x11@296"},
    {"ITEM", 16, "32*@0"},
    {"PCOL", 4, "32@0"},
    {"EMAP", 30, ""},
    {"PPIC", 20, "16x10@0"},
    {"T3BS", 18, "16x4@0"},
    {"T3P8", 18, "16x4@0"},
    {"QVRA", 23, "16x4@0 32*@8"},
    {"T3BP", 30, "32@2 32@6 16@10 16@12 32*@14"},  // byte 1 of the pattern is not zero
    {"NOTE", 256, ""},
    {"T3PA", 30, ""},
    {"SCDA", 25, "16x8@0 32*@16"},
    {"WEAV", 6420, "16x6@0 16@4108 16@4110 32@5136 32x256@5396"},
    {"T3IN", 20, "16x6@0 32@12 32@16"},
    {"UNPR", 1, ""},
    {"RULR", 12, "16@2 32@4 32@8"},
    {"GUID", 30, "", 0, 10, "32@1 32@5"},
    {"NETP", 4, "16@2"},
    {"SHPF", 56, "32x11@0 16@44 16@46 16@48 16@50 32@52"},
    {"T4RE", 30, ""},
};

// At the full size, past it, and cut short: only the fields and records that lie wholly
// inside the data are converted, in both directions alike.
TEST(base_resource_byte_order, FixedLayoutsConvertWhatLiesInside) {
    for (const Layout& l : layouts) {
        uint16_t index = index_of(l.type);
        // 486 and 1006 cut through single 12-byte fields of 'QVEP'.
        std::vector<size_t> sizes = {l.full, l.full + 7, l.full - 1, l.full / 2 + 1,
                                     1006, 486, 13, 5, 3, 1};
        for (size_t n : sizes) {
            if (n > l.full + 7) continue;
            std::vector<uint8_t> in = pattern(n);
            for (int16_t direction : {0, 1})
                EXPECT_EQ(convert(direction, index, in), expected(l, in))
                    << l.type << " size " << n << " direction " << direction;
        }
    }
}

TEST(base_resource_byte_order, LoadingGivesTheProcessorsValues) {
    std::vector<uint8_t> guid(30, 0xEE);
    be::put32(&guid[1], 0x11223344);
    be::put32(&guid[25], 0xA0B0C0D0);
    guid = convert(1, index_of("GUID"), guid);
    uint32_t v;
    std::memcpy(&v, &guid[1], 4);
    EXPECT_EQ(v, 0x11223344u);
    std::memcpy(&v, &guid[25], 4);
    EXPECT_EQ(v, 0xA0B0C0D0u);
    EXPECT_EQ(guid[0], 0xEE);
    EXPECT_EQ(guid[20], 0xEE);

    // 'FLOT' leaves bytes 4-5; at exactly 16 bytes there are no trailing values.
    for (size_t n : {16, 17}) {
        std::vector<uint8_t> flot = pattern(n);
        std::vector<uint8_t> out = convert(1, index_of("FLOT"), flot);
        EXPECT_EQ(out[4], flot[4]);
        EXPECT_EQ(out[5], flot[5]);
        EXPECT_EQ(out[6], flot[7]);
        EXPECT_TRUE(std::equal(out.begin() + 16, out.end(), flot.begin() + 16));
    }
}

TEST(base_resource_byte_order, DensityTablesBelowAThousandBytesOnly) {
    std::vector<uint8_t> small = pattern(999);
    std::vector<uint8_t> out = convert(1, index_of("DTAB"), small);
    EXPECT_EQ(out[0], small[1]);
    EXPECT_EQ(out[997], small[996]);
    EXPECT_EQ(out[998], small[998]);  // the odd byte at the end

    std::vector<uint8_t> large = pattern(1000);
    EXPECT_EQ(convert(1, index_of("DTAB"), large), large);
    EXPECT_EQ(convert(0, index_of("DTAB"), large), large);
}

TEST(base_resource_byte_order, TheFlagByteGatesTheTailOfT3BP) {
    std::vector<uint8_t> in = pattern(30);
    in[1] = 0;
    Layout no_tail{"T3BP", 30, "32@2 32@6 16@10 16@12"};
    EXPECT_EQ(convert(1, index_of("T3BP"), in), expected(no_tail, in));
}

// A rectangle header in the file's order (direction 1) or the processor's (direction 0).
void put_rect(std::vector<uint8_t>& v, int16_t direction, int16_t top, int16_t left,
              int16_t bottom, int16_t right) {
    int16_t r[4] = {top, left, bottom, right};
    for (int i = 0; i < 4; ++i) {
        if (direction)
            be::put16(&v[2 * i], uint16_t(r[i]));
        else
            std::memcpy(&v[2 * i], &r[i], 2);
    }
}

TEST(base_resource_byte_order, PixelBlocksTakeTheirWidthFromTheRectangle) {
    const char* types[] = {"T3BB", "T3PC", "X3IN", "QVBI", "QVPI", "QVRI", "QVWI"};
    std::vector<uint16_t> indexes = {45, 53};  // 'SESP' twice
    for (const char* t : types) indexes.push_back(index_of(t));
    struct Case {
        size_t after_header;
        const char* pixels;
    } cases[] = {
        {400, "32*@8"}, {401, "32*@8"}, {200, "16*@8"}, {399, "16*@8"}, {199, ""}, {0, ""},
    };
    for (uint16_t index : indexes) {
        for (const Case& c : cases) {
            for (int16_t direction : {0, 1}) {
                std::vector<uint8_t> in = pattern(8 + c.after_header);
                put_rect(in, direction, 5, -3, 15, 7);  // 10 by 10
                Layout l{"", 0, "16x4@0"};
                std::vector<uint8_t> want = expected(l, in);
                reverse_fields(want, 0, want.size(), c.pixels);
                EXPECT_EQ(convert(direction, index, in), want)
                    << index << " with " << c.after_header << " bytes, direction " << direction;
            }
        }
        // An area far past the data leaves the pixels, and its product does not overflow.
        std::vector<uint8_t> in = pattern(40);
        put_rect(in, 1, -32768, -32768, 32767, 32767);
        std::vector<uint8_t> out = convert(1, index, in);
        EXPECT_TRUE(std::equal(out.begin() + 8, out.end(), in.begin() + 8));
        // A block shorter than its header converts the values that fit.
        in = pattern(5);
        EXPECT_EQ(convert(1, index, in), expected(Layout{"", 0, "16@0 16@2"}, in));
    }
}

TEST(base_resource_byte_order, CubeOfSizeThreeConvertsTwentySevenEntries) {
    const char* fixed =
        "16@0 16@2 96@68 96@80 96@92 96@104 96@116 96@128 96x60@204 16x4@924 96@932";
    for (int16_t direction : {0, 1}) {
        std::vector<uint8_t> in = pattern(1436 + 27 * 8 + 10);
        int16_t k = 3;
        if (direction)
            be::put16(&in[2], uint16_t(k));
        else
            std::memcpy(&in[2], &k, 2);
        std::vector<uint8_t> want = expected(Layout{"", 0, fixed}, in);
        reverse_fields(want, 0, want.size(), "16x108@1436");  // 27 entries of four values
        EXPECT_EQ(convert(direction, index_of("QVMX"), in), want) << "direction " << direction;
    }
    // A cube far larger than the data: the entries that fit, and the partial one is left.
    std::vector<uint8_t> in = pattern(1436 + 5 * 8 + 3);
    be::put16(&in[2], 1000);
    std::vector<uint8_t> want = expected(Layout{"", 0, fixed}, in);
    reverse_fields(want, 0, want.size(), "16x20@1436");
    EXPECT_EQ(convert(1, index_of("QVMX"), in), want);
}

TEST(base_resource_byte_order, CountedRecordsStopAtTheEnd) {
    struct Case {
        const char* type;
        size_t size;
        uint16_t count;  // as stored
        const char* fields;
    } cases[] = {
        // well formed: the count matches the records
        {"ENCV", 44, 2, "16@0 16@2 32@12 16@16 16@18 32@32 16@36 16@38"},
        {"QVCM", 94, 2, "16@0 32@2 32@6 16@12 16@14 32@48 32@52 16@58 16@60"},
        // counts pointing far past the end: whole records only
        {"ENCV", 51, 0x7FFF, "16@0 16@2 32@12 16@16 16@18 32@32 16@36 16@38"},
        {"QVCM", 139, 30000, "16@0 32@2 32@6 16@12 16@14 32@48 32@52 16@58 16@60"},
        {"ENCV", 51, 1, "16@0 16@2 32@12 16@16 16@18"},
        // a negative count converts no record
        {"ENCV", 51, 0x8000, "16@0 16@2"},
        {"QVCM", 139, 0xFFFF, "16@0"},
        {"ENCV", 3, 0x7FFF, "16@0"},
        {"QVCM", 1, 0, ""},
    };
    for (const Case& c : cases) {
        uint16_t index = index_of(c.type);
        for (int16_t direction : {0, 1}) {
            std::vector<uint8_t> in = pattern(c.size);
            if (c.size >= 2) {
                if (direction)
                    be::put16(&in[0], c.count);
                else
                    std::memcpy(&in[0], &c.count, 2);
            }
            std::vector<uint8_t> want = in;
            reverse_fields(want, 0, want.size(), c.fields);
            EXPECT_EQ(convert(direction, index, in), want)
                << c.type << " size " << c.size << " count " << c.count;
        }
    }
}

TEST(base_resource_byte_order, NothingOutsideTheTableOrTheData) {
    std::vector<uint8_t> in = pattern(64);
    for (uint16_t index : {uint16_t(62), uint16_t(63), uint16_t(0xFFFF)})
        EXPECT_EQ(convert(1, index, in), in);
    Exact block(in);
    EXPECT_EQ(swap_resource_bytes(1, index_of("QVKT"), -4, block.p.get()), 1);
    EXPECT_EQ(block.bytes(), in);
    EXPECT_EQ(swap_resource_bytes(1, index_of("QVKT"), 64, nullptr), 1);
    EXPECT_EQ(resource_flip_hook(1, index_of("QVKT"), 0, block.p.get()), 1);
    EXPECT_EQ(block.bytes(), in);
}

TEST(base_resource_byte_order, TableHoldsTheSixtyTwoTypesInOrder) {
    EXPECT_EQ(resource_type_table[0], four_cc("nrct"));
    EXPECT_EQ(resource_type_table[6], four_cc("PTRP"));
    EXPECT_EQ(resource_type_table[10], four_cc("DTAB"));
    EXPECT_EQ(resource_type_table[27], four_cc("QVMX"));
    EXPECT_EQ(resource_type_table[45], four_cc("SESP"));
    EXPECT_EQ(resource_type_table[53], four_cc("SESP"));
    EXPECT_EQ(resource_type_table[54], four_cc("QVCM"));
    EXPECT_EQ(resource_type_table[61], four_cc("T4RE"));
    EXPECT_EQ(resource_type_table[62], 0u);
    for (int i = 0; i < 62; ++i) EXPECT_NE(resource_type_table[i], 0u) << i;
}

// Every type, random bytes of many sizes (tiny, odd, each type's own, with huge counts and
// small pixel areas planted): one direction then the other restores the bytes exactly.
TEST(base_resource_byte_order, EveryTypeRoundTrips) {
    std::mt19937 rng(20261227);
    const size_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 16, 17, 45, 47, 99, 341, 428, 452,
                            999, 1000, 1437, 1659, 4400, 5139, 6420, 7001};
    const std::vector<uint8_t> plants[] = {
        {},
        {0x7F, 0x7F, 0x7F, 0x7F},                          // counts and cube size 32639
        {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},  // a 1 by 1 pixel block
    };
    for (uint16_t index = 0; index < 62; ++index) {
        for (size_t n : sizes) {
            for (const auto& plant : plants) {
                std::vector<uint8_t> in(n);
                for (auto& b : in) b = uint8_t(rng());
                std::copy_n(plant.begin(), std::min(plant.size(), n), in.begin());
                for (int16_t first : {0, 1}) {
                    std::vector<uint8_t> back = convert(int16_t(1 - first), index,
                                                        convert(first, index, in));
                    ASSERT_EQ(back, in) << "type " << index << " size " << n << " first "
                                        << first;
                }
            }
        }
    }
}

// The preferences record through a resource file: only its 16-bit field at 2 is big-endian on
// file, the rest keeps the processor's order, and reading it back gives the same bytes.
TEST(base_resource_byte_order, PreferencesRecordRoundTripsThroughAFile) {
    test_support::TempDir dir;
    const std::string path = dir.file("Prefs");
    install_resource_byte_order_hook();

    std::vector<uint8_t> record = pattern(428);
    record[0] = 4;
    record[1] = 1;
    int16_t brush_cursor = 0x0102;
    std::memcpy(&record[2], &brush_cursor, 2);
    int32_t floater_margin = 0x100000;
    std::memcpy(&record[420], &floater_margin, 4);

    ASSERT_EQ(CreateResFileAtPath(path), noErr);
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    Handle h = NewHandle(428);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, record.data(), 428);
    AddResource(h, four_cc("PTRP"), 2, nullptr);
    ASSERT_EQ(ResError(), noErr);
    WriteResource(h);
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);

    // The file: a 16-byte header whose first word is the offset of the data area, where the
    // one resource stands as its length and then its bytes.
    std::vector<uint8_t> file;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint8_t buf[4096];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
            file.insert(file.end(), buf, buf + got);
        std::fclose(f);
    }
    ASSERT_GE(file.size(), 16u);
    size_t data = be::get32(&file[0]);
    ASSERT_LE(data + 4 + 428, file.size());
    EXPECT_EQ(be::get32(&file[data]), 428u);
    const uint8_t* stored = &file[data + 4];
    EXPECT_EQ(stored[2], 0x01);
    EXPECT_EQ(stored[3], 0x02);
    EXPECT_EQ(stored[420], 0x00);  // little-endian as it lies in memory
    EXPECT_EQ(stored[422], 0x10);
    EXPECT_TRUE(std::equal(stored + 4, stored + 428, record.begin() + 4));

    ref = OpenResFileAtPath(path, fsRdPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    Handle back = Get1Resource(four_cc("PTRP"), 2);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GetHandleSize(back), 428);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), reinterpret_cast<uint8_t*>(*back)));
    CloseResFile(ref);
    ResetResourceManager();
}

}  // namespace
