// Pixel maps over program memory, the foreground from a packed colour, the scratch port, list
// definition routes, and the item events of a dialog that lives in a window object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/dialogs/dialogs.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "ui/dialog_item_events.h"
#include "ui/list_definitions.h"
#include "picture/display/pixel_maps.h"
#include "ui/scratch_port.h"
#include "shell/windows/window_objects.h"

namespace {

// Releases a map together with the pixel block it owns. The block goes first, because its address
// is kept in the map record. A null map is accepted, so a test can pass on the result of a refused
// allocation without checking it. Maps whose base is a local array must not come here; those tests
// clear the base themselves.
void free_map(PixMapHandle map) {
    if (!map) return;
    DisposePtr((**map).baseAddr);
    (**map).baseAddr = nullptr;
    DisposePixMap(map);
}

TEST(shell_pixel_maps, new_pixmap_32_owns_width_by_four_by_height_bytes) {
    // The arguments are height, then width, matching the bottom and right of the bounds checked
    // below.
    PixMapHandle map = new_pixmap_32(100, 200);
    ASSERT_NE(map, nullptr);
    const PixMap& m = **map;
    // A row is 200 pixels of 4 bytes, 800 in all. The high bit of rowBytes marks a pixel map as
    // opposed to a plain bitmap, and it makes the signed field negative, hence the cast before
    // comparing.
    EXPECT_EQ(uint16_t(m.rowBytes), 0x8000 | 800);
    EXPECT_EQ(m.bounds, (Rect{0, 0, 100, 200}));
    EXPECT_EQ(m.pixelType, 16);
    EXPECT_EQ(m.pixelSize, 32);
    EXPECT_EQ(m.cmpCount, 3);
    EXPECT_EQ(m.cmpSize, 8);
    EXPECT_EQ(m.pmTable, nullptr);
    ASSERT_NE(m.baseAddr, nullptr);
    // 100 rows of 800 bytes, with no padding or spare row.
    EXPECT_EQ(GetPtrSize(m.baseAddr), 80000);
    free_map(map);
}

TEST(shell_pixel_maps, sizes_a_row_cannot_hold_are_refused) {
    struct size_case {
        int16_t height, width;
        bool made;
    } cases[] = {{1, 4095, true}, {1, 4096, false}, {-1, 10, false}, {10, -1, false}, {0, 0, true}};
    // The row length must stay below 0x4000 bytes: 4095 pixels need 16380 and fit, 4096 need 16384
    // and do not. Negative sides are refused, while an empty 0 by 0 map is still made.
    for (const size_case& c : cases) {
        PixMapHandle map = new_pixmap_32(c.height, c.width);
        EXPECT_EQ(map != nullptr, c.made) << c.height << " x " << c.width;
        free_map(map);
    }
    PixMapHandle map = new_pixmap_32_empty();
    ASSERT_NE(map, nullptr);
    // A refused size must leave the map as it was, so a caller may go on using it after a false
    // result.
    EXPECT_FALSE(set_pixmap_size(map, 10, 4096));
    EXPECT_EQ(uint16_t((**map).rowBytes), 0x8000);  // unchanged
    EXPECT_EQ((**map).bounds, (Rect{0, 0, 0, 0}));
    DisposePixMap(map);
    PixMapHandle grey = new_pixmap_gray8();
    ASSERT_NE(grey, nullptr);
    // The same row limit with one byte for each pixel: 16383 is the widest row that fits, and
    // 16384 reaches 0x4000.
    EXPECT_TRUE(set_pixmap8_size_and_base(grey, 1, 16383, nullptr));
    EXPECT_FALSE(set_pixmap8_size_and_base(grey, 1, 16384, nullptr));
    DisposePixMap(grey);
}

TEST(shell_pixel_maps, short_memory_gives_no_map) {
    size_t budget = GetMemoryBudget();
    // Leaves room for 100,000 bytes beyond what is already in use, enough for small records but
    // far too little for the pixels.
    SetMemoryBudget(MemoryInUse() + 100000);
    PixMapHandle map = new_pixmap_32(1000, 1000);  // 4,000,000 bytes of pixels
    // Read before the map is freed and the budget raised again, so it shows what the failed call
    // left allocated.
    size_t in_use = MemoryInUse();
    // The budget is shared by the whole program, so it is put back before the checks.
    SetMemoryBudget(budget);
    EXPECT_EQ(map, nullptr);
    free_map(map);
    EXPECT_LT(in_use, size_t(4000000));
}

TEST(shell_pixel_maps, an_empty_map_takes_a_size_and_a_base) {
    PixMapHandle map = new_pixmap_32_empty();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(uint16_t((**map).rowBytes), 0x8000);
    EXPECT_EQ((**map).baseAddr, nullptr);
    EXPECT_EQ((**map).bounds, (Rect{0, 0, 0, 0}));
    uint32_t pixels[3 * 7] = {};
    // The pixels belong to the test, not to the map: 7 pixels of 4 bytes give rows of 28 bytes.
    ASSERT_TRUE(set_pixmap_size_and_base(map, 3, 7, reinterpret_cast<Ptr>(pixels)));
    EXPECT_EQ(uint16_t((**map).rowBytes), 0x8000 | 28);
    EXPECT_EQ((**map).bounds, (Rect{0, 0, 3, 7}));
    EXPECT_EQ((**map).baseAddr, reinterpret_cast<Ptr>(pixels));
    // Changing the size alone recomputes the row (5 x 4 = 20) and the bounds but keeps the base.
    // The new size is smaller, so it still fits the array.
    ASSERT_TRUE(set_pixmap_size(map, 2, 5));
    EXPECT_EQ(uint16_t((**map).rowBytes), 0x8000 | 20);
    EXPECT_EQ((**map).baseAddr, reinterpret_cast<Ptr>(pixels));
    (**map).baseAddr = nullptr;
    DisposePixMap(map);
}

TEST(shell_pixel_maps, the_grey_map_has_256_grey_entries) {
    PixMapHandle map = new_pixmap_gray8();
    // A second map, made just to compare the seeds of the two colour tables.
    PixMapHandle other = new_pixmap_gray8();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(other, nullptr);
    const PixMap& m = **map;
    EXPECT_EQ(m.pixelType, 0);
    EXPECT_EQ(m.pixelSize, 8);
    EXPECT_EQ(m.cmpCount, 1);
    EXPECT_EQ(uint16_t(m.rowBytes), 0x8000);
    EXPECT_EQ(m.baseAddr, nullptr);
    ASSERT_NE(m.pmTable, nullptr);
    EXPECT_EQ(ctab_count(m.pmTable), 256);
    const ColorTable& t = **m.pmTable;
    // ctSize holds the index of the last entry, one less than the count.
    EXPECT_EQ(t.ctSize, 255);
    struct entry {
        int i;
        uint16_t component;
    } entries[] = {{0, 0}, {1, 257}, {128, 32896}, {255, 65535}};
    // An 8-bit grey widens to 16 bits by repeating its byte, which is a multiplication by 257: 128
    // gives 32896 and 255 gives the full 65535.
    for (const entry& e : entries) {
        EXPECT_EQ(t.ctTable[e.i].value, e.i);
        EXPECT_EQ(t.ctTable[e.i].rgb.red, e.component);
        EXPECT_EQ(t.ctTable[e.i].rgb.green, e.component);
        EXPECT_EQ(t.ctTable[e.i].rgb.blue, e.component);
    }
    // The packed form repeats the grey in each of its three colour bytes; 200 is 0xC8.
    EXPECT_EQ(ctab_colour(m.pmTable, 200), 0x00C8C8C8u);
    EXPECT_NE(t.ctSeed, (**(**other).pmTable).ctSeed);  // each table its own seed
    uint8_t pixels[4 * 9] = {};
    ASSERT_TRUE(set_pixmap8_size_and_base(map, 4, 9, reinterpret_cast<Ptr>(pixels)));
    // Nine pixels take nine bytes: the row is not rounded up to an even length.
    EXPECT_EQ(uint16_t((**map).rowBytes), 0x8000 | 9);
    EXPECT_EQ((**map).bounds, (Rect{0, 0, 4, 9}));
    (**map).baseAddr = nullptr;
    DisposePixMap(map);
    DisposePixMap(other);
}

// Gives each test a running platform with a 640 by 480 screen, which ports, windows and dialogs
// need, and stops it afterwards.
class shell_pixel_maps_ports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ui_test::start(640, 480)); }
    void TearDown() override { ui_test::stop(); }
};

TEST_F(shell_pixel_maps_ports, set_fore_color_rgb_widens_each_byte) {
    GrafPort port;
    // Opening the port makes it the current one, and the colour calls below act on the current
    // port.
    OpenCPort(&port);
    struct colour_case {
        uint32_t packed;
        RGBColor rgb;
    } cases[] = {{0xFF8000, {65535, 32896, 0}}, {0x123456, {0x1212, 0x3434, 0x5656}},
                 {0xAB000000u | 0x0000FF, {0, 0, 65535}}};
    // 0x12 becomes 0x1212 and 0x80 becomes 0x8080, or 32896. The last case has 0xAB in the top
    // byte, which must not affect the colour.
    for (const colour_case& c : cases) {
        set_fore_color_rgb(c.packed);
        RGBColor got;
        GetForeColor(&got);
        EXPECT_EQ(got.red, c.rgb.red) << std::hex << c.packed;
        EXPECT_EQ(got.green, c.rgb.green) << std::hex << c.packed;
        EXPECT_EQ(got.blue, c.rgb.blue) << std::hex << c.packed;
    }
    ClosePort(&port);
}

TEST_F(shell_pixel_maps_ports, the_scratch_port_builds_regions_and_gives_the_world_back) {
    GrafPort before;
    OpenCPort(&before);
    // Port and device are both noted, since closing the scratch port has to restore both.
    GDHandle device = GetGDevice();

    CGrafPtr scratch = open_scratch_port();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(current_port(), scratch);
    EXPECT_EQ(scratch->portRect, (Rect{-4000, -4000, 4000, 4000}));
    EXPECT_EQ((**scratch->portPixMap).pixelSize, 32);
    EXPECT_EQ((**scratch->portPixMap).pixelType, 16);

    // Far outside the screen: a region is built, and drawing goes nowhere.
    RgnHandle rgn = NewRgn();
    // While a region is open, FrameRect adds its outline to the region instead of drawing it.
    OpenRgn();
    Rect r{-3000, -3500, -2990, -3480};
    FrameRect(&r);
    CloseRgn(rgn);
    EXPECT_EQ((**rgn).rgnBBox, r);
    PaintRect(&r);
    MoveTo(-3999, -3999);
    // Runs almost corner to corner through the port, so it also crosses the coordinates of the
    // real screen. Nothing is compared here; the drawing just has to complete.
    LineTo(3999, 3999);
    DisposeRgn(rgn);

    close_scratch_port(scratch);
    EXPECT_EQ(current_port(), &before);
    EXPECT_EQ(GetGDevice(), device);
    ClosePort(&before);
}

// Two empty procedures with the list definition signature. They are not called; the test compares
// their addresses.
void list_proc_a(int16_t, bool, Rect*, Point, int16_t, int16_t, Handle) {}
void list_proc_b(int16_t, bool, Rect*, Point, int16_t, int16_t, Handle) {}

TEST(shell_pixel_maps, list_definitions_route_to_the_program_procedure) {
    // The routes outlast a test, so they are cleared before and after.
    reset_list_definitions();
    EXPECT_EQ(ldef_proc(130), nullptr);
    EXPECT_EQ(set_ldef_proc(130, list_proc_a), nullptr);  // no 'LDEF' 130 in any open file
    set_ldef_proc(131, list_proc_b);
    // The null result above concerns the resource; the procedure is registered all the same.
    EXPECT_EQ(ldef_proc(130), list_proc_a);
    EXPECT_EQ(ldef_proc(131), list_proc_b);
    // Registering a number again replaces its earlier procedure.
    set_ldef_proc(130, list_proc_b);
    EXPECT_EQ(ldef_proc(130), list_proc_b);
    reset_list_definitions();
}

// A dialog in a window of its own whose items the window object serves.
std::vector<uint8_t> item_list() {
    struct item {
        Rect box;
        uint8_t type;
        std::string data;
    };
    // Item numbers follow the order here, from 1. Adding 128 to the type disables an item, and a
    // left edge moved 8192 to the right (10 becomes 8202) hides it.
    const item items[] = {
        {{10, 10, 30, 80}, 4, "OK"},                  // 1 button
        {{40, 10, 56, 100}, 16, "abc"},               // 2 edit text
        {{60, 10, 76, 100}, 8 | 128, "Label"},        // 3 static text, disabled
        {{80, 10, 96, 100}, 16, "xyz"},               // 4 edit text
        {{100, 8202, 116, 8292}, 16, "hidden"},       // 5 edit text, hidden
        {{120, 10, 136, 100}, 16 | 128, "off"},       // 6 edit text, disabled
        {{140, 10, 156, 100}, 4 | 1, "Check"},        // 7 check box
    };
    // The list starts with a 16-bit count less one, high byte first: seven items are written as 0,
    // 6.
    std::vector<uint8_t> out = {0, uint8_t(std::size(items) - 1)};
    for (const item& it : items) {
        // Four bytes reserved for the item's handle, filled in once the list is in memory.
        for (int i = 0; i < 4; ++i) out.push_back(0);
        for (int16_t v : {it.box.top, it.box.left, it.box.bottom, it.box.right}) {
            out.push_back(uint8_t(uint16_t(v) >> 8));
            out.push_back(uint8_t(v));
        }
        out.push_back(it.type);
        out.push_back(uint8_t(it.data.size()));
        out.insert(out.end(), it.data.begin(), it.data.end());
        // Items start on even offsets: "abc" is followed by a zero byte, "OK" is not.
        if (it.data.size() & 1) out.push_back(0);
    }
    return out;
}

// Kept outside the fixture because the item_hit procedure is a plain function; SetUp clears it for
// each test.
struct hit_seen {
    int16_t item = 0;
    int count = 0;
} hits;
void record_item_hit(window_object*, int16_t item, EventRecord*) {
    hits.item = item;
    ++hits.count;
}

class shell_pixel_maps_dialog_items : public shell_pixel_maps_ports {
protected:
    void SetUp() override {
        shell_pixel_maps_ports::SetUp();
        reset_window_objects();
        init_window_list();
        std::vector<uint8_t> bytes = item_list();
        Handle items = nullptr;
        ASSERT_EQ(PtrToHand(bytes.data(), &items, Size(bytes.size())), noErr);
        Rect box{100, 100, 300, 320};
        const unsigned char title[] = {1, 'P'};
        dialog = NewDialog(nullptr, &box, title, true, floatProc, kFirstWindowOfClass, true, 0,
                           items);
        // The dialog has been made by now, and the tests reach the items through it, not through
        // this handle.
        DisposeHandle(items);
        ASSERT_NE(dialog, nullptr);
        hits = hit_seen{};
    }
    void TearDown() override {
        // The window objects go before the dialog they may refer to, and the platform stops last.
        reset_window_objects();
        DisposeDialog(dialog);
        shell_pixel_maps_ports::TearDown();
    }
    DialogPeek d() const { return reinterpret_cast<DialogPeek>(dialog); }
    // The handle stored for an item: its text for a text item, the control itself for a button or
    // check box.
    Handle text_of(int16_t item) const {
        int16_t type;
        Handle h;
        Rect r;
        GetDItem(dialog, item, &type, &h, &r);
        return h;
    }
    EventRecord press_at(Point local, uint16_t modifiers = 0) const {
        EventRecord e{};
        e.what = mouseDown;
        e.where = local;
        e.modifiers = modifiers;
        return e;
    }
    EventRecord key(char c) const {
        EventRecord e{};
        e.what = keyDown;
        // The cast keeps a character above 127 from spreading its sign into the rest of the
        // message.
        e.message = uint8_t(c);
        return e;
    }
    DialogPtr dialog = nullptr;
};

TEST_F(shell_pixel_maps_dialog_items, tab_moves_through_enabled_visible_fields_and_wraps) {
    // editField counts from 0 and item numbers from 1, so 1 here means item 2.
    ASSERT_EQ(d()->editField, 1);  // the first edit field starts active
    EventRecord tab = key('\t');
    int16_t item = 0;
    EXPECT_TRUE(dialog_item_event(&tab, dialog, &item));
    EXPECT_EQ(item, 4);
    EXPECT_EQ(d()->editField, 3);
    // The active text record edits the item's own handle, so typing shows up in the item without
    // copying back.
    EXPECT_EQ((**d()->textH).hText, text_of(4));
    // From the last one: past the hidden and the disabled field to the first.
    EXPECT_TRUE(dialog_item_event(&tab, dialog, &item));
    EXPECT_EQ(item, 2);
    EXPECT_EQ(d()->editField, 1);
    EXPECT_EQ((**d()->textH).selStart, 0);
    EXPECT_EQ((**d()->textH).selEnd, 3);  // all of "abc"

    EventRecord typed = key('Q');
    EXPECT_TRUE(dialog_item_event(&typed, dialog, &item));
    EXPECT_EQ(item, 2);
    // Tabbing in selected the whole text, so the key replaces "abc" instead of adding to it.
    EXPECT_EQ(std::string(*text_of(2), size_t(GetHandleSize(text_of(2)))), "Q");
}

TEST_F(shell_pixel_maps_dialog_items, clicks_by_item_kind) {
    int16_t item = -1;
    // A disabled item: no hit, and the active field stays.
    EventRecord on_label = press_at(Point{65, 20});
    EXPECT_FALSE(dialog_item_event(&on_label, dialog, &item));
    // The item started at -1, so 0 proves that a miss also writes the result.
    EXPECT_EQ(item, 0);
    EXPECT_EQ(d()->editField, 1);
    EventRecord on_disabled_field = press_at(Point{125, 20});
    EXPECT_FALSE(dialog_item_event(&on_disabled_field, dialog, &item));
    EXPECT_EQ(d()->editField, 1);
    // An edit field becomes the active one.
    EventRecord on_field = press_at(Point{85, 20});
    EXPECT_TRUE(dialog_item_event(&on_field, dialog, &item));
    EXPECT_EQ(item, 4);
    EXPECT_EQ(d()->editField, 3);
    EXPECT_EQ((**d()->textH).hText, text_of(4));
    EXPECT_TRUE((**d()->textH).active);
    // Nothing there.
    EventRecord on_nothing = press_at(Point{180, 200});
    EXPECT_FALSE(dialog_item_event(&on_nothing, dialog, &item));
    // An inactive control is no hit.
    auto check_box = reinterpret_cast<ControlHandle>(text_of(7));
    ASSERT_NE(check_box, nullptr);
    // A highlight of 255 makes a control inactive.
    HiliteControl(check_box, 255);
    EventRecord on_check = press_at(Point{145, 20});
    EXPECT_FALSE(dialog_item_event(&on_check, dialog, &item));
    EXPECT_EQ(d()->editField, 3);
    // A button released inside it is a hit.
    Point local{20, 40};
    // LocalToGlobal converts by the current port, so the dialog must be that port first.
    SetPort(dialog);
    Point global = local;
    LocalToGlobal(&global);
    // The simulated click takes global coordinates, while the event passed on below stays local.
    ui_test::click(global);
    EventRecord on_button = press_at(local);
    EXPECT_TRUE(dialog_item_event(&on_button, dialog, &item));
    EXPECT_EQ(item, 1);
}

TEST_F(shell_pixel_maps_dialog_items, a_dialog_window_object_passes_hits_to_item_hit) {
    window_object o;
    init_window_object(&o, kind_dialog);
    o.methods.attach(&o, dialog);
    // Set after init_window_object, which fills in the methods and would otherwise replace it.
    o.methods.item_hit = record_item_hit;
    EventRecord on_field = press_at(Point{85, 20});  // local, as the event loop hands it on
    o.methods.mouse_down(&o, &on_field);
    EXPECT_EQ(hits.count, 1);
    EXPECT_EQ(hits.item, 4);
    EventRecord on_label = press_at(Point{65, 20});
    o.methods.mouse_down(&o, &on_label);
    // The count stays at 1: a press on the disabled label does not reach item_hit.
    EXPECT_EQ(hits.count, 1);
    o.methods.close(&o);
}

TEST_F(shell_pixel_maps_dialog_items, a_window_without_items_takes_nothing) {
    Rect box{320, 320, 400, 400};
    const unsigned char title[] = {1, 'W'};
    WindowPtr plain =
        NewCWindow(nullptr, &box, title, true, documentProc, kFirstWindowOfClass, true, 0);
    EventRecord e = press_at(Point{10, 10});
    int16_t item = 0;
    // The same call must cope with a window that NewCWindow made and that has no item list, for
    // clicks and for Tab.
    EXPECT_FALSE(dialog_item_event(&e, plain, &item));
    EventRecord tab = key('\t');
    EXPECT_FALSE(dialog_item_event(&tab, plain, &item));
    // TearDown knows just the fixture's dialog, so this window is disposed of here.
    DisposeWindow(plain);
}

}  // namespace
