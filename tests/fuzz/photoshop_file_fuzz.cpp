// The Photoshop reader's decoding over arbitrary bytes: the merged image, the layers into
// floaters held in memory, and the paths into outlines. Every row and run must lie inside
// the picture or floater it names, and a picture read without an alert has the header's size.
#include <cstdlib>
#include <vector>

#include "document/formats/photoshop_file.h"
#include "picture_fuzz.h"
#include "selection/frisket.h"
#include "shape/shape_buffers.h"

namespace {

constexpr int64_t pixel_limit = 1 << 22;

struct held {
    int16_t height = 0, width = 0;
    std::vector<uint32_t> pixels;
};

struct memory_target : photoshop_target {
    explicit memory_target(const uint8_t* data, size_t size) : data(data), size(size) {
        for (int i = 0; i < 4; ++i) planes.emplace_back(data, size);
    }
    bool start(int16_t h, int16_t w) override {
        if (canvas.height || h < 1 || w < 1) abort();
        if (int64_t(h) * w > pixel_limit) return false;
        canvas.height = h;
        canvas.width = w;
        canvas.pixels.assign(size_t(h) * size_t(w), 0);
        return true;
    }
    void put_row(int16_t y, const uint32_t* px) override {
        if (y < 0 || y >= canvas.height) abort();
        std::copy(px, px + canvas.width, canvas.pixels.begin() + long(y) * canvas.width);
    }
    bool progress(int32_t, int32_t) override { return false; }
    bool make_room(int64_t) override { return true; }
    uint32_t paper_colour() override { return 0xFFFFFF; }
    bool add_layer(const photoshop_layer& l) override {
        int64_t h = l.rect.bottom - l.rect.top, w = l.rect.right - l.rect.left;
        if (h < 1 || w < 1) abort();
        used += h * w;
        if (used > pixel_limit) return false;
        layers.push_back(held{int16_t(h), int16_t(w), std::vector<uint32_t>(size_t(h * w))});
        return true;
    }
    void layer_row(int layer, int16_t y, int16_t x, int16_t count, uint32_t* px, bool write) override {
        if (layer >= int(layers.size()) || count < 1) abort();
        held& m = layer < 0 ? canvas : layers[size_t(layer)];
        if (y < 0 || y >= m.height || x < 0 || x + count > m.width) abort();
        uint32_t* at = m.pixels.data() + long(y) * m.width + x;
        if (write) std::copy(px, px + count, at);
        else std::copy(at, at + count, px);
    }
    void take_outlines(list_node* list) override { dispose_frisket_list(list); list_init(list); }
    picture_source& plane(int16_t index, int16_t count, int32_t start) override {
        if (index < 0 || index >= count || index >= 4) abort();
        planes[size_t(index)].seek(start);
        return planes[size_t(index)];
    }
    const uint8_t* data;
    size_t size;
    held canvas;
    std::vector<held> layers;
    int64_t used = 0;
    std::vector<memory_source> planes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool buffers = alloc_flatten_buffers();  // paths flatten their curves
    (void)buffers;
    memory_source source(data, size);
    memory_target target(data, size);
    const decode_outcome out = decode_photoshop(source, target);
    // A picture read without an alert has the rows and columns of the file header (at 14 and
    // 18, big-endian). Its rows need not all be put: a first layer smaller than the picture
    // leaves the rest of the new picture's paper.
    if (out.failed() || !target.canvas.height) return 0;
    if (size >= 26 && picture_fuzz::be32(data) == 0x38425053u &&
        (picture_fuzz::be32(data + 14) != uint32_t(target.canvas.height) ||
         picture_fuzz::be32(data + 18) != uint32_t(target.canvas.width)))
        abort();
    return 0;
}
