// The gif reader's decoding over arbitrary bytes.
#include "document/formats/gif_file.h"
#include "picture_fuzz.h"

namespace {

// The first image descriptor's width and height, past the screen's colour table and the
// extensions before it.
picture_fuzz::header_size header(const uint8_t* d, size_t n) {
    using picture_fuzz::le16;
    if (n < 13) return {};
    size_t at = 13;
    if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
    while (at < n) {
        if (d[at] == 0x2C) {
            if (at + 9 > n) return {};
            return {true, le16(d + at + 7), le16(d + at + 5)};
        }
        if (d[at] != 0x21 || at + 2 > n) return {};
        at += 2;
        while (at < n && d[at] != 0) at += size_t(d[at]) + 1;
        ++at;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_gif, data, size, header);
}
