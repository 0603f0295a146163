// Draws arbitrary bytes as a picture into a small 32-bit port, at its own frame's size and
// squeezed into the port, and checks that nothing outside the port's pixels is touched.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/draw/devices.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"

namespace {

constexpr int kSide = 48;
constexpr uint32_t kGuard = 0xA5A5A5A5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InitGraf();
    // Guard rows above and below the port's pixels.
    std::vector<uint32_t> pixels(size_t(kSide) * (kSide + 2), kGuard);
    CGrafPort port{};
    OpenCPort(&port);
    PixMapHandle map = NewPixMap();
    if (!map || !port.portPixMap) abort();
    (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data() + kSide);
    (*map)->rowBytes = int16_t((kSide * 4) | 0x8000);
    (*map)->bounds = Rect{0, 0, kSide, kSide};
    SetPortBits(*map);
    Rect squeezed{0, 0, kSide, kSide};
    draw_picture_data(data, size, &squeezed);
    if (size >= 10) {
        // The frame as stored, as a caller drawing at full size would pass it.
        Rect frame{int16_t(data[2] << 8 | data[3]), int16_t(data[4] << 8 | data[5]),
                   int16_t(data[6] << 8 | data[7]), int16_t(data[8] << 8 | data[9])};
        draw_picture_data(data, size, &frame);
    }
    for (int i = 0; i < kSide; ++i)
        if (pixels[size_t(i)] != kGuard || pixels[pixels.size() - 1 - size_t(i)] != kGuard) abort();
    CloseCPort(&port);
    DisposePixMap(map);
    return 0;
}
