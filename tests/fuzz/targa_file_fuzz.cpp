// The targa reader's decoding over arbitrary bytes.
#include "document/formats/targa_file.h"
#include "picture_fuzz.h"

namespace {

// The header's image width and height, at offsets 12 and 14.
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    if (n < 18) return {};
    return {true, int16_t(picture_fuzz::le16(d + 14)), int16_t(picture_fuzz::le16(d + 12))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_targa, data, size, header);
}
