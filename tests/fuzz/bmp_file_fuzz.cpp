// The bmp reader's decoding over arbitrary bytes.
#include "document/formats/bmp_file.h"
#include "picture_fuzz.h"

namespace {

// The info header's height and width, signed 32-bit, little-endian, at 22 and 18.
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    if (n < 26 || d[0] != 'B' || d[1] != 'M') return {};
    return {true, int32_t(picture_fuzz::le32(d + 22)), int32_t(picture_fuzz::le32(d + 18))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_bmp, data, size, header);
}
