#pragma once
// One picture reader's decoding over arbitrary bytes: the rows must fit the size the reader
// started with, and every pixel of every row is read, so a short or wild row shows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "document/formats/picture_reader.h"

namespace picture_fuzz {

struct checking_sink : picture_sink {
    bool start(int16_t h, int16_t w) override {
        if (started || height || h < 1 || w < 1) abort();
        // Pictures far larger than a fuzz input can describe are made as the reader asks but
        // not held, so a wide header costs no memory here.
        height = h;
        width = w;
        started = int64_t(h) * w <= 1 << 22;
        return started;
    }
    void put_row(int16_t y, const uint32_t* pixels) override {
        if (!started || y < 0 || y >= height) abort();
        uint32_t sum = 0;
        for (int16_t x = 0; x < width; ++x) sum += pixels[x];
        checksum ^= sum;
    }
    bool progress(int32_t, int32_t) override { return false; }
    bool started = false;
    int16_t height = 0, width = 0;
    uint32_t checksum = 0;
};

inline int run(decode_outcome (*decoder)(picture_source&, picture_sink&), const uint8_t* data, size_t size) {
    memory_source source(data, size);
    checking_sink sink;
    decode_outcome out = decoder(source, sink);
    if (out.started != sink.started) abort();
    return 0;
}

}  // namespace picture_fuzz
