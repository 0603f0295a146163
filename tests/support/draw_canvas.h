#pragma once
// A small 32-bit colour port over a pixel buffer of the test's own, and a text picture of it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/quickdraw.h"

namespace draw_test {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

struct Canvas {
    std::vector<uint32_t> pixels;
    int width, height;
    PixMapHandle map = nullptr;
    CGrafPort port{};

    Canvas(int w, int h, uint32_t fill = kWhite, bool init = true) : pixels(size_t(w * h), fill), width(w), height(h) {
        if (init) InitGraf();
        OpenCPort(&port);
        map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
        (*map)->rowBytes = int16_t((w * 4) | 0x8000);
        (*map)->bounds = Rect{0, 0, int16_t(h), int16_t(w)};
        SetPortBits(*map);
        PortSize(int16_t(w), int16_t(h));
    }
    ~Canvas() {
        CloseCPort(&port);
        DisposePixMap(map);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void use() { SetPort(&port); }
    const BitMap* bits() const { return *map; }
    uint32_t& at(int h, int v) { return pixels[size_t(v * width + h)]; }

    // One line a row: '#' black, '.' white, '?' anything else.
    std::string art() const {
        std::string s;
        for (int v = 0; v < height; ++v) {
            for (int h = 0; h < width; ++h) {
                uint32_t p = pixels[size_t(v * width + h)] & 0xFFFFFF;
                s += p == kBlack ? '#' : p == kWhite ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

// Rows joined with newlines, for comparing against art().
inline std::string rows(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

inline Rect R(int top, int left, int bottom, int right) {
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

}  // namespace draw_test
