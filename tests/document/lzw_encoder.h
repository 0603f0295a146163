#pragma once
// A plain LZW encoder of the tests' own, for the GIF and TIFF decoders: a clear code first
// (unless told not to), codes of growing width, a clear when the table reaches its limit.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace lzw_test {

struct lzw_form {
    int root_bits;        // codes 0 .. 2^root_bits - 1 are the single values
    bool msb_first;       // TIFF packs codes from the most significant bit, GIF from the least
    int early_change;     // TIFF widens one code early
    int clear_at;         // the next free code at which the table is cleared
    bool clear_first = true;
};

inline lzw_form gif_form(int bits) { return {bits, false, 0, 4096}; }
inline lzw_form tiff_form(bool clear_first = true) { return {8, true, 1, 4094, clear_first}; }

inline std::vector<uint8_t> encode(const std::vector<uint8_t>& values, const lzw_form& form) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int held = 0;
    const int clear = 1 << form.root_bits, end = clear + 1;
    int width = form.root_bits + 1, next = clear + 2;
    auto emit = [&](int code) {
        if (form.msb_first) {
            acc = (acc << width) | uint32_t(code);
            held += width;
            for (; held >= 8; held -= 8) out.push_back(uint8_t(acc >> (held - 8)));
            acc &= (1u << held) - 1;
        } else {
            acc |= uint32_t(code) << held;
            held += width;
            for (; held >= 8; held -= 8, acc >>= 8) out.push_back(uint8_t(acc));
        }
    };
    std::map<std::pair<int, int>, int> table;
    if (form.clear_first) emit(clear);
    int w = -1;
    for (uint8_t k : values) {
        if (w < 0) {
            w = k;
            continue;
        }
        auto found = table.find({w, k});
        if (found != table.end()) {
            w = found->second;
            continue;
        }
        emit(w);
        // The decoder makes this entry only when it reads the next code, one behind.
        table[{w, k}] = next++;
        if (next + form.early_change > (1 << width) && width < 12) ++width;
        if (next == form.clear_at) {
            emit(clear);
            table.clear();
            next = clear + 2;
            width = form.root_bits + 1;
        }
        w = k;
    }
    if (w >= 0) emit(w);
    emit(end);
    if (held) out.push_back(uint8_t(form.msb_first ? acc << (8 - held) : acc));
    return out;
}

}  // namespace lzw_test
