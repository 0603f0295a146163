// The stroke point-run decoder on arbitrary bodies: it must stay inside the body, and what it
// decodes must pack again into a run that decodes to the same points (positions within the
// 1/256 pixel the narrow deltas keep).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brush/stroke/stroke_records.h"
#include "platform/core/bytes.h"

namespace {

#define check(ok) \
    do { \
        if (!(ok)) { \
            std::fprintf(stderr, "point_run_fuzz.cpp:%d: %s\n", __LINE__, #ok); \
            std::abort(); \
        } \
    } while (0)

int64_t distance(Fixed a, Fixed b) {
    int64_t d = int64_t(a) - int64_t(b);
    return d < 0 ? -d : d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint16_t flags = be::get16(data);
    // The body in a buffer of its own, so that a read past its end is caught.
    std::vector<uint8_t> body(data + 2, data + size);
    std::vector<stroke_point> points;
    if (!decode_point_run(body.data(), body.size(), flags, &points)) return 0;
    check(!points.empty() && points.size() <= size_t(kPointRunMax));

    std::vector<uint8_t> record = encode_point_run(points.data(), int(points.size()));
    check(record.size() >= 8 && be::get32(record.data() + 4) == record.size());
    std::vector<stroke_point> again;
    if (points.size() == 1) {
        check(be::get16(record.data()) == id_pnt && record.size() == 32);
        again.push_back(get_stroke_point(record.data() + 8));
    } else {
        check(be::get16(record.data()) == id_point_run);
        check(decode_point_run(record.data() + 8, record.size() - 8, be::get16(record.data() + 2), &again));
    }
    check(again.size() == points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const stroke_point &a = points[i], &b = again[i];
        check(distance(a.x, b.x) < 256 && distance(a.y, b.y) < 256);
        check(a.time == b.time && a.pressure == b.pressure && a.tilt == b.tilt && a.bearing == b.bearing);
    }
    return 0;
}
