// The jpeg reader's decoding over arbitrary bytes.
#include "document/formats/jpeg_file.h"
#include "picture_fuzz.h"

namespace {

// The first frame header's lines and samples per line, past the markers before it.
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    using picture_fuzz::be16;
    size_t at = 2;
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return {};
    for (;;) {
        // As the decoder does, bytes before a marker are passed over: fill bytes, a stuffed
        // 0xFF 0x00, anything that is not 0xFF followed by a marker code.
        while (at + 1 < n && !(d[at] == 0xFF && d[at + 1] != 0x00 && d[at + 1] != 0xFF)) ++at;
        if (at + 4 > n) return {};
        const uint8_t marker = d[at + 1];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > n) return {};
            return {true, be16(d + at + 5), be16(d + at + 7)};
        }
        if (marker == 0xD9 || marker == 0xDA) return {};
        at += 2 + be16(d + at + 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_jpeg, data, size, header);
}
