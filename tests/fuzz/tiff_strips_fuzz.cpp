// The TIFF strip decoders over arbitrary bytes: the first byte chooses the decoder and the
// row width, the rest are the strip.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/formats/tiff_strips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int32_t width = 1 + data[0] % 64 * 9;
    const uint8_t* strip = data + 1;
    int32_t budget = int32_t(size - 1);
    std::vector<uint8_t> row(size_t(width) * 3);
    switch (data[0] % 4) {
        case 3: {
            ccitt_bits bits;
            ccitt_begin(&bits, strip, budget);
            while (decode_ccitt_row(&bits, row.data(), int32_t(row.size()), width)) {}
            break;
        }
        case 0: decode_tiff_lzw_strip(strip, budget, row.data(), int32_t(row.size())); break;
        case 1:
            while (decode_packbits_row(&strip, &budget, row.data(), width) && budget > 0) {}
            break;
        default:
            while (budget > 0 && decode_thunderscan_row(&strip, &budget, row.data(), width)) {}
            break;
    }
    return 0;
}
