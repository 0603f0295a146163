/*
 * Builds and decodes stored paper records without laying a struct over the bytes.
 * make_paper_record writes the fixed header and the grain behind it; read_paper_grain decodes the
 * header through read_paper_header, checks it against the record's size and only then copies or
 * converts the values.
 */
#include "materials/paper_record.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"

namespace {

// Goes through memcpy because the 32-bit fields sit at offsets 10, 14 and 18, which are not
// multiples of four.
template <typename T>
void put_host(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
template <typename T>
T host(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

Handle make_paper_record(int16_t width, int16_t height, const uint8_t* grain) {
    if (width < 0 || height < 0 || (width > 0 && height > 0 && !grain)) return nullptr;
    // The largest paper, 32767 x 32767, gives 1073676289 values, which with the header still fits
    // a signed 32-bit size.
    const Size values = Size(width) * height;
    Handle h = NewHandleClear(kPaperHeaderSize + values);
    if (!h) return nullptr;
    auto* p = reinterpret_cast<uint8_t*>(*h);
    put_host<uint16_t>(p + 0, 2);
    put_host<int16_t>(p + 2, width);
    put_host<int16_t>(p + 4, height);
    put_host<uint16_t>(p + 6, 0);
    put_host<uint16_t>(p + 8, 1);
    put_host<Fixed>(p + 10, 72 << 16);
    put_host<uint32_t>(p + 14, 0);
    put_host<uint32_t>(p + 18, kPaperHeaderSize);
    if (values > 0) std::memcpy(p + kPaperHeaderSize, grain, size_t(values));
    return h;
}

// Checks only the length; signs, sizes and the grain offset are left to the caller. `out` is
// untouched on failure.
bool read_paper_header(const uint8_t* data, size_t size, bool old_style, paper_record* out) {
    if (!data || size < size_t(kPaperHeaderSize)) return false;
    if (old_style) {
        out->version = be::get16(data);
        out->width = int16_t(be::get16(data + 2));
        out->height = int16_t(be::get16(data + 4));
        out->resolution = Fixed(be::get32(data + 10));
        out->grain_offset = be::get32(data + 18);
    } else {
        out->version = host<uint16_t>(data);
        out->width = host<int16_t>(data + 2);
        out->height = host<int16_t>(data + 4);
        out->resolution = host<Fixed>(data + 10);
        out->grain_offset = host<uint32_t>(data + 18);
    }
    return true;
}

bool read_paper_grain(const uint8_t* data, size_t size, bool old_style, paper_record* header,
                      std::vector<uint8_t>* grain) {
    paper_record h{};
    if (!read_paper_header(data, size, old_style, &h) || h.width < 0 || h.height < 0)
        return false;
    const uint64_t count = uint64_t(h.width) * uint64_t(h.height);
    // An older paper takes four bytes a value: 100 x 50 needs 20000 bytes there and 5000 in the
    // newer form.
    const uint64_t bytes = count * (old_style ? 4 : 1);
    // The offset is tested first, so the unsigned subtraction cannot wrap round to a huge number.
    if (h.grain_offset > size || bytes > size - h.grain_offset) return false;
    const uint8_t* values = data + h.grain_offset;
    grain->resize(size_t(count));
    for (size_t i = 0; i < count; ++i) {
        if (old_style) {
            // The pixel's top byte is ignored; 10, 20 and 31 below it give 62 / 3 = 20.
            uint32_t px = be::get32(values + 4 * i);
            (*grain)[i] = uint8_t((((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) + 1) / 3);
        } else {
            (*grain)[i] = values[i];
        }
    }
    // Filled in last, so a failed read leaves it alone; pass null when only the grain is wanted.
    if (header) *header = h;
    return true;
}
