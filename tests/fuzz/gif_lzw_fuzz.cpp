// The GIF image-data decoder over arbitrary codes: the first byte gives the code size, the rest
// are the data, fed in slices the way the reader feeds them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/formats/gif_lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int16_t bits = int16_t(1 + data[0] % 8);
    std::vector<uint8_t> input(data + 1, data + size);
    input.resize(input.size() + 4, 0);  // the reader's four bytes past the end
    if (!gif_lzw_allocate()) return 0;
    std::vector<uint8_t> out(30000);
    size_t at = 0, total = size - 1;
    bool first = true;
    for (int calls = 0; calls < 100000; ++calls) {
        size_t left = total - at;
        int32_t count = int32_t(left < 300 ? left + 4 : 300);
        const uint8_t* p = input.data() + at;
        uint8_t* o = out.data();
        int32_t space = int32_t(out.size());
        int16_t end_flag = 1;
        bool ok = decode_gif_lzw(&p, &count, &o, &space, &end_flag, bits, first);
        first = false;
        size_t taken = size_t(p - (input.data() + at));
        at += taken;
        if (!ok || end_flag == 0 || (taken == 0 && o == out.data()) || at >= total) break;
    }
    gif_lzw_release();
    return 0;
}
