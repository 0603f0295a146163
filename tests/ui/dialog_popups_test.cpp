// Dialog pop-up menus: install from a menu resource and the 'ASID' flags, drawing, tracking a
// press through the running dialog, enabling, fitting and disposal.
#include "ui/dialog_popups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/dialogs/popup_controls.h"
#include "platform/draw/quickdraw.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "support/dialog_resources.h"
#include "support/temp_dir.h"

namespace {

using test_support::add_resource;
using test_support::ditl;
using test_support::dlog;

// Writes a menu resource in big-endian order: the id, zeroed size and definition fields, the
// enable flags, the title, then the items. Each item's text carries a one-byte length, so its name
// can be no longer than 255 characters.
std::vector<uint8_t> menu_resource(int16_t id, const std::vector<std::string>& items) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    a.i16(id);
    a.i16(0);
    a.i16(0);
    a.u32(0);
    a.u32(0xFFFFFFFF);  // all enabled
    a.u8(4);
    a.bytes("Size", 4);
    for (const auto& s : items) {
        a.u8(uint8_t(s.size()));
        a.bytes(s.data(), s.size());
        // Icon, key, mark and style bytes, all zero. No item starts out marked, so a check mark
        // found later was put there by the pop-up code.
        a.u8(0);
        a.u8(0);
        a.u8(0);
        a.u8(0);
    }
    // An item of length zero ends the list; without it a reader would run on past the last item.
    a.u8(0);
    return out;
}

// 'ASID': two unused bytes, a count, then (item, two unused bytes, flags) entries.
std::vector<uint8_t> asid(int16_t count, const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
    // The count is written as given, not taken from the entries, so a test can claim more than it
    // stores. Header and entries take 4 bytes each: the fixture's three entries make 16 bytes
    // under a claimed count of 40.
    std::vector<uint8_t> out;
    be::Appender a(out);
    a.u16(0);
    a.i16(count);
    for (auto [item, flags] : entries) {
        a.u8(item);
        a.u16(0);
        a.u8(flags);
    }
    return out;
}

constexpr int16_t kMenuId = 501;
// Rectangles run top, left, bottom, right in dialog coordinates, so the box is 20 pixels high and
// 100 wide.
const Rect kBox{20, 100, 40, 200};
const Rect kLabel{20, 20, 40, 90};

class shell_dialog_popups : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        InitMenus();
        reset_dialog_popups();
        std::string path = dir.file("popups.rsr");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        file = OpenResFileAtPath(path, fsRdWrPerm);
        ASSERT_GT(file, 0);
        add_resource(four_cc("DITL"), 500,
            ditl({{ctrlItem | btnCtrl, {100, 200, 120, 260}, "OK"},
                  {userItem, kBox, ""},
                  {statText, kLabel, "Size:"},
                  {userItem, {60, 100, 76, 200}, ""},
                  {userItem, {90, 20, 110, 100}, ""}}));
        add_resource(four_cc("DLOG"), 500, dlog(Rect{100, 100, 230, 380}, 500));
        add_resource(four_cc("MENU"), kMenuId, menu_resource(kMenuId, {"Small", "Medium", "Large"}));
        // Item 4 native, item 5 listed without the flag; the count claims more than is there.
        add_resource(four_cc("ASID"), 500, asid(40, {{4, 1}, {5, 0}, {4, 0}}));
        // The resources must be in the open file by now: DLOG 500 is looked up there and leads on
        // to DITL 500. The pointer value -1 asks for a window in front of all others.
        dialog = GetNewDialog(500, nullptr, reinterpret_cast<WindowPtr>(-1));
        ASSERT_NE(dialog, nullptr);
        clear_dialog_popups(dialog);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when an ASSERT ended SetUp early, so the dialog and the
        // file may not exist yet.
        if (dialog) {
            dispose_dialog_popups(dialog);
            DisposeDialog(dialog);
        }
        if (file > 0) CloseResFile(file);
        ui_test::stop();
    }

    static int16_t mark_of(MenuHandle m, int16_t item) {
        int16_t mark = 0;
        GetItemMark(m, item, &mark);
        return mark;
    }

    // Destroyed with the fixture, after TearDown has closed the resource file inside it.
    test_support::TempDir dir;
    int16_t file = 0;
    DialogPtr dialog = nullptr;
};

TEST_F(shell_dialog_popups, InstallByIdChecksTheValueAndTakesTheItem) {
    dialog_popup p;
    // Values count menu items from 1, so 2 stands for "Medium", and the check mark is expected on
    // that item alone.
    uint16_t value = 2;
    install_dialog_popup(&p, dialog, 500, 2, 3, kMenuId, nullptr, &value, nullptr, true);
    ASSERT_NE(p.menu, nullptr);
    EXPECT_EQ(GetMHandle(kMenuId), p.menu);  // in the menu list
    EXPECT_EQ(p.native, 0);                 // item 2 is not in the 'ASID'
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.item_rect, kBox);
    EXPECT_EQ(p.label_rect, kLabel);
    EXPECT_EQ(mark_of(p.menu, 1), 0);
    EXPECT_EQ(mark_of(p.menu, 2), checkMark);
    EXPECT_EQ(mark_of(p.menu, 3), 0);
    int16_t type = -1;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog, 2, &type, &h, &box);
    EXPECT_EQ(type, userItem);
    EXPECT_EQ(h, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_dialog_popup_item)));

    // The newest pop-up heads the list; a pop-up without an item stays off it.
    dialog_popup q, loose;
    // Both extra pop-ups use the menu p fetched, passed by handle. Their value is 1 while the mark
    // stays on item 2, which shows that installing without the check flag leaves a shared menu's
    // marks alone.
    uint16_t v2 = 1;
    install_dialog_popup(&q, dialog, 500, 5, kNoPopupItem, kPopupMenuByHandle, p.menu, &v2, nullptr, false);
    install_dialog_popup(&loose, dialog, 500, kNoPopupItem, kNoPopupItem, kPopupMenuByHandle, p.menu, &v2,
                         nullptr, false);
    EXPECT_EQ(dialog_popup_list(dialog), &q);
    EXPECT_EQ(q.next, &p);
    EXPECT_EQ(find_dialog_popup(dialog, 2), &p);
    EXPECT_EQ(mark_of(p.menu, 2), checkMark);  // no check flag: marks untouched

    // One call empties the whole list, p and q together, and the menu they share leaves the menu
    // list with it.
    dispose_dialog_popups(dialog);
    EXPECT_EQ(dialog_popup_list(dialog), nullptr);
    EXPECT_EQ(GetMHandle(kMenuId), nullptr);  // the menu fetched by id is gone
}

TEST_F(shell_dialog_popups, AsidFlagsChooseTheNativeControl) {
    struct Case {
        int16_t asid_id;
        int16_t item;
        uint8_t native;
    };
    // Item 4: the first entry decides (flag set); item 5: listed, flag clear; item 2: not
    // listed; 'ASID' 77 missing: drawn.
    const Case cases[] = {{500, 4, 1}, {500, 5, 0}, {500, 2, 0}, {77, 4, 0}};
    // Each round disposes of its pop-up, so the next one starts with a bare item. The last case
    // depends on that: it uses item 4 again, and a control left from the first case would make
    // HasPopUpControl true.
    for (const auto& c : cases) {
        dialog_popup p;
        uint16_t value = 3;
        install_dialog_popup(&p, dialog, c.asid_id, c.item, kNoPopupItem, kMenuId, nullptr, &value, nullptr, false);
        EXPECT_EQ(p.native, c.native) << c.asid_id << " item " << c.item;
        EXPECT_EQ(HasPopUpControl(dialog, c.item), c.native != 0);
        if (c.native) {
            EXPECT_EQ(GetPopUpControlValue(dialog, c.item), 3);
        }
        dispose_dialog_popups(dialog);
        EXPECT_FALSE(HasPopUpControl(dialog, c.item));
    }
}

// Local (v, h) of the dialog to global: the dialog's content starts at (100, 100).
Point global(int16_t v, int16_t h) { return Point{int16_t(v + 100), int16_t(h + 100)}; }

TEST_F(shell_dialog_popups, PressInTheRunningDialogChoosesAnItem) {
    dialog_popup p;
    uint16_t value = 2;
    install_dialog_popup(&p, dialog, 500, 2, 3, kMenuId, nullptr, &value, nullptr, true);
    DrawDialog(dialog);
    // A pixel in the label's corner, outside its text box's middle, kept to show that the
    // highlighting during tracking is undone afterwards.
    uint32_t label_before = ui_test::window_pixel(dialog, Point{22, 22});
    // The box's top-left is (120, 200) on the screen and the marked item's row opens there:
    // with item 2 marked item 3's row is 136..152; with item 3 marked item 1's row is 88..104.
    struct Case {
        Point release;
        int16_t chosen;
        uint16_t value;
    };
    // The cases build on one another and must keep this order. The first moves the value from 2 to
    // 3, the second leaves it at 3, and only with item 3 marked does a release at 95 fall in item
    // 1's row, 88 to 104.
    const Case cases[] = {
        {{140, 220}, 3, 3},
        {{400, 220}, 0, 3},  // below the menu: nothing
        {{95, 220}, 1, 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        Point release = c.release;
        // ModalDialog does not return until an item is hit, so the mouse actions are queued before
        // it is entered. The release point is captured by value because the action runs later,
        // inside that call.
        dialogs::queue_modal_idle_action([release] {
            ui_test::press(global(30, 150));
            ui_test::move(release);
            ui_test::release(release);
        });
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        ASSERT_EQ(hit, 2);
        EXPECT_EQ(track_dialog_popup(&p), c.chosen) << i;
        EXPECT_EQ(value, c.value) << i;
        for (int16_t item = 1; item <= 3; ++item)
            EXPECT_EQ(mark_of(p.menu, item), item == c.value ? checkMark : 0) << i << " item " << item;
        EXPECT_EQ(ui_test::window_pixel(dialog, Point{22, 22}), label_before);  // inverted back
        ++i;
    }
    // The value is 1 from the last case, so an unchanged 1 after the press shows that a disabled
    // pop-up neither chooses nor writes anything.
    disable_dialog_popup(&p);
    ui_test::press(global(30, 150));
    ui_test::release(global(40, 120));
    EXPECT_EQ(track_dialog_popup(&p), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(shell_dialog_popups, DisablingTwiceInvalidatesOnce) {
    dialog_popup p;
    uint16_t value = 1;
    install_dialog_popup(&p, dialog, 500, 2, 3, kMenuId, nullptr, &value, nullptr, true);
    // ValidRect works on the current port. Validating the whole port empties the update region, so
    // whatever is found there later came from the call under test.
    SetPort(dialog);
    ValidRect(&dialog->portRect);
    RgnHandle update = reinterpret_cast<WindowPeek>(dialog)->updateRgn;
    ASSERT_TRUE(EmptyRgn(update));
    disable_dialog_popup(&p);
    EXPECT_EQ(p.enabled, 0);
    EXPECT_FALSE(EmptyRgn(update));
    // Emptied again, otherwise the area from the first disabling would hide whether the second
    // added any.
    ValidRect(&dialog->portRect);
    disable_dialog_popup(&p);
    EXPECT_TRUE(EmptyRgn(update));
    enable_dialog_popup(&p);
    EXPECT_EQ(p.enabled, 1);
    EXPECT_FALSE(EmptyRgn(update));
}

TEST_F(shell_dialog_popups, BoxShowsTheValuesTextOrNothing) {
    dialog_popup p;
    uint16_t value = 9;  // names no item
    install_dialog_popup(&p, dialog, 500, 2, 3, kMenuId, nullptr, &value, nullptr, false);
    draw_dialog_popup(&p);
    // Counts pixels that are not white inside the box, over rows 22 to 36 and columns 102 to 196.
    // These bounds leave out the frame and the shadow, so only the item's text can count.
    auto ink_inside = [&] {
        int n = 0;
        for (int16_t v = int16_t(kBox.top + 2); v < kBox.bottom - 3; ++v)
            for (int16_t h = int16_t(kBox.left + 2); h < kBox.right - 3; ++h)
                if (ui_test::window_pixel(dialog, Point{v, h}) != 0xFFFFFFu) ++n;
        return n;
    };
    EXPECT_EQ(ink_inside(), 0);
    // Frame on the box less one pixel; the shadow along the last row from left + 3.
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{kBox.top, kBox.left}), 0u);
    // With the box at 20, 100, 40, 200 the frame's far corner is (38, 198). The shadow fills row
    // 39 and column 199, each starting 3 pixels in: (39, 103) is black, (39, 101) is still white.
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{int16_t(kBox.bottom - 2), int16_t(kBox.right - 2)}), 0u);
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{int16_t(kBox.bottom - 1), int16_t(kBox.left + 3)}), 0u);
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{int16_t(kBox.bottom - 1), int16_t(kBox.left + 1)}), 0xFFFFFFu);
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{int16_t(kBox.top + 2), int16_t(kBox.right - 1)}), 0xFFFFFFu);
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{int16_t(kBox.top + 3), int16_t(kBox.right - 1)}), 0u);
    // Only the variable changes; the pop-up was given its address and shows the new value at the
    // next drawing. The bound of 20 is loose, so the test does not hang on exact glyph shapes.
    value = 2;
    draw_dialog_popup(&p);
    EXPECT_GT(ink_inside(), 20);
}

TEST_F(shell_dialog_popups, FitKeepsTheBoxInsideAndUpdateMovesTheCheck) {
    Str255 t;
    c_to_pstring("Styles", t);
    MenuHandle m = NewMenu(600, t);
    c_to_pstring("A very long item name that cannot fit in this small dialog at all", t);
    AppendMenu(m, t);
    c_to_pstring("Short", t);
    AppendMenu(m, t);
    dialog_popup p;
    uint16_t value = 1;
    install_dialog_popup(&p, dialog, 500, 2, kNoPopupItem, kPopupMenuByHandle, m, &value, nullptr, true);
    fit_dialog_popup(&p);
    // The dialog is 280 wide (380 - 100), so the long item name may push the right edge no further
    // than 276.
    EXPECT_EQ(p.item_rect.right, dialog->portRect.right - 4);
    Rect box{};
    int16_t type = 0;
    Handle h = nullptr;
    GetDItem(dialog, 2, &type, &h, &box);
    // The dialog's own item must follow the new rectangle, or presses would be matched against the
    // old one.
    EXPECT_EQ(box, p.item_rect);
    value = 2;
    update_dialog_popup(&p);
    EXPECT_EQ(mark_of(m, 1), 0);
    EXPECT_EQ(mark_of(m, 2), checkMark);
    dispose_dialog_popups(dialog);
    // NewMenu alone does not enter a menu in the menu list, so finding it by id shows it was
    // inserted for the pop-up and left there after disposal.
    EXPECT_EQ(GetMHandle(600), m);  // a menu given by handle stays the caller's
}

}  // namespace
