#pragma once
// Description documents built in memory for the compiler's tests: layers with notes, names
// and pixels over a clean tile manager, a writable application resource file, no windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "floater/layer_tree_fixture.h"
#include "palette/compiler/palette_description.h"
#include "palette/compiler/palette_documents.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/palette_table.h"
#include "palette_fixture.h"
#include "picture/tiles_fixture.h"
#include "platform/resources/resources.h"
#include "shell/startup/startup.h"

namespace compiler_test {

inline void set_text(unsigned char* to, size_t room, const std::string& s) {
    const size_t n = std::min(s.size(), room - 1);
    to[0] = uint8_t(n);
    std::memcpy(to + 1, s.data(), n);
}

inline void set_note(cruiser* node, const std::string& text) {
    allocate_note_text(node);
    std::memset(node->note, 0, 256);
    set_text(node->note, 256, text);
}

class compiler_fixture : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        reset_palette_subsystem();
        reset_palette_compiler_build();
        palette_compiler().note_errors = palette_compiler().header_errors = 0;
        compiler_makes_windows() = false;
        palette_build_counts_now() = palette_build_counts{};
        path = dir_.file("TESSARO4.RSR");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        ref = OpenResFileAtPath(path, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        UseResFile(ref);
        startup().app_resource_file = ref;
        alert_log_clear();
    }
    void TearDown() override {
        delete_all_palettes();
        reset_palette_compiler_build();
        for (picture* d : documents) {
            layer_test::tree_owner{d};
            free_note_text(&d->node);
        }
        compiler_makes_windows() = true;
        CloseResFile(ref);
        reset_palette_subsystem();
        TilesTest::TearDown();
    }

    // A document picture named `file` with its own note (none when empty).
    picture* document(const std::string& file, const std::string& note, int16_t width = 200, int16_t height = 100) {
        picture* d = make_picture(height, width);
        EXPECT_NE(d, nullptr);
        set_text(d->file_name, 64, file);
        if (!note.empty()) set_note(&d->node, note);
        documents.push_back(d);
        return d;
    }
    // An image layer over `r` in one colour, with a name and a note.
    cruiser* layer(cruiser* owner, const std::string& note, Rect r, const std::string& name = "",
                   uint32_t colour = 0x00336699) {
        picture* f = layer_test::floater(r.left, r.top, int16_t(r.right - r.left), int16_t(r.bottom - r.top), colour);
        EXPECT_NE(f, nullptr);
        set_text(f->node.name, 33, name);
        if (!note.empty()) set_note(&f->node, note);
        // The compiler walks a list from its end: each new layer goes to the front, so layers
        // are compiled in the order they are made.
        list_insert(&owner->children, &f->node.links);
        return &f->node;
    }
    cruiser* group(cruiser* owner, const std::string& note) {
        group_cruiser* g = new_group_cruiser();
        if (!note.empty()) set_note(g, note);
        list_insert(&owner->children, &g->links);
        return g;
    }
    // The palette the compiler works on, without a document.
    palette_record* current_palette(int16_t number = 3, const char* title = "Brushes") {
        picture* d = document(std::string(title) + ".pMain", "PALETTE " + std::to_string(number));
        EXPECT_TRUE(begin_palette_description(title, d, number, 0, 0));
        return palette_compiler().palette;
    }
    std::vector<std::string> messages() { return palette_test::texts(); }

    std::string path;
    int16_t ref = 0;
    std::vector<picture*> documents;
};

}  // namespace compiler_test
