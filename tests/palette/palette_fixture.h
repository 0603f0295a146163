/*
 * Builds palette parts on the heap with plain field values, so a test can assemble a palette
 * without loading resources. State records attach themselves to their palette, while objects and
 * radio groups are returned for the caller to place. The fixture deletes the palettes handed to
 * keep() and resets the shared palette subsystem and alert log around each test, so the alert
 * helpers see just what the current test raised.
 */
#pragma once
// Palettes built in memory for the palette tests, and the alerts they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace palette_test {

// Writes a length-prefixed string with no terminator: "Felt" becomes the byte 4 and four letters.
// The text must fit in 255 bytes, and `to` needs one byte more than its length.
inline void name(unsigned char* to, const char* text) {
    const size_t n = std::strlen(text);
    to[0] = uint8_t(n);
    std::memcpy(to + 1, text, n);
}

inline palette_object* object(uint16_t kind, int16_t number, Rect r, int16_t instance = -1) {
    auto* o = new palette_object;
    o->kind = kind;
    o->number = number;
    o->rect = o->extent = r;
    o->instance = instance;
    o->flags = object_clickable;
    return o;
}

inline radio_group* group(int16_t first, int16_t count, int16_t instance) {
    auto* g = new radio_group;
    g->first_object = first;
    g->button_count = count;
    g->instance = instance;
    g->chosen_index = 0;
    return g;
}

// Appends to the palette's states, so the order of calls sets their order there; p must not be
// null.
inline palette_state* state(palette_record* p, int16_t number, int16_t width, int16_t height) {
    auto* s = new palette_state;
    s->number = number;
    s->width = width;
    s->height = height;
    s->palette = p;
    p->states.push_back(s);
    return s;
}

// The texts of the text alerts shown since the log was cleared.
inline std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const alert_record& a : alert_log())
        if (a.kind == alert_kind::text) out.push_back(a.text);
    return out;
}

// Matches the whole text exactly; a fragment of an alert does not count.
inline bool shown(const std::string& text) {
    for (const std::string& t : texts())
        if (t == text) return true;
    return false;
}

// The three face pieces of a push button 20 high, grey.
inline void load_face_pieces() {
    interface_resources_state& ir = interface_resources();
    for (Handle* h : {&ir.face_left, &ir.face_right, &ir.face_middle}) {
        const int16_t w = h == &ir.face_middle ? 1 : 4;
        *h = new_quick_pic(20, w);
        Rect all{0, 0, 20, w};
        quick_pic_fill_rect(*h, &all, 0x909090);
    }
    ir.left_height = 20;
    ir.left_width = ir.right_width = 4;
}

struct palette_fixture : ::testing::Test {
    void SetUp() override {
        reset_palette_subsystem();
        alert_log_clear();
    }
    void TearDown() override {
        auto& list = palette_list();
        // Every owned palette leaves the shared list before the first is deleted, so the list
        // never holds a dangling pointer to one.
        for (palette_record* p : owned) list.erase(std::remove(list.begin(), list.end(), p), list.end());
        for (palette_record* p : owned) {
            unregister_palette(p);
            dispose_palette_records(p);
            delete p;
        }
        owned.clear();
        reset_palette_subsystem();
        alert_log_clear();
    }
    // Passes null through unrecorded. Keep a palette once: a second entry would delete it twice.
    palette_record* keep(palette_record* p) {
        if (p) owned.push_back(p);
        return p;
    }
    std::vector<palette_record*> owned;
};

}  // namespace palette_test
