/*
 * Tests build a layer tree under doc, act on it through button actions or played script text, then
 * check pixels, alert counts or the script that was recorded. Floaters and groups are appended to
 * the child list of whichever owner is passed in, so trees can nest. Recording starts with
 * start_recording and stops when its output is read, so a second reading needs a new start. Setup
 * and teardown both reset global state, which keeps one test from leaking into the next.
 */
#pragma once
// A 200 by 200 document in a window with the script commands registered, the undo pool and
// the palette bindings fresh, a recorder for what commands record and a player for text
// scripts; the layer tree is freed at the end.
#include <memory>
#include <string>
#include <vector>

#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "support/script_text.h"

class floater_document_fixture : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_undo_pool();
        init_undo_pool();
        reset_floater_commands();
        register_script_commands();
        build_palette_tables();
        for (int16_t m : {26, 173}) InsertMenu(GetMenu(m), 0);  // the hierarchical menus used here
        recording().recording_suppressed = 0;
        alert_log_clear();
        doc = new_picture(200, 200);
        // A fatal failure here skips the test body but not TearDown, which is why the cleanup of
        // the tree and the note text checks doc for null.
        ASSERT_NE(doc, nullptr);
        doc->whole_rect = Rect{0, 0, 200, 200};
        ASSERT_TRUE(open_document_window(doc));
    }
    void TearDown() override {
        recorder.reset();
        free_picture_undo_records(doc);
        clear_tree();
        if (doc) free_note_text(&doc->node);
        reset_playback();
        reset_session_list();
        reset_palette_tables();
        document_fixture::TearDown();
        reset_undo_pool();
    }
    void clear_tree() {
        // Each pass unlinks the head before disposing of it, so the list never points at a freed
        // item. The cast relies on the links sitting at the start of a cruiser.
        while (doc && doc->node.children.next && !list_is_empty(&doc->node.children)) {
            list_node* n = doc->node.children.next;
            list_remove(n);
            dispose_cruiser(reinterpret_cast<cruiser*>(n));
        }
    }
    // An image floater at (x, y), every pixel `colour` (fourth byte 0: covered).
    picture* add_floater(cruiser* owner, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t colour,
                         const char* name = "F") {
        picture* f = new_picture(h, w);
        // EXPECT, because ASSERT returns without a value and so needs a void function.
        EXPECT_NE(f, nullptr);
        std::vector<uint32_t> row(size_t(w), colour);
        for (int16_t r = 0; r < h; ++r) write_tile_row(&f->canvas, r, 0, w, row.data());
        // Top, left, bottom, right: x 10, y 20, w 30, h 40 gives {20, 10, 60, 40}.
        f->node.bounds = Rect{y, x, int16_t(y + h), int16_t(x + w)};
        f->opacity = 0xFFFF;
        f->item_masking_on = 1;
        c_to_pstring(name, f->node.name);
        // Inserting after the last child keeps the children in the order they were added.
        list_insert(owner->children.prev, &f->node.links);
        return f;
    }
    cruiser* add_group(cruiser* owner, const char* name = "G") {
        group_cruiser* g = new_group_cruiser();
        c_to_pstring(name, g->name);
        list_insert(owner->children.prev, &g->links);
        return g;
    }
    // Leaves earlier selections alone: calling it for two items leaves both selected, with the
    // second one current.
    void make_current(cruiser* c) {
        c->selected = 1;
        doc->current_cruiser = c;
        doc->node.selected = doc->selection_floating = 1;
    }
    static uint32_t pixel(picture* p, int16_t y, int16_t x) {
        uint32_t v = 0;
        read_tile_row(&p->canvas, y, x, 1, &v);
        return v;
    }
    static void set_pixel(picture* p, int16_t y, int16_t x, uint32_t v) { write_tile_row(&p->canvas, y, x, 1, &v); }
    // Needs at least one child, since an empty list has no cruiser to cast to.
    cruiser* first_item() const { return reinterpret_cast<cruiser*>(doc->node.children.next); }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    // Empty if no recorder is running, including on a second call in a row.
    std::vector<uint8_t> recorded_bytes() {
        std::vector<uint8_t> b = recorder ? recorder->take() : std::vector<uint8_t>{};
        recorder.reset();
        return b;
    }
    std::string recorded_text() { return test_support::print_script_records(recorded_bytes()); }
    static void play(const std::string& text) { test_support::play_script_text(text); }
    static void press_button(int n) {
        action_proc button = binding_tables().push_button_action[n];
        ASSERT_NE(button, nullptr) << n;
        button();
    }
    int alerts(int16_t n) const {
        int k = 0;
        for (const auto& r : alert_log()) k += r.number == n;
        return k;
    }

    picture* doc = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};
