#pragma once
// Dab stores and cloning on small pictures: the brush state at its start, a target and a
// source picture, fills and snapshots, and a window port that shows the clone source.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles_fixture.h"
#include "platform/draw/quickdraw.h"
#include "shell/prefs/preferences.h"
#include "support/draw_canvas.h"

namespace brush_test {

// Source pixels tell where they came from: red = column, green = row.
inline uint32_t source_pixel(int x, int y) { return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40; }

// Fills the canvas of p with f(x, y).
template <typename F>
void fill(picture* p, F f) {
    std::vector<uint32_t> row(size_t(p->width));
    for (int16_t y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) row[size_t(x)] = f(x, y);
        write_tile_row(&p->canvas, y, 0, p->width, row.data());
    }
}

// Every pixel of one of p's maps, row by row.
inline std::vector<uint32_t> snapshot(tile_map* map, const picture* p) {
    std::vector<uint32_t> all(size_t(p->width) * size_t(p->height));
    for (int16_t y = 0; y < p->height; ++y) read_tile_row(map, y, 0, p->width, &all[size_t(y) * size_t(p->width)]);
    return all;
}
inline std::vector<uint32_t> snapshot(picture* p) { return snapshot(&p->canvas, p); }

// A 40 x 40 white window port for a picture, showing its image at zoom 0 through `view`.
struct source_window : draw_test::Canvas {
    picture* shown;
    explicit source_window(picture* p, Rect view = Rect{0, 0, 40, 40}) : Canvas(40, 40), shown(p) {
        use();
        SetRectRgn(port.visRgn, 0, 0, 40, 40);
        p->port = reinterpret_cast<GrafPort*>(&port);
        p->zoom = 0;
        p->view.view_rect = view;
    }
    ~source_window() { shown->port = nullptr; }

    bool marked_at(int h, int v) const { return (pixels[size_t(v * 40 + h)] & 0xFFFFFF) != draw_test::kWhite; }
    // The pixels that are no longer white, as (h, v).
    std::vector<std::pair<int, int>> marked() const {
        std::vector<std::pair<int, int>> out;
        for (int v = 0; v < 40; ++v)
            for (int h = 0; h < 40; ++h)
                if (marked_at(h, v)) out.emplace_back(h, v);
        return out;
    }
    bool any_marked() const { return !marked().empty(); }
};

}  // namespace brush_test

// The dab stores over a clean tile manager: every brush module at its start, no preference
// flags, the colours at their defaults; each test's SetUp makes the target and the source.
class dab_store_fixture : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        reset_dab_stores();
        reset_paper_grain();
        reset_row_kernels();
        reset_brush_variant();
        reset_clone_source();
        reset_kernel_selection();
        reset_blend_noise();
        reset_dab_sets();
        prefs().prefs_flags = 0;
        current_colors() = current_colors_state{};
    }
    void TearDown() override {
        reset_dab_sets();
        reset_clone_source();
        reset_kernel_selection();
        reset_dab_stores();
        reset_paper_grain();
        reset_stroke_engine();
        prefs().prefs_flags = 0;
        current_colors() = current_colors_state{};
        TilesTest::TearDown();
    }

    picture* target = nullptr;
    picture* source = nullptr;
};
