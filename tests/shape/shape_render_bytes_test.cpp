// The rasteriser's exact output over a table of seeded shapes: fills by both rules, holes,
// curves, open paths and strokes of every cap and join, rendered tile by tile at several tile
// sizes, offsets and reductions, stored directly and blended. The hashes were recorded from the
// rasteriser as it was before its scan loop was rewritten for speed; any change of a pixel shows.
#include "shape_fixture.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace {

class shape_render_bytes : public ShapeTest {
protected:
    // Raw draws only: the standard distributions differ between libraries.
    uint32_t draw(uint32_t n) { return rng_() % n; }
    Fixed coordinate(double lo, double hi) { return px(lo) + Fixed(uint64_t(rng_()) * uint64_t(px(hi - lo)) >> 32); }

    // A closed or open path of n random points in the box, each segment a random curve.
    shape_node* random_path(int n, double lo, double hi, bool closed, bool curves) {
        std::vector<FixedPoint> pts;
        for (int i = 0; i < n; ++i) pts.push_back({coordinate(lo, hi), coordinate(lo, hi)});
        shape_node* s = polygon(pts, closed, shape_filled | shape_stroked);
        if (curves) {
            control_point* p = shape_points(s);
            for (int i = 0; i < s->point_count; ++i) {
                p[i].c1x = coordinate(lo, hi);
                p[i].c1y = coordinate(lo, hi);
                p[i].c2x = coordinate(lo, hi);
                p[i].c2y = coordinate(lo, hi);
            }
        }
        return s;
    }
    void adopt(shape_node* parent, shape_node* child) {
        owned_.erase(std::find(owned_.begin(), owned_.end(), child));
        list_insert(parent->node.children.prev, &child->node.links);
    }

    std::mt19937 rng_{20240611};
};

uint64_t fold(uint64_t h, const std::vector<uint32_t>& px) {
    for (uint32_t v : px) h = (h ^ v) * 1099511628211ull;
    return h;
}

TEST_F(shape_render_bytes, RendersMatchTheRecordedBytes) {
    std::vector<std::pair<const char*, shape_node*>> shapes;
    for (int i = 0; i < 4; ++i) shapes.push_back({"star", random_path(5 + int(draw(30)), -20, 300, true, false)});
    for (int i = 0; i < 4; ++i) shapes.push_back({"curves", random_path(3 + int(draw(6)), -40, 320, true, true)});
    for (int i = 0; i < 2; ++i) shapes.push_back({"open curves", random_path(4, 0, 280, false, true)});
    for (int i = 0; i < 2; ++i) shapes.push_back({"open lines", random_path(12, 10, 250, false, false)});
    for (const Rect& r : {Rect{12, 7, 291, 263}, Rect{40, 40, 43, 190}, Rect{100, 100, 101, 101}}) {
        shape_node* s = keep(make_shape_node(&r, shape_type_oval, 4, shape_filled | shape_stroked));
        shapes.push_back({"oval", s});
    }
    {
        // Glyph-like nesting: a ring with a counter running the other way, and an island in it.
        shape_node* ring = rect(20.3, 30.6, 250.2, 270.9, shape_filled | shape_stroked);
        shape_node* hole = polygon({{px(60.1), px(60.7)}, {px(200.4), px(60.7)}, {px(200.4), px(230.2)}, {px(60.1), px(230.2)}},
                                   true, shape_filled);
        shape_node* island = random_path(7, 90, 190, true, true);
        adopt(ring, hole);
        adopt(hole, island);
        shapes.push_back({"nested", ring});
        shape_node* compound = random_path(9, 0, 300, true, true);
        adopt(compound, random_path(6, 50, 250, true, false));
        compound->shape_flags |= shape_compound;
        shapes.push_back({"compound", compound});
    }
    {
        // A comb of 40 slanted teeth: 80 crossings on a sub-scanline, past the 50 kept.
        std::vector<FixedPoint> pts{{px(2.3), px(250.5)}};
        for (int i = 0; i < 40; ++i) {
            pts.push_back({px(4 + i * 7.1), px(8.6 + (i % 5))});
            pts.push_back({px(7.7 + i * 7.1), px(249.2)});
        }
        pts.push_back({px(290.4), px(251.8)});
        shapes.push_back({"comb", polygon(pts, true)});
    }
    // Stroke attributes in turn: caps and joins, widths from a hair to thick, miter limits.
    int k = 0;
    for (auto& [what, s] : shapes) {
        s->shape_flags |= shape_filled | shape_stroked;
        s->fill_colour = 0x102030 + uint32_t(k) * 0x010203;
        s->stroke_colour = 0x605040 + uint32_t(k);
        s->cap_join = uint8_t((k % 3) | ((k / 3) % 4) << 4);
        s->stroke_width = Fixed(px(0.5) + Fixed(draw(uint32_t(px(24)))));
        s->miter_limit = k % 2 ? px(1.5) : px(7);
        compute_shape_bounds(s);
        ++k;
    }

    struct layout {
        int tile;      // tile side in buffer pixels
        int16_t step;  // reduction
        int16_t direct;
        uint16_t opacity;
    };
    const layout layouts[] = {{120, 1, 1, 65535}, {47, 1, 1, 65535}, {120, 2, 1, 65535},
                              {33, 3, 1, 65535},  {120, 1, 0, 65535}, {61, 1, 0, 30000}};
    constexpr int kStride = 131, kRows = 127;
    const uint64_t expected[] = {0x0e73b1620046279full, 0xe6c3329ab4256ae7ull, 0x755a09e643d3d6f9ull,
                                 0xd0ed833c18d08f40ull, 0x97fa0ed5a368a400ull, 0x73cb5781aed875c3ull};
    for (size_t li = 0; li < std::size(layouts); ++li) {
        const layout& l = layouts[li];
        SCOPED_TRACE(li);
        uint64_t h = 14695981039346656037ull;
        std::vector<uint32_t> buffer(size_t(kStride * kRows));
        for (auto& [what, s] : shapes) {
            s->fill_opacity = s->stroke_opacity = l.opacity;
            for (int16_t stroke : {0, 1}) {
                const int side = 360 / l.step + 1;
                for (int ty = -40 / l.step; ty < side; ty += l.tile)
                    for (int tx = -40 / l.step; tx < side; tx += l.tile) {
                        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint32_t(i * 2654435761u);
                        const Rect r{int16_t(ty * l.step), int16_t(tx * l.step), int16_t((ty + l.tile) * l.step),
                                     int16_t((tx + l.tile) * l.step)};
                        const Rect d{3, 5, int16_t(3 + l.tile), int16_t(5 + l.tile)};
                        render_shape(&s->node, r, l.step, buffer.data(), kRows, kStride, d, stroke, l.direct);
                        h = fold(h, buffer);
                    }
            }
        }
        EXPECT_EQ(h, expected[li]);
    }
    EXPECT_TRUE(alert_log().empty());
}

}  // namespace
