// Dialogs and alerts from item-list resources, driven by injected input.
#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/scrap.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "support/dialog_resources.h"
#include "support/temp_dir.h"

namespace {

using test_support::add_resource;
using test_support::alrt;
using test_support::ditl;
using test_support::dlog;

// Each test gets a fresh resource file with dialog 300, alert 400 and the damaged dialog 500.
// Input is injected first and then consumed by the modal call that follows, so the order of
// injections and calls matters.
class platform_dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        scrap::reset();
        textedit::reset();
        std::string path = dir.file("dialogs.rsr");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        ASSERT_GT(OpenResFileAtPath(path, fsRdWrPerm), 0);
        // Items are numbered from 1 in list order, and the tests use those numbers: 1 OK, 2
        // Cancel, 3 and 4 the edit fields, 5 "Name:", 6 the check box, 7 the disabled note. Boxes
        // are top, left, bottom, right in the dialog's own coordinates.
        add_resource(four_cc("DITL"), 300,
            ditl({{ctrlItem | btnCtrl, {100, 200, 120, 260}, "OK"},
                  {ctrlItem | btnCtrl, {100, 120, 120, 180}, "Cancel"},
                  {editText, {20, 100, 36, 250}, ""},
                  {editText, {50, 100, 66, 250}, "12"},
                  {statText, {20, 10, 36, 90}, "Name:"},
                  {ctrlItem | chkCtrl, {76, 10, 92, 100}, "Wet"},
                  {statText | itemDisable, {76, 120, 92, 250}, "Note"}}));
        // With its top left corner at (100, 100), a global point in this dialog is the local one
        // plus 100 each way.
        add_resource(four_cc("DLOG"), 300, dlog(Rect{100, 100, 230, 380}, 300));
        add_resource(four_cc("DITL"), 400,
            ditl({{ctrlItem | btnCtrl, {70, 200, 90, 260}, "OK"},
                  {ctrlItem | btnCtrl, {70, 120, 90, 180}, "Cancel"},
                  {statText, {10, 60, 60, 270}, "Cannot open ^0 because ^1."}}));
        add_resource(four_cc("ALRT"), 400, alrt(Rect{120, 150, 220, 430}, 400));
        std::vector<uint8_t> bad = ditl({{editText, {0, 0, 10, 10}, "abc"}});
        bad.resize(bad.size() - 3);  // the text runs past the end
        add_resource(four_cc("DITL"), 500, bad);
        add_resource(four_cc("DLOG"), 500, dlog(Rect{100, 100, 200, 200}, 500));
        // Without a limit ModalDialog would go on waiting once the injected input is used up. With
        // it the call gives up and reports item 0, which some tests expect.
        dialogs::set_modal_idle_limit(5);
    }
    void TearDown() override {
        ui_test::stop();
        ResetResourceManager();
    }

    // Reads an item's text by way of its handle: GetDItem finds the handle, GetIText copies the
    // text into a Pascal string of at most 255 characters.
    static std::string text(DialogPtr d, int16_t item) {
        int16_t type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        Str255 s;
        GetIText(h, s);
        return pstring_to_std(s);
    }

    // Starting from -1 tells a call that wrote no item apart from one that gave up with 0.
    static int16_t modal() {
        int16_t hit = -1;
        ModalDialog(nullptr, &hit);
        return hit;
    }

    // Clears the pending update and activate events, so that later modal calls begin with the
    // injected input. EventAvail only peeks; GetNextEvent takes the event off. Keys and clicks are
    // outside the mask and stay queued.
    static void serve_updates() {
        EventRecord e;
        while (EventAvail(updateMask | activMask, &e)) {
            GetNextEvent(updateMask | activMask, &e);
            DialogPtr d;
            int16_t hit;
            if (IsDialogEvent(&e)) DialogSelect(&e, &d, &hit);
        }
    }

    test_support::TempDir dir;
};

TEST_F(platform_dialogs, TypingTabReturnAndEscape) {
    DialogPtr d = GetNewDialog(300, nullptr, kFirstWindowOfClass);
    ASSERT_NE(d, nullptr);
    serve_updates();
    // Each character is a separate hit on the active edit field, so three letters need three modal
    // calls.
    ui_test::type("abc");
    EXPECT_EQ(modal(), 3);
    EXPECT_EQ(modal(), 3);
    EXPECT_EQ(modal(), 3);
    EXPECT_EQ(text(d, 3), "abc");

    // Tab moves on and selects the whole field: typing replaces it.
    ui_test::special_key(host::kQtKeyTab);
    // Tab itself is reported as a hit on the field it moves to, before anything is typed there.
    EXPECT_EQ(modal(), 4);
    ui_test::key('7');
    EXPECT_EQ(modal(), 4);
    EXPECT_EQ(text(d, 4), "7");
    // From the last field Tab wraps round to the first.
    ui_test::special_key(host::kQtKeyTab);
    EXPECT_EQ(modal(), 3);
    ui_test::key('z');
    EXPECT_EQ(modal(), 3);
    EXPECT_EQ(text(d, 3), "z");
    ui_test::special_key(host::kQtKeyBackspace);
    EXPECT_EQ(modal(), 3);
    EXPECT_EQ(text(d, 3), "");

    // Return and Enter both answer with the default button, item 1; Escape and Command-period both
    // answer with item 2.
    ui_test::special_key(host::kQtKeyReturn);
    EXPECT_EQ(modal(), ok);
    ui_test::special_key(host::kQtKeyEnter);
    EXPECT_EQ(modal(), ok);
    ui_test::special_key(host::kQtKeyEscape);
    EXPECT_EQ(modal(), cancel);
    ui_test::key('.', cmdKey);
    EXPECT_EQ(modal(), cancel);
    DisposeDialog(d);
}

TEST_F(platform_dialogs, ClicksShiftClickAndClipboard) {
    DialogPtr d = GetNewDialog(300, nullptr, kFirstWindowOfClass);
    ASSERT_NE(d, nullptr);
    serve_updates();
    // The dialog's content starts at (100, 100): item 4's field is at 150..166 x 200..350.
    ui_test::click(Point{158, 201});  // before the first character
    EXPECT_EQ(modal(), 4);
    ui_test::click(Point{158, 345}, shiftKey);  // past the end: selects all of "12"
    EXPECT_EQ(modal(), 4);
    ui_test::key('x', cmdKey);  // cut
    EXPECT_EQ(modal(), 4);
    EXPECT_EQ(text(d, 4), "");
    Handle h = NewHandle(0);
    int32_t offset = 0;
    // GetScrap returns the length of the data it found, here the two characters that were cut.
    ASSERT_EQ(GetScrap(h, four_cc("TEXT"), &offset), 2);
    EXPECT_EQ(std::string(*h, 2), "12");
    // The insertion point ends up after the pasted text, so the second paste appends and gives
    // "1212" rather than replacing the first.
    ui_test::key('v', cmdKey);
    EXPECT_EQ(modal(), 4);
    ui_test::key('v', cmdKey);
    EXPECT_EQ(modal(), 4);
    EXPECT_EQ(text(d, 4), "1212");
    DisposeHandle(h);

    // A check box is hit when released inside; a disabled item is not hit at all.
    ui_test::click(Point{184, 130});
    // Global (184, 130) is local (84, 30), inside the check box's 76..92 by 10..100. The next
    // click, local (84, 200), lands in item 7, which is disabled.
    EXPECT_EQ(modal(), 6);
    ui_test::click(Point{184, 300});
    EXPECT_EQ(modal(), 0);  // nothing hit: the headless run gives up
    // Hidden items are skipped by Tab and by clicks.
    HideDItem(d, 3);
    int16_t type;
    Handle ih;
    Rect box;
    GetDItem(d, 3, &type, &ih, &box);
    // Hiding keeps the item in the list and shifts its box sideways by kHiddenItemOffset;
    // ShowDItem shifts it back to 100.
    EXPECT_EQ(box.left, 100 + kHiddenItemOffset);
    // Makes item 4 the active field. With item 3 hidden it is the one visible edit field, so Tab
    // comes round to it again.
    SelIText(d, 4, 0, 0);
    ui_test::special_key(host::kQtKeyTab);
    EXPECT_EQ(modal(), 4);
    ShowDItem(d, 3);
    GetDItem(d, 3, &type, &ih, &box);
    EXPECT_EQ(box.left, 100);
    DisposeDialog(d);
}

TEST_F(platform_dialogs, AlertShowsParamTextAndTakesItsAnswer) {
    Str255 p0, p1;
    c_to_pstring("pic.rif", p0);
    c_to_pstring("it is damaged", p1);
    ParamText(p0, p1, nullptr, nullptr);
    std::vector<dialogs::AlertShown> seen;
    dialogs::set_alert_observer([&](const dialogs::AlertShown& a) {
        seen.push_back(a);
        // The first alert is answered with item 2. Later ones get 0, which leaves the alert to run
        // on injected input, as the Return key below shows.
        return int16_t(seen.size() == 1 ? 2 : 0);
    });
    EXPECT_EQ(StopAlert(400, nullptr), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 400);
    EXPECT_EQ(seen[0].kind, 1);
    // Only the static text is recorded; the two button titles are not.
    ASSERT_EQ(seen[0].texts.size(), 1u);
    EXPECT_EQ(seen[0].texts[0], "Cannot open pic.rif because it is damaged.");
    EXPECT_EQ(FrontWindow(), nullptr);  // the alert is gone

    // Run on injected keys: Return gives the default item.
    ui_test::special_key(host::kQtKeyReturn);
    EXPECT_EQ(CautionAlert(400, nullptr), ok);
    EXPECT_EQ(Alert(999, nullptr), -1);  // no such alert
}

TEST_F(platform_dialogs, TestInterfaceCapturesAlerts) {
    Str255 p0;
    c_to_pstring("Brushes", p0);
    // ^0 and ^1 get the same string, so the name appears twice in the expected text.
    ParamText(p0, p0, nullptr, nullptr);
    ui_test::answer_alert(1);
    EXPECT_EQ(NoteAlert(400, nullptr), 1);
    ASSERT_EQ(ui_test::alerts_shown().size(), 1u);
    EXPECT_EQ(ui_test::alerts_shown()[0].kind, 2);
    EXPECT_EQ(ui_test::alerts_shown()[0].texts[0], "Cannot open Brushes because Brushes.");
    // No answer queued: the alert runs on the injected Escape.
    ui_test::special_key(host::kQtKeyEscape);
    EXPECT_EQ(CautionAlert(400, nullptr), cancel);
    // An alert that ran on a key is recorded as well as one with a queued answer.
    EXPECT_EQ(ui_test::alerts_shown().size(), 2u);
}

// A user item's procedure is a plain function with no context argument, so it reports through this
// global, which the test clears first.
std::vector<int16_t> g_drawn_items;
void draw_user_item(DialogPtr, int16_t item) { g_drawn_items.push_back(item); }

// A dialog behind the running one (an alert dragged over it uncovers parts of it) is drawn
// again from its items rather than left blank.
TEST_F(platform_dialogs, DialogBehindTheModalOneIsDrawnAgain) {
    DialogPtr back = GetNewDialog(300, nullptr, reinterpret_cast<WindowPtr>(-1));
    ASSERT_NE(back, nullptr);
    serve_updates();
    std::vector<uint8_t> items = ditl({{ctrlItem | btnCtrl, {10, 10, 30, 70}, "OK"}});
    Handle h = test_support::handle_of(items);
    Rect bounds{300, 400, 350, 500};
    // These bounds start at row 300, below the back dialog's last row of 230, so the two do not
    // overlap. The modal loop runs for this one while the other just needs redrawing.
    DialogPtr front = NewDialog(nullptr, &bounds, nullptr, true, dBoxProc, reinterpret_cast<WindowPtr>(-1), false, 0, h);
    DisposeHandle(h);
    ASSERT_NE(front, nullptr);
    SetPort(back);
    // PaintRect fills with the black pen, so a pixel that is not drawn again stays 0. InvalRect
    // then queues the update that the modal call has to serve.
    PaintRect(&back->portRect);  // the uncovered part, erased
    InvalRect(&back->portRect);
    EXPECT_EQ(modal(), 0);
    EXPECT_EQ(ui_test::window_pixel(back, Point{22, 80}), 0xFFFFFFu);  // "Name:" box erased and drawn
    EXPECT_EQ(ui_test::window_pixel(back, Point{5, 5}), 0u);           // no item there: left alone
    DisposeDialog(front);
    DisposeDialog(back);
}

TEST_F(platform_dialogs, UserItemDrawsThroughItsProcedure) {
    DialogPtr d = GetNewDialog(300, nullptr, kFirstWindowOfClass);
    ASSERT_NE(d, nullptr);
    g_drawn_items.clear();
    Rect box{100, 10, 120, 60};
    // Turns the "Name:" text into a user item; the handle parameter carries the drawing procedure
    // instead of data.
    SetDItem(d, 5, userItem, reinterpret_cast<Handle>(draw_user_item), &box);
    int16_t type;
    Handle h;
    Rect got;
    GetDItem(d, 5, &type, &h, &got);
    EXPECT_EQ(type, userItem);
    EXPECT_EQ(h, reinterpret_cast<Handle>(draw_user_item));
    EXPECT_EQ(got, box);
    DrawDialog(d);
    EXPECT_EQ(g_drawn_items, (std::vector<int16_t>{5}));
    // A click on it is a hit (it is enabled).
    ui_test::click(Point{210, 130});
    // The click at global (210, 130) is local (110, 30), inside the new box of 100..120 by 10..60.
    EXPECT_EQ(modal(), 5);
    DisposeDialog(d);
}

// Returning true ends the modal call with *hit as its answer; false leaves the event to the normal
// handling. Character code 27 is Escape.
Boolean escape_means_item_1(DialogPtr, EventRecord* e, int16_t* hit) {
    if (e->what == keyDown && (e->message & charCodeMask) == 27) {
        *hit = 1;
        return true;
    }
    return false;
}

TEST_F(platform_dialogs, FilterSeesEventsFirst) {
    DialogPtr d = GetNewDialog(300, nullptr, kFirstWindowOfClass);
    ASSERT_NE(d, nullptr);
    ui_test::special_key(host::kQtKeyEscape);
    int16_t hit = 0;
    ModalDialog(escape_means_item_1, &hit);
    // Unfiltered, Escape would give item 2, so 1 shows that the filter was asked first.
    EXPECT_EQ(hit, 1);
    DisposeDialog(d);
}

TEST_F(platform_dialogs, DamagedItemListGivesNoDialog) {
    EXPECT_EQ(GetNewDialog(500, nullptr, kFirstWindowOfClass), nullptr);
    // No DLOG 777 was added, so a missing resource must fail like the damaged one: null, and no
    // window left open.
    EXPECT_EQ(GetNewDialog(777, nullptr, kFirstWindowOfClass), nullptr);
    EXPECT_EQ(FrontWindow(), nullptr);
}

}  // namespace
