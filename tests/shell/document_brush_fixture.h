#pragma once
// Document windows to paint in: the brush engine at its start-up state, an undo pool, no
// brush press or tool chosen, and the current document's picture and window.
#include "document_window_fixture.h"

#include <cstdint>
#include <vector>

#include "brush/pen_fixture.h"
#include "brush/stroke/stroke_engine.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "shell/commands/tool_selection.h"
#include "shell/windows/document_clicks.h"

class document_brush_fixture : public document_fixture {
protected:
    // A paper colour that nothing else in a window is drawn in.
    static constexpr uint32_t kPaper = 0x3080C0;

    void SetUp() override {
        document_fixture::SetUp();
        brush_test::reset_brush();
        reset_document_clicks();
        reset_tool_selection();
        init_undo_pool();
    }
    void TearDown() override {
        end_stroke();
        document_fixture::TearDown();
        reset_undo_pool();
        brush_test::reset_brush();
        reset_document_clicks();
        reset_tool_selection();
    }

    // File > New at that size and paper, held in p and w, its window drawn.
    picture* open(int16_t width, int16_t height, uint32_t paper = kPaper) {
        EXPECT_TRUE(create_new_picture(width, height, 72.0, 1, 1, 1, paper));
        p = current_picture;
        w = p ? p->port : nullptr;
        run_updates();
        return p;
    }
    // Window-local point of picture pixel (x, y) at zoom 0.
    Point local_of(int x, int y) const {
        document_window_record* r = document_record(w);
        return Point{int16_t(r->view.visible_rect.top + y), int16_t(r->view.visible_rect.left + x)};
    }
    // The canvas pixels of p, row by row.
    std::vector<uint32_t> canvas() const {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }

    picture* p = nullptr;
    WindowPtr w = nullptr;
};
