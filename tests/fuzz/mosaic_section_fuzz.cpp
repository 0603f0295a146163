// The mosaic section reader on arbitrary bytes: it must stay inside the bytes, and every tile it
// keeps must have outlines of counts in range whose bounds hold their corners.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_section.h"
#include "picture/tiles/picture.h"

namespace {

#define check(ok) \
    do { \
        if (!(ok)) { \
            std::fprintf(stderr, "mosaic_section_fuzz.cpp:%d: %s\n", __LINE__, #ok); \
            std::abort(); \
        } \
    } while (0)

void check_outline(const tile_outline* o, int16_t least) {
    check(o != nullptr);
    check(o->count >= least && o->count <= outline_points_max);
    check(o->points[o->count].x == o->points[0].x && o->points[o->count].y == o->points[0].y);
    for (int i = 0; i < o->count; ++i) {
        check(o->points[i].x >= o->min_x && o->points[i].x <= o->max_x);
        check(o->points[i].y >= o->min_y && o->points[i].y <= o->max_y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so that a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    picture* p = new picture{};
    list_init(&p->tile_list);
    list_init(&p->style_list);
    read_mosaic_section(p, bytes.data(), bytes.size(), 0, 0.0);
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
        check_outline(as_tile(n)->outline, 2);
        check_outline(as_tile(n)->grout, 1);
    }
    free_tile_list(&p->tile_list);
    free_style_list(&p->style_list);
    delete p;
    return 0;
}
