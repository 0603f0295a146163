#pragma once
// One picture reader's decoding over arbitrary bytes: the rows must fit the size the reader
// started with, and every pixel of every row is read, so a short or wild row shows. A decode
// that ends without an alert must have put every row of its picture, and its picture must have
// the size the file's header gives, read here by the format's own rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/formats/picture_reader.h"

namespace picture_fuzz {

// A header's size: rows and columns; not known when the bytes hold no header this reads (the
// size is then not checked).
struct header_size {
    bool known = false;
    int32_t height = 0, width = 0;
};
using header_reader = header_size (*)(const uint8_t* data, size_t size);

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }

struct checking_sink : picture_sink {
    bool start(int16_t h, int16_t w) override {
        if (started || height || h < 1 || w < 1) abort();
        // Pictures far larger than a fuzz input can describe are made as the reader asks but
        // not held, so a wide header costs no memory here.
        height = h;
        width = w;
        started = int64_t(h) * w <= 1 << 22;
        if (started) rows.assign(size_t(h), false);
        return started;
    }
    void put_row(int16_t y, const uint32_t* pixels) override {
        if (!started || y < 0 || y >= height) abort();
        uint32_t sum = 0;
        for (int16_t x = 0; x < width; ++x) sum += pixels[x];
        checksum ^= sum;
        rows[size_t(y)] = true;
    }
    bool progress(int32_t, int32_t) override { return false; }
    bool started = false;
    int16_t height = 0, width = 0;
    uint32_t checksum = 0;
    std::vector<bool> rows;
};

inline void fail(const char* what, const checking_sink& sink, const header_size& header) {
    std::fprintf(stderr, "picture_fuzz: %s (decoded %d x %d, header %d x %d)\n", what, sink.height, sink.width,
                 header.height, header.width);
    abort();
}

inline int run(decode_outcome (*decoder)(picture_source&, picture_sink&), const uint8_t* data, size_t size,
               header_reader header = nullptr) {
    memory_source source(data, size);
    checking_sink sink;
    decode_outcome out = decoder(source, sink);
    if (out.started != sink.started) abort();
    if (!sink.started || out.failed()) return 0;
    const header_size h = header ? header(data, size) : header_size{};
    for (bool put : sink.rows)
        if (!put) fail("a row of a finished picture was never put", sink, h);
    if (h.known && (h.height != sink.height || h.width != sink.width))
        fail("the picture's size is not the header's", sink, h);
    return 0;
}

}  // namespace picture_fuzz
