#pragma once
// Drawing pictures into a 32-bit port of the test's own: the display, blitter, noise and
// composite state at their start, the tile pixmaps ready, and layers hung under a picture
// taken off again at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/lists.h"
#include "picture/display/blitters.h"
#include "picture/display/draw_picture.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/composite_kernels.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/events.h"
#include "shell/prefs/preferences.h"
#include "support/draw_canvas.h"
#include "tiles_fixture.h"

// What a port holds where nothing was drawn.
constexpr uint32_t kSentinel = 0x00ABCDEF;

// A 32-bit port over a buffer of the test's own, filled with kSentinel, current and all visible.
struct Port : draw_test::Canvas {
    Port(int w, int h) : Canvas(w, h, kSentinel) {
        use();
        SetRectRgn(port.visRgn, 0, 0, int16_t(w), int16_t(h));
    }

    uint32_t at(int h, int v) const { return pixels[size_t(v * width + h)] & 0xFFFFFF; }
    // Window pixels that differ from want(h, v).
    int mismatches(const std::function<uint32_t(int, int)>& want) const {
        int bad = 0;
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h)
                if (at(h, v) != want(h, v)) ++bad;
        return bad;
    }
};

class DisplayTest : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        events::reset();
        reset_display_state();
        reset_blitter_state();
        reset_blend_noise();  // a zero noise term: a blend at 32768 gives a + floor((b - a) / 2)
        reset_composite_state();
        prefs().prefs_flags = 0;
        ASSERT_TRUE(init_tile_pixmaps());
    }
    void TearDown() override {
        for (list_node* n : nodes_) list_remove(n);
        reset_display_state();
        reset_tile_pixmaps();
        reset_rotated_band();
        events::reset();
        TilesTest::TearDown();
    }

    // Shows p in the port at `zoom` from window (0, 0) through a view rectangle of the port's size.
    static picture* show(picture* p, Port& port, int16_t zoom) {
        p->port = reinterpret_cast<GrafPort*>(&port.port);
        p->zoom = zoom;
        p->view.view_rect = Rect{0, 0, int16_t(port.height), int16_t(port.width)};
        return p;
    }
    static void fill(picture* p, uint32_t value) {
        std::vector<uint32_t> row(size_t(p->width), value);
        for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    }
    // Hangs a node (a layer's or a shape's) at the end of p's children, with the bounds given.
    void add_node(picture* p, cruiser* node, Rect bounds) {
        node->bounds = bounds;
        list_insert(p->node.children.prev, &node->links);
        nodes_.push_back(&node->links);
    }

    std::vector<list_node*> nodes_;
};
