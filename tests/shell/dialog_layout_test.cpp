// Every item list of the program's dialogs and alerts, laid out in the window of each template
// that names it: each item lies inside the window, a control's title and a static text's words
// fit their box, and no static text, edit field, button, check box or radio meets another
// item, but for what dialog_layout_allowed.h lets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dialog_layout_allowed.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"

namespace {

struct layout_item {
    int16_t number;
    uint8_t type;  // without the disabled bit
    Rect box;
    std::string text;
    bool drawn_title = false;  // a group box's title
};

struct template_window {
    std::string name;  // "DLOG 21", "ALRT 188"
    int16_t width, height;
};

Rect rect_at(const uint8_t* p) {
    return Rect{int16_t(be::get16(p)), int16_t(be::get16(p + 2)), int16_t(be::get16(p + 4)),
                int16_t(be::get16(p + 6))};
}

// The items of a 'DITL' image; false when it is damaged.
bool read_items(const uint8_t* p, size_t size, std::vector<layout_item>* out) {
    if (size < 2) return false;
    const int32_t count = int32_t(int16_t(be::get16(p))) + 1;
    size_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < 14) return false;
        const size_t length = p[at + 13];
        if (size - at - 14 < length) return false;
        layout_item item;
        item.number = int16_t(i + 1);
        item.type = uint8_t(p[at + 12] & 0x7F);
        item.box = rect_at(p + at + 4);
        if (item.type != userItem) item.text.assign(reinterpret_cast<const char*>(p + at + 14), length);
        out->push_back(item);
        at += 14 + length + (length & 1);
    }
    return true;
}

bool is_control(uint8_t type) {
    return type == (ctrlItem | btnCtrl) || type == (ctrlItem | chkCtrl) || type == (ctrlItem | radCtrl);
}

// The items whose place this test holds: texts, fields, buttons, check boxes and radios.
bool is_held(uint8_t type) { return type == statText || type == editText || is_control(type); }

// What the item draws on: an edit field's frame lies 3 pixels outside its box.
Rect drawn_box(const layout_item& item) {
    Rect r = item.box;
    if (item.type == editText) InsetRect(&r, -3, -3);
    return r;
}

bool hidden(const layout_item& item) { return item.box.left >= 8192; }

bool meets(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Rect& r, const Rect& in) {
    return r.top >= in.top && r.left >= in.left && r.bottom <= in.bottom && r.right <= in.right;
}

std::string show(const Rect& r) {
    return "(" + std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right) + ")";
}

std::string name_of(const layout_item& item) {
    static const std::map<uint8_t, const char*> kinds = {
        {userItem, "user item"}, {statText, "text"}, {editText, "field"}, {ctrlItem | btnCtrl, "button"},
        {ctrlItem | chkCtrl, "check box"}, {ctrlItem | radCtrl, "radio"}};
    auto kind = kinds.find(item.type);
    std::string name = std::string(kind == kinds.end() ? "item" : kind->second) + " " + std::to_string(item.number);
    if (!item.text.empty() && item.type != userItem) name += " \"" + item.text.substr(0, 24) + "\"";
    return name;
}

int16_t width_of(const std::string& text) { return TextWidth(text.data(), 0, int16_t(text.size())); }

// The lines the dialog's text drawing breaks `text` into at `width`, as it does: at spaces,
// a word too wide for a line standing alone on it.
int lines_of(const std::string& text, int16_t width, bool* word_too_wide) {
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start, fit = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
            if (end == text.size() || text[end] == ' ' || text[end] == '\r' || text[end] == '\n') {
                if (width_of(text.substr(start, end - start)) <= width)
                    fit = end;
                else if (fit == start)
                    *word_too_wide = true, fit = end;
                else
                    break;
            }
        }
        if (fit == start) fit = end;
        ++lines;
        start = fit;
        while (start < text.size() && text[start] == ' ') ++start;
        if (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
    }
    return lines;
}

// Why the item's words do not fit its box; empty when they do. Texts with "^" take their
// words when shown, and fields their user's.
std::string fit_fault(const layout_item& item) {
    if (item.text.empty() || item.text.find('^') != std::string::npos) return {};
    const int16_t width = int16_t(item.box.right - item.box.left);
    const int16_t height = int16_t(item.box.bottom - item.box.top);
    FontInfo fi;
    GetFontInfo(&fi);
    if (item.type == statText) {
        bool too_wide = false;
        const int lines = lines_of(item.text, width, &too_wide);
        if (too_wide) return "has a word wider than its box " + show(item.box);
        // The last line needs its ascent and descent; the others a whole line each.
        const int needs = (lines - 1) * (fi.ascent + fi.descent + fi.leading) + fi.ascent + fi.descent;
        if (needs > height + 1)
            return "needs " + std::to_string(lines) + " lines (" + std::to_string(needs) + " pixels), its box " +
                   show(item.box) + " holds " + std::to_string(height);
    } else if (item.type == (ctrlItem | btnCtrl)) {
        if (width_of(item.text) + 8 > width) return "title is wider than the button " + show(item.box);
    } else if (is_control(item.type)) {
        // The mark takes 18 pixels before the title.
        if (18 + width_of(item.text) > width)
            return "title (" + std::to_string(width_of(item.text)) + " pixels) runs out of its box " + show(item.box);
        if (height < 12) return "is lower than its mark";
    }
    return {};
}

bool in_group_box(int16_t list, const layout_item& box, const layout_item& other) {
    return dialog_layout::is_group_box(list, box.number) && inside(other.box, box.box);
}

// A group box's title item is hidden and its text drawn over a gap in the box's top edge, 6
// pixels from its left, with 3 pixels clear either side (as draw_group_box does).
void place_group_titles(int16_t list, std::vector<layout_item>& items) {
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (!dialog_layout::is_group_box(list, items[i].number)) continue;
        const Rect& box = items[i].box;
        layout_item& title = items[i + 1];
        title.box = Rect{int16_t(box.top - 6), int16_t(box.left + 6), int16_t(box.top + 6),
                         int16_t(box.left + 12 + width_of(title.text))};
        title.type = userItem;  // drawn by the box: its own words are not laid out
        title.drawn_title = true;
    }
}

class shell_dialog_layout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        ResetResourceManager();
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        const std::string folder = env ? env : TESSARO_BUILD_DIR;
        ASSERT_GT(OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm), 0);
        const Rect bounds{40, 40, 440, 600};
        const unsigned char title[] = {0};
        window_ = NewCWindow(nullptr, &bounds, title, false, 0, reinterpret_cast<WindowPtr>(-1), false, 0);
        ASSERT_NE(window_, nullptr);
        SetPort(window_);
        TextFont(0);  // the items' font and size
        TextSize(12);
    }
    void TearDown() override {
        if (window_) DisposeWindow(window_);
        ResetResourceManager();
        ui_test::stop();
    }
    WindowPtr window_ = nullptr;
};

// The window of every dialog and alert template, by the item list it names.
std::map<int16_t, std::vector<template_window>> template_windows() {
    std::map<int16_t, std::vector<template_window>> windows;
    for (const bool dialog : {true, false}) {
        const char* kind = dialog ? "DLOG" : "ALRT";
        const ResType type = dialog ? four_cc("DLOG") : four_cc("ALRT");
        for (int16_t i = 1; i <= Count1Resources(type); ++i) {
            Handle h = Get1IndResource(type, i);
            int16_t id = 0;
            GetResInfo(h, &id, nullptr, nullptr);
            const size_t needs = dialog ? 20 : 10;
            if (!h || !*h || size_t(GetHandleSize(h)) < needs) {
                ADD_FAILURE() << kind << " " << id << " is damaged";
                continue;
            }
            const auto* p = reinterpret_cast<const uint8_t*>(*h);
            const Rect r = rect_at(p);
            const int16_t items = int16_t(be::get16(p + (dialog ? 18 : 8)));
            windows[items].push_back(template_window{std::string(kind) + " " + std::to_string(id),
                                                     int16_t(r.right - r.left), int16_t(r.bottom - r.top)});
        }
    }
    return windows;
}

TEST_F(shell_dialog_layout, every_item_lies_in_its_window_fits_its_box_and_meets_no_other) {
    const auto windows = template_windows();
    const ResType ditl = four_cc("DITL");
    const int16_t lists = Count1Resources(ditl);
    ASSERT_GT(lists, 100);
    for (int16_t index = 1; index <= lists; ++index) {
        Handle h = Get1IndResource(ditl, index);
        int16_t list = 0;
        GetResInfo(h, &list, nullptr, nullptr);
        std::vector<layout_item> items;
        if (!h || !*h || !read_items(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &items)) {
            ADD_FAILURE() << "item list " << list << " is damaged";
            continue;
        }
        auto shown_in = windows.find(list);
        if (shown_in == windows.end()) {
            ADD_FAILURE() << "item list " << list << " is named by no dialog or alert";
            continue;
        }
        place_group_titles(list, items);
        const std::string where = shown_in->second.front().name + " (item list " + std::to_string(list) + ")";
        for (const template_window& w : shown_in->second) {
            const Rect window{0, 0, w.height, w.width};
            for (const layout_item& item : items)
                if (!hidden(item) && !inside(drawn_box(item), window))
                    ADD_FAILURE() << w.name << " (item list " << list << "): " << name_of(item) << " "
                                  << show(drawn_box(item)) << " leaves its window " << show(window);
        }
        for (const layout_item& item : items) {
            if (hidden(item)) continue;
            std::string fault = fit_fault(item);
            if (item.type == (ctrlItem | radCtrl) || item.type == (ctrlItem | chkCtrl))
                if (item.text.empty()) fault = "has no title";
            if (item.drawn_title && item.box.right > items[size_t(item.number - 2)].box.right - 6)
                fault = "is wider than its group box";
            if (!fault.empty()) ADD_FAILURE() << where << ": " << name_of(item) << " " << fault;
        }
        for (size_t a = 0; a < items.size(); ++a)
            for (size_t b = a + 1; b < items.size(); ++b) {
                const layout_item& one = items[a];
                const layout_item& two = items[b];
                const bool one_held = is_held(one.type) || one.drawn_title, two_held = is_held(two.type) || two.drawn_title;
                if (hidden(one) || hidden(two) || (!one_held && !two_held)) continue;
                if (!meets(drawn_box(one), drawn_box(two))) continue;
                const bool box_and_title = two.drawn_title && two.number == one.number + 1;
                if (box_and_title || in_group_box(list, one, two) || in_group_box(list, two, one) ||
                    dialog_layout::never_shown_together(list, one.number, two.number))
                    continue;
                ADD_FAILURE() << where << ": " << name_of(one) << " " << show(drawn_box(one)) << " meets "
                              << name_of(two) << " " << show(drawn_box(two));
            }
    }
}

// The tables name group boxes that are user items and alternates that exist: an entry left
// over after a layout change would let a later fault through.
TEST_F(shell_dialog_layout, the_allowed_tables_name_items_of_their_lists) {
    auto items_of = [](int16_t list) {
        std::vector<layout_item> items;
        Handle h = Get1Resource(four_cc("DITL"), list);
        if (h && *h) read_items(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &items);
        return items;
    };
    for (const auto& g : dialog_layout::group_boxes) {
        const auto items = items_of(g.list);
        for (int16_t box : g.items) {
            if (!box) break;
            ASSERT_LT(size_t(box), items.size()) << "item list " << g.list << ": " << g.why;
            EXPECT_EQ(items[size_t(box - 1)].type, userItem) << "item list " << g.list << " item " << box;
            EXPECT_EQ(items[size_t(box)].type, statText) << "item list " << g.list << " title " << box + 1;
        }
    }
    for (const auto& a : dialog_layout::alternates)
        EXPECT_LE(size_t(a.last), items_of(a.list).size()) << "item list " << a.list << ": " << a.why;
}

}  // namespace
