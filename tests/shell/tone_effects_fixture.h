#pragma once
// Headless fixture of the colour and tone effects: a document window over the application's
// resources, the effect menus, the undo pool, the preview tables and a recording session.
#include <functional>
#include <string>
#include <vector>

#include "document_window_fixture.h"
#include "effects/colour/posterize.h"
#include "effects/colour/preview_tables.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/frisket.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "ui/alerts.h"
#include "effects/effect_preview.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"
#include "support/selection_builders.h"

class tone_effects_fixture : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        for (int16_t id : {168, 169, 170, 171, 172, 173}) InsertMenu(GetMenu(id), 0);
        reset_undo_pool();
        init_undo_pool();
        reset_posterize();
        reset_dialog_sliders();
        alloc_preview_tables();
        set_preview_identity();
        register_script_commands();
        recording().recording_suppressed = 0;
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
        alert_log_clear();
    }
    void TearDown() override {
        set_command_period_probe(nullptr);
        reset_playback();
        session_finish(recorder);
        dispose_script_session(recorder);
        reset_session_list();
        reset_preview();
        document_fixture::TearDown();
        reset_undo_pool();
        reset_dialog_sliders();
        reset_preview_tables();
    }
    // A picture in a window whose pixel (x, y) is pattern(x, y), mask byte included.
    picture* open(int16_t width, int16_t height) {
        EXPECT_TRUE(create_new_picture(width, height, 72.0, 1, 1, 1, 0xFFFFFF));
        picture* p = current_picture;
        fill(p, pattern);
        return p;
    }
    // A picture 40 by 8 selected by a frisket rendered into the mask: mask byte 0 (selected)
    // in the left half, 255 (masked out) in the right.
    picture* open_half_masked() {
        picture* p = open(40, 8);
        fill(p, [](int x, int y) { return (x < 20 ? 0u : 0xFF000000u) | (uint32_t(x * 5 + y) * 0x010101u); });
        frisket* f = new_frisket();
        f->flags |= 0x2000;
        list_insert(&p->frisket_list, &f->links);
        p->frisket_display_mode = 2;
        p->node.selected = 0;
        return p;
    }
    // Command-period at once (while the undo tiles are saved) and a few rows into the pass:
    // each time the picture, its undo and redo lists stay and the display is unmapped.
    void cancelled_play_leaves_no_trace(const std::string& lines) {
        for (int after_calls : {0, 3}) {
            SCOPED_TRACE(after_calls);
            picture* p = open(300, 200);
            const std::vector<uint32_t> before = canvas_of(p);
            static int calls, limit;
            calls = 0;
            limit = after_calls;
            set_command_period_probe([] { return ++calls > limit; });
            play(lines);
            set_command_period_probe(nullptr);
            EXPECT_EQ(canvas_of(p), before);
            EXPECT_TRUE(undo_empty(p));
            EXPECT_TRUE(list_is_empty(&p->redo_list));
            EXPECT_TRUE(preview_identity);
            EXPECT_EQ(user_abort(), 0);
            ASSERT_TRUE(close_document_window());
        }
    }
    // Plays `line` on the picture `make` gives with the k-th allocation failing, k = 1, 2, ...
    // until the command needs no more: each time the picture ends as a run without failure
    // leaves it, with the command recorded, or as it was, with nothing recorded, and `after`
    // holds. The number of runs that changed nothing.
    int play_with_each_allocation_failing(const std::string& line, uint16_t command_id,
                                          const std::function<picture*()>& make,
                                          const std::function<void()>& after = nullptr) {
        const auto bytes = test_support::compile_script_text(line);
        make();
        play(line);
        const std::vector<uint32_t> done = canvas_of(current_picture);
        EXPECT_TRUE(close_document_window());
        bool finished = false;
        int failures = 0;
        for (int64_t k = 1; k < 400 && !finished; ++k) {
            SCOPED_TRACE(k);
            picture* p = make();
            const std::vector<uint32_t> before = canvas_of(p);
            const size_t made = recorded(command_id).size();
            memory_test::fail_allocation_at(k);
            test_support::try_play_script_bytes(bytes);
            finished = memory_test::allocation_failure_pending();
            memory_test::fail_allocation_at(0);
            if (recorded(command_id).size() > made) {
                EXPECT_EQ(canvas_of(p), done);
            } else {
                EXPECT_EQ(canvas_of(p), before);
                ++failures;
            }
            if (after) after();
            EXPECT_TRUE(close_document_window());
        }
        EXPECT_TRUE(finished);
        return failures;
    }
    static void fill(picture* p, uint32_t (*colour)(int, int)) {
        std::vector<uint32_t> row(static_cast<size_t>(p->width));
        for (int16_t y = 0; y < p->height; ++y) {
            for (int16_t x = 0; x < p->width; ++x) row[size_t(x)] = colour(x, y);
            write_tile_row(&p->canvas, y, 0, p->width, row.data());
        }
    }
    static uint32_t pattern(int x, int y) { return (uint32_t(x * 37 + y * 11) << 24) | (uint32_t(x * 7 + y * 3) * 0x010101u ^ uint32_t(x << 8)); }
    static std::vector<uint32_t> canvas_of(picture* p) { return test_support::canvas_pixels(p); }
    // A floater of the document, current and selected.
    picture* floater(int16_t top, int16_t left, int16_t height, int16_t width) {
        picture* doc = current_picture;
        picture* f = new_picture(height, width);
        fill(f, pattern);
        f->node.bounds = Rect{top, left, int16_t(top + height), int16_t(left + width)};
        list_insert(doc->node.children.prev, &f->node.links);
        set_current_cruiser(doc, &f->node);
        test_support::float_rect(doc, f->node.bounds);
        return f;
    }
    std::vector<std::vector<uint8_t>> recorded(uint16_t id) {
        return test_support::records_with_id(test_support::session_bytes(recorder), id);
    }
    static void play(const std::string& text) { test_support::play_script_text(text); }
    static bool undo_empty(picture* p) { return list_is_empty(&p->undo_list); }
    static void replace_field(const char* text) {
        for (int i = 0; i < 4; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
    }
    static uint32_t inverted(uint32_t v) { return v ^ 0x00FFFFFFu; }
    // A filled rectangle shape of p, current, selected and floating; null when it cannot be made.
    static shape_node* select_filled_shape(picture* p) {
        if (!alloc_flatten_buffers()) return nullptr;
        init_shape_raster_buffers();
        const Rect box{2, 2, 12, 12};
        shape_node* filled = make_shape_node(&box, shape_type_rectangle, 4, shape_filled);
        if (!filled) return nullptr;
        compute_shape_bounds(filled);
        list_insert(p->node.children.prev, &filled->node.links);
        filled->node.selected = 1;
        set_current_cruiser(p, &filled->node);
        test_support::float_rect(p, Rect{0, 0, 10, 10});
        return filled;
    }
    struct refused_line {
        const char* line;
        uint16_t code;
    };
    // Each line fails to compile with its parse error code.
    static void expect_refused(std::initializer_list<refused_line> lines) {
        for (const auto& c : lines) {
            bool ok = true;
            test_support::compile_script_text(std::string(c.line) + "\n", &ok);
            EXPECT_FALSE(ok) << c.line;
            EXPECT_EQ(parse_error(), c.code) << c.line;
        }
    }
    script_session* recorder = nullptr;
};

