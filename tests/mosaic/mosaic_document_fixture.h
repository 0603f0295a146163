/*
 * Gives each test freshly reset undo and mosaic pools, twelve undo levels, an empty alert log and
 * a running recording. A test opens a picture, plays commands into it, then compares the recorded
 * bytes, picked out by record id, with the tiles left in the picture's list.
 */
#pragma once
// Documents for the mosaic's commands and dialog: the script commands registered, a recording
// running into memory, clean undo and mosaic pools.
#include <vector>

#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "shell/script_document_fixture.h"
#include "support/script_text.h"

class mosaic_document_fixture : public script_document_fixture {
protected:
    void SetUp() override {
        script_document_fixture::SetUp();
        reset_undo_pool();
        init_undo_pool();
        set_undo_levels(12);
        reset_mosaic_pool();
        init_mosaic_pool();
        reset_mosaic_state();
        recording().recording_suppressed = 0;
        start_recording();
        alert_log_clear();
    }
    void TearDown() override {
        free_tile_buffers();
        script_document_fixture::TearDown();
        reset_undo_pool();
        reset_mosaic_state();
        reset_mosaic_pool();
    }
    picture* open(int16_t w, int16_t h) {
        EXPECT_TRUE(create_new_picture(w, h, 72.0, 1, 1, 1, 0xFFFFFF));
        return current_picture;
    }
    std::vector<bytes> recorded(uint16_t id) { return test_support::records_with_id(recorded(), id); }
    using script_document_fixture::recorded;
    static size_t tile_count(picture* p) {
        size_t n = 0;
        // The list is circular and the picture's own link is its head, so the walk ends on
        // returning there; an empty list counts 0.
        for (list_node* t = p->tile_list.next; t != &p->tile_list; t = t->next) ++n;
        return n;
    }
};
