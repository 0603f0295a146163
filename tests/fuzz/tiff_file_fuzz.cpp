// The tiff reader's decoding over arbitrary bytes.
#include <vector>

#include "document/formats/tiff_file.h"
#include "picture_fuzz.h"

namespace {

// The image width and length (tags 256 and 257, a short or a long) of the first directory
// that holds a full-resolution image: subfile type 1 (tag 255, 1 when absent) and neither the
// reduced-resolution nor the mask bit of the new subfile type (tag 254).
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    if (n < 8 || !((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M'))) return {};
    const bool big = d[0] == 'M';
    auto u16 = [&](size_t at) { return big ? picture_fuzz::be16(d + at) : picture_fuzz::le16(d + at); };
    auto u32 = [&](size_t at) { return big ? picture_fuzz::be32(d + at) : picture_fuzz::le32(d + at); };
    if (u16(2) != 42) return {};
    std::vector<uint32_t> seen;
    for (uint32_t at = u32(4); at != 0 && seen.size() < 256; ) {
        for (uint32_t s : seen)
            if (s == at) return {};
        seen.push_back(at);
        if (size_t(at) + 2 > n) return {};
        const uint32_t entries = u16(at);
        if (size_t(at) + 2 + size_t(entries) * 12 + 4 > n) return {};
        uint32_t width = 0, length = 0, subfile = 1, new_subfile = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t e = size_t(at) + 2 + size_t(i) * 12;
            const uint16_t tag = u16(e), type = u16(e + 2);
            const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
            // A size of another type is no size this reads.
            if ((tag == 256 || tag == 257) && type != 3 && type != 4) return {};
            if (tag == 256) width = value;
            if (tag == 257) length = value;
            if (tag == 254) new_subfile = value;
            if (tag == 255) subfile = value;
        }
        if (subfile == 1 && (new_subfile & 5) == 0) return {true, int32_t(length), int32_t(width)};
        at = u32(size_t(at) + 2 + size_t(entries) * 12);
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_tiff, data, size, header);
}
