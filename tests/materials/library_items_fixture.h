/*
 * Keeps the stores that its helpers open in one vector, so that teardown can close those a test
 * leaves open. A test writes pictures built here into a store, then closes and reopens it so that
 * later checks read what reached the file. A store closed early must go through the fixture, which
 * blanks its entry and so spares it a second close. Pictures are not tracked: the test releases
 * them itself.
 */
#pragma once
// Block stores of each kind in a home folder of their own, and the pictures and groups that
// library item tests write into them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "materials/library_items.h"
#include "materials/library_openers.h"
#include "materials/library_store.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"

class library_items_fixture : public library_folder_fixture {
protected:
    // Stores close first, while the file and resource managers they rest on are still up; the base
    // teardown resets those last.
    void TearDown() override {
        for (library_store* s : stores) close_library_store(s);
        reset_library_openers();
        shutdown_tile_manager();
        library_folder_fixture::TearDown();
    }
    // A new, open store of the file type.
    library_store* make_store(const char* name, OSType type) {
        Str255 pname;
        c_to_pstring(name, pname);
        EXPECT_TRUE(create_library_store(pname, kHomeVRefNum, type));
        library_store* s = open_library_store(pname, kHomeVRefNum);
        EXPECT_NE(s, nullptr);
        stores.push_back(s);
        return s;
    }
    // Closes a store this fixture opened.
    void close_held(library_store* s) {
        for (auto& held : stores)
            if (held == s) held = nullptr;
        close_library_store(s);
    }
    library_store* open_held(const unsigned char* name) {
        library_store* s = open_library_store(name, kHomeVRefNum);
        stores.push_back(s);
        return s;
    }
    // Takes the pointer by reference and updates it, so the caller's variable follows the new
    // store; other copies of the old pointer are stale.
    library_store* reopen(library_store*& s) {
        Str255 name;
        // The name is copied out, length byte included, because the store record is not to be read
        // after the close.
        std::memcpy(name, s->name, size_t(s->name[0]) + 1);
        close_held(s);
        s = open_held(name);
        return s;
    }
    static const unsigned char* pname(const char* text) {
        // Eight buffers are used in turn, so a result stays good until the eighth later call and
        // several can appear in one expression.
        static Str255 buffer[8];
        static int next = 0;
        unsigned char* out = buffer[next++ % 8];
        c_to_pstring(text, out);
        return out;
    }
    // A floater of one colour.
    static picture* solid(int16_t width, int16_t height, uint32_t colour, const char* name = "item") {
        picture* p = new_picture(height, width);
        Rect r{0, 0, height, width};
        fill_picture_rect(p, &r, colour, true, false);
        p->node.bounds = r;
        p->opacity = 0xFFFF;
        c_to_pstring(name, p->node.name);
        return p;
    }
    // A picture whose canvas holds no tiles until they are painted.
    static picture* unpainted(int16_t width, int16_t height) {
        // Created at 0 by 0 and sized afterwards, so the tile map set up below starts without
        // painted tiles.
        picture* p = new_picture(0, 0);
        p->height = height;
        p->width = width;
        init_tile_map(&p->canvas, p, width, height, 0);
        p->node.bounds = Rect{0, 0, height, width};
        p->opacity = 0xFFFF;
        return p;
    }
    static void release(cruiser* node) {
        if (!node) return;
        if (node->type == cruiser_picture) free_picture_record(as_picture(node));
        else dispose_cruiser(node);
    }
    // Names of the top-level items in walk order.
    static std::vector<std::string> top_level_names(library_store* s) {
        std::vector<std::string> names;
        // The walk keeps its place in the store, so it must be rewound before each listing.
        rewind_library_store(s);
        OSType type = 0;
        attr_address at{};
        while (Handle h = next_item_record(s, &type, &at)) {
            const auto* d = reinterpret_cast<const uint8_t*>(*h);
            uint32_t flags;
            std::memcpy(&flags, d, 4);
            // Members of a group lack this flag, so a group adds one name however many pictures it
            // holds.
            if (flags & flot_top_level)
                names.emplace_back(reinterpret_cast<const char*>(d + flot_name + 1), d[flot_name]);
            DisposeHandle(h);
        }
        return names;
    }
    std::vector<library_store*> stores;
};
