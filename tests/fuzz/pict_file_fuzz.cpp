// The pict reader's decoding over arbitrary bytes.
#include <algorithm>
#include <cstring>

#include "document/formats/pict_file.h"
#include "picture_fuzz.h"

namespace {

// Past the 512-byte file header: the picture frame, or the source rectangle of an extended
// version 2 header (version opcode 0x0011 0x02FF, header opcode 0x0C00, version -2).
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    using picture_fuzz::be16;
    if (n < 512 + 10) return {};
    // A file that ends inside the header reads as zeros there.
    uint8_t h[40] = {};
    std::memcpy(h, d + 512, std::min<size_t>(n - 512, sizeof h));
    auto i16 = [&](size_t at) { return int32_t(int16_t(be16(h + at))); };
    size_t frame = 2;
    if (be16(h + 10) == 0x0011 && be16(h + 12) == 0x02FF && be16(h + 14) == 0x0C00 && be16(h + 16) == 0xFFFE)
        frame = 28;  // the extended version 2 header's source rectangle
    return {true, i16(frame + 4) - i16(frame), i16(frame + 6) - i16(frame + 2)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_pict, data, size, header);
}
