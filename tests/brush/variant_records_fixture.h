#pragma once
// Stored variant records for library tests.
#include <cstdint>
#include <vector>

#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "platform/text/strings.h"

namespace brush_test {

// A record of a round computed dab of the given method, sizes 2 to 4, named `name`.
inline std::vector<uint8_t> record_of(int16_t method, uint16_t marker, const char* name) {
    pen_block pen{};
    method_block m{};
    pen.min_size = 2 * 0x10000;
    pen.max_size = 4 * 0x10000;
    pen.percent_of_size = 0x18000;  // 1.5: ln 2 / ln 1.5 = 1.71, so three sizes
    pen.thinness = 0x10000;
    pen.brush_tip = 1;
    m.method = method;
    m.concentration = 0x10000;
    m.advance = 0x10000 / 4;
    m.min_advance = 0x10000;
    Str255 n;
    c_to_pstring(name, n);
    std::vector<uint8_t> r(kStoredVariantSize);
    pack_variant_record(pen, m, marker, n, r.data());
    return r;
}

}  // namespace brush_test
