// The pcx reader's decoding over arbitrary bytes.
#include "document/formats/pcx_file.h"
#include "picture_fuzz.h"

namespace {

// The window's corners: x min, y min, x max, y max at 4, 6, 8 and 10, inclusive.
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    using picture_fuzz::le16;
    if (n < 12) return {};
    return {true, int32_t(int16_t(le16(d + 10))) - int16_t(le16(d + 6)) + 1,
            int32_t(int16_t(le16(d + 8))) - int16_t(le16(d + 4)) + 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_pcx, data, size, header);
}
