// The numeric transform dialog through key X and menu 168 item 8: the slant refused from 80
// to 90 degrees, a scale about the source centre, Cancel, and the record and undo step.
#include <cstring>

#include "floater/floater_transform.h"
#include "floater/transform_fixture.h"
#include "platform/core/fixmath.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "ui/dialog_drawing.h"

namespace {

// Runs the numeric transform dialog from start to finish by queueing the user's actions before the
// key or menu command that opens it. The command does not return until the dialog closes, so the
// queued actions run in order from inside its modal loop, and the last one must close it with
// Return or Escape. The tests then compare the floater's transform, the recorded script and the
// undo history with what they held before.
class transform_dialog_test : public transform_test::fixture {
protected:
    picture* transformed() {
        floated();
        menu(168, 7);
        return current();
    }
    // Clicks into a field, replaces its text, then runs `then`.
    static void type_into(int16_t item, const std::string& text) {
        // The action runs after this function has returned, so the item and text are captured by
        // value.
        dialogs::queue_modal_idle_action([item, text] {
            DialogPtr d = FrontWindow();
            // A range of 0 to 32767 selects the whole field, so the typed text replaces the old
            // value instead of joining it.
            SelIText(d, item, 0, 32767);
            ui_test::type(text);
        });
    }
    static void press_key(int key) {
        dialogs::queue_modal_idle_action([key] { ui_test::special_key(key); });
    }
};

TEST_F(transform_dialog_test, SlantFromEightyToNinetyBeepsAndMinusEightyFiveIsTaken) {
    picture* t = transformed();
    // The beep count only grows, so the test compares it with the value read before the dialog
    // opens.
    const uint32_t beeps = SysBeepCount();
    type_into(7, "85");
    press_key(host::kQtKeyEscape);
    key('X');
    EXPECT_GT(SysBeepCount(), beeps);

    start_recording();
    type_into(7, "-85");
    press_key(host::kQtKeyReturn);
    key('X');
    EXPECT_EQ(test_support::records_with_id(recorded_bytes(), 183).size(), 1u);
    transform_parameters p;
    decompose_transform(t->transform, &p);
    // The slant is kept in radians; multiplying by 57.29578, which is 180 / pi, gives degrees.
    EXPECT_NEAR(Fix2X(p.slant) * 57.29578, -85, 0.1);
}

TEST_F(transform_dialog_test, AScaleKeepsTheSourceCentreAndUndoes) {
    picture* t = transformed();
    const floater_transform before = t->transform;
    // The middle of the source of 100 by 50, mapped in place to its position in the document
    // before the scale changes.
    FixedPoint centre{50 << 16, 25 << 16};
    affine_map_point(before, &centre);
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("200");
    });
    press_key(host::kQtKeyReturn);
    menu(168, 8);
    EXPECT_EQ(t->transform.forwards_xx, 2 << 16);
    EXPECT_EQ(t->transform.forwards_yy, 2 << 16);  // constrained: both scales were 100
    FixedPoint now{50 << 16, 25 << 16};
    affine_map_point(t->transform, &now);
    // Doubling the scale alone would carry this point from (90, 55) to (140, 80), so the dialog
    // must also move the destination to hold it still.
    EXPECT_NEAR(Fix2X(now.x), Fix2X(centre.x), 0.01);
    EXPECT_NEAR(Fix2X(now.y), Fix2X(centre.y), 0.01);
    EXPECT_NEAR(t->width, 200, 2);  // the composed slant words round to a hair off 0
    apply_undo(false);
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
}

TEST_F(transform_dialog_test, CancelChangesNothing) {
    picture* t = transformed();
    const floater_transform before = t->transform;
    const undo_record* newest = newest_undo_record(doc);
    start_recording();
    type_into(3, "300");
    press_key(host::kQtKeyEscape);
    key('X');
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
    // An unchanged newest record shows that Cancel adds no undo step, not even one that would
    // restore equal values.
    EXPECT_EQ(newest_undo_record(doc), newest);
    EXPECT_EQ(recorded_text(), "");
}

}  // namespace
