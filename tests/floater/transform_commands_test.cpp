// Free transform, commit and the transform records through the Orientation menu, the keys
// and played scripts: what each records, what undo brings back, and the refused transforms.
#include <cmath>
#include <cstring>

#include "floater/floater_transform.h"
#include "floater/transform_fixture.h"
#include "platform/core/fixmath.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"

namespace {

using transform_test::bytes;

// Drives the transform commands on a floated selection through menu 168, key presses and played
// script text, and checks the current floater, the recorded bytes and the undo steps. Free
// transform and commit each put a new picture in the floater's place, while set_transform alters
// the transformed picture where it stands. Undo and redo are therefore checked by picture identity
// for the first two and by the transform's contents for the last. Most cases float a selection
// first, start recording only afterwards, and read the current picture again after a command that
// may replace it.
class transform_commands_test : public transform_test::fixture {};

// One set_transform command spread over three lines: both matrices are the identity, and a
// destination of 40.5 puts the default floater, whose left edge is 40, half a pixel to the right.
constexpr const char* half_pixel_right =
    "set_transform retain_mask 0 interpolation 0 source_x 0 source_y 0 forwards_xx 1 forwards_xy 0\n"
    "commit2 forwards_yx 0 forwards_yy 1 backwards_xx 1 backwards_xy 0\n"
    "commit3 backwards_yx 0 backwards_yy 1 dest_x 40.5 dest_y 30\n";

TEST_F(transform_commands_test, FreeTransformFromTheMenuRecordsAndUndoes) {
    picture* f = floated();
    ASSERT_NE(f, nullptr);
    const auto pixels = test_support::canvas_pixels(f);
    EXPECT_TRUE(enabled(168, 7));
    EXPECT_FALSE(enabled(168, 8));
    EXPECT_FALSE(enabled(168, 9));

    // Recording starts after the selection is floated, so the bytes hold only what the menu item
    // records.
    start_recording();
    menu(168, 7);
    const bytes rec = recorded_bytes();
    // Eight bytes is a header alone: the command number in the first word and the record's length
    // from byte 4, with no arguments after it.
    ASSERT_EQ(rec.size(), 8u);
    EXPECT_EQ(be::get16(&rec[0]), 184);
    picture* t = current();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t, f);
    EXPECT_EQ(t->reference_kind, 1);
    EXPECT_EQ(t->source_picture, f);
    EXPECT_EQ(t->node.bounds, (Rect{30, 40, 80, 140}));
    // The document's selection rectangle has to agree with the floater that replaced the old one.
    EXPECT_EQ(doc->node.bounds, t->node.bounds);
    EXPECT_TRUE(list_is_empty(&t->frisket_list));
    EXPECT_EQ(test_support::canvas_pixels(t).size(), pixels.size());
    EXPECT_FALSE(enabled(168, 7));
    EXPECT_TRUE(enabled(168, 8));
    EXPECT_TRUE(enabled(168, 9));
    // The floater left the tree; the transformed one took its place.
    EXPECT_EQ(doc->node.children.next, &t->node.links);
    // The child list is circular, so a next link leading back to the document's list head shows
    // that the new picture is the only child.
    EXPECT_EQ(t->node.links.next, &doc->node.children);

    // Undo has to bring back the very same picture object, not an equal copy, so pointers are
    // compared; redo is held to the same rule.
    apply_undo(false);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(doc->node.children.next, &f->node.links);
    EXPECT_EQ(test_support::canvas_pixels(f), pixels);
    apply_redo();
    EXPECT_EQ(current(), t);
}

// Commit renders with bilinear sampling even when the floater is shown with interpolation 0. The
// half-pixel shift matters here, because the two modes must give different pixels for the
// comparison to prove anything.
TEST_F(transform_commands_test, CommitGivesBilinearPixelsOfItsOwn) {
    picture* f = floated();
    menu(168, 7);
    play(half_pixel_right);
    picture* t = current();
    ASSERT_EQ(t->transform.dest_x, X2Fix(40.5));
    EXPECT_EQ(t->interpolation, 0);
    // What bilinear shows of the same words.
    t->interpolation = 1;
    // Changing the interpolation field leaves the canvas as it was; the picture has to be rendered
    // again before its pixels are read.
    ASSERT_TRUE(render_transformed_picture(t));
    const auto bilinear = test_support::canvas_pixels(t);
    // The floater goes back to interpolation 0 before the commit, so bilinear pixels in the result
    // can only come from the commit itself.
    t->interpolation = 0;
    ASSERT_TRUE(render_transformed_picture(t));
    ASSERT_NE(test_support::canvas_pixels(t), bilinear);

    start_recording();
    menu(168, 9);
    EXPECT_EQ(recorded_text(), "commit_transform\n");
    picture* c = current();
    ASSERT_NE(c, t);
    EXPECT_EQ(c->reference_kind, 0);
    EXPECT_EQ(c->source_picture, nullptr);
    // The transformed picture held interpolation 0 pixels just before the commit, yet the new
    // picture matches the bilinear rendering saved above.
    EXPECT_EQ(test_support::canvas_pixels(c), bilinear);
    EXPECT_TRUE(enabled(168, 7));
    EXPECT_FALSE(enabled(168, 9));

    // Undoing the commit returns the transformed picture with its link to the source intact, so it
    // could be transformed again.
    apply_undo(false);
    EXPECT_EQ(current(), t);
    EXPECT_EQ(t->reference_kind, 1);
    EXPECT_EQ(t->source_picture, f);
    apply_redo();
    EXPECT_EQ(current(), c);
}

TEST_F(transform_commands_test, PlayedCommandsDoTheSameAsTheMenu) {
    picture* f = floated();
    start_recording();
    menu(168, 7);
    play(half_pixel_right);
    menu(168, 9);
    // Taking the bytes also ends the recording, so neither the undos nor the replay below add to
    // the script.
    const bytes script = recorded_bytes();
    const auto by_menu = test_support::canvas_pixels(current());
    // Played commands are recorded as well as menu commands, so the script holds the whole
    // sequence of free transform, set_transform and commit.
    EXPECT_EQ(test_support::records_with_id(script, 183).size(), 1u);

    // Back to the plain floater, then the recorded script again.
    apply_undo(false);
    // Each of the three commands is one undo step: the commit goes first, then set_transform, then
    // the free transform.
    apply_undo(false);
    apply_undo(false);
    ASSERT_EQ(current(), f);
    test_support::play_script_bytes(script);
    ASSERT_NE(current(), f);
    EXPECT_EQ(current()->reference_kind, 0);
    EXPECT_EQ(test_support::canvas_pixels(current()), by_menu);
}

TEST_F(transform_commands_test, SetTransformTextAndRecord) {
    bool ok = false;
    const bytes b = test_support::compile_script_text(half_pixel_right, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(be::get16(&b[0]), 183);
    // The length counts the header too: 8 bytes of header and 52 of arguments make 60.
    EXPECT_EQ(be::get32(&b[4]), 60u);
    // The destination's x lies 44 bytes into the arguments: 4 bytes come before the source point,
    // then 8 for that point and 32 for the two matrices of four words. It is stored big-endian in
    // 16.16 fixed point.
    EXPECT_EQ(be::get32(&b[8 + 4 + 40]), uint32_t(X2Fix(40.5)));
    const std::string printed = test_support::print_script_records(b);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3);
    // Printing gives back the three-line form, and compiling that text must yield identical bytes,
    // so no value may lose precision on the way through text.
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), b);

    // Parse errors: a missing continuation keyword, extra text, a retain mask of 2.
    const struct {
        std::string text;
        uint16_t error;
    } bad[] = {
        {"set_transform retain_mask 0 interpolation 0 source_x 0 source_y 0 forwards_xx 1 forwards_xy 0\n"
         "commit3 backwards_yx 0\n",
         parse_wrong_line_keyword},
        {"set_transform retain_mask 0 interpolation 0 source_x 0 source_y 0 forwards_xx 1 forwards_xy 0 9\n",
         parse_extra_text},
        {"set_transform retain_mask 2 interpolation 0\n", parse_above_maximum},
    };
    // Each text must fail with its own error code, not merely fail, so a parser that stops for the
    // wrong reason is caught.
    for (const auto& c : bad) {
        test_support::compile_script_text(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(parse_error(), c.error) << c.text;
    }
}

// Playing set_transform on a plain floater changes nothing but still records the command, whereas
// a matrix refused on a transformed floater is not recorded.
TEST_F(transform_commands_test, SetTransformPlayedWithoutATransformedFloater) {
    picture* f = floated();
    const auto pixels = test_support::canvas_pixels(f);
    start_recording();
    play(half_pixel_right);
    const bytes rec = recorded_bytes();
    EXPECT_EQ(test_support::records_with_id(rec, 183).size(), 1u);  // recorded again
    EXPECT_EQ(current(), f);
    EXPECT_EQ(f->reference_kind, 0);
    EXPECT_EQ(test_support::canvas_pixels(f), pixels);

    // A singular matrix is refused and not recorded.
    menu(168, 7);
    picture* t = current();
    // A copy by value, so that the comparisons below cover every word of the transform and a
    // half-applied refusal would show.
    const floater_transform before = t->transform;
    start_recording();
    // The forward matrix has rows (1, 2) and (1, 2), so its determinant is 1 * 2 - 2 * 1 = 0 and
    // it has no inverse.
    play("set_transform retain_mask 0 interpolation 0 source_x 0 source_y 0 forwards_xx 1 forwards_xy 2\n"
         "commit2 forwards_yx 1 forwards_yy 2 backwards_xx 1 backwards_xy 0\n"
         "commit3 backwards_yx 0 backwards_yy 1 dest_x 0 dest_y 0\n");
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
    // So is one whose result passes 32,767 pixels a side.
    play("set_transform retain_mask 0 interpolation 0 source_x 0 source_y 0 forwards_xx 400 forwards_xy 0\n"
         "commit2 forwards_yx 0 forwards_yy 1 backwards_xx 0.0025 backwards_xy 0\n"
         "commit3 backwards_yx 0 backwards_yy 1 dest_x 0 dest_y 0\n");
    // The source is 100 pixels wide, so a horizontal scale of 400 would need 40,000 pixels.
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
}

// A set_transform changes the current picture in place, so undo must restore its transform,
// interpolation and pixels without exchanging the picture.
TEST_F(transform_commands_test, SetTransformIsOneUndoStep) {
    floated();
    menu(168, 7);
    picture* t = current();
    const floater_transform before = t->transform;
    const auto pixels = test_support::canvas_pixels(t);
    play("set_transform retain_mask 0 interpolation 1 source_x 0 source_y 0 forwards_xx 0 forwards_xy -1\n"
         "commit2 forwards_yx 1 forwards_yy 0 backwards_xx 0 backwards_xy 1\n"
         "commit3 backwards_yx -1 backwards_yy 0 dest_x 100 dest_y 20\n");
    // The matrix is a quarter turn, so the source of 100 by 50 comes out 50 wide and 100 high.
    EXPECT_EQ(t->height, 100);
    EXPECT_EQ(t->width, 50);
    EXPECT_EQ(t->interpolation, 1);
    ASSERT_FALSE(list_is_empty(&t->frisket_list));
    // The transformed picture carries an outline of four points in its frisket list. Its name is a
    // Pascal string with the length in byte 0, and only the start of the name is compared.
    const frisket* outline = as_frisket(t->frisket_list.next);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(outline->name + 1), outline->name[0]).rfind("Transform ", 0), 0u);
    EXPECT_EQ(outline->point_count, 4);
    apply_undo(false);
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
    EXPECT_EQ(t->interpolation, 0);
    EXPECT_EQ(test_support::canvas_pixels(t), pixels);
    EXPECT_EQ(current(), t);
}

// The duplicate transform is state of its own, set by playing the record and read back through
// duplicate_transform(). A scale of 0.005 is below the parser's minimum.
TEST_F(transform_commands_test, DuplicateTransformRecordAndQuarterTurn) {
    bool ok = false;
    const bytes b = test_support::compile_script_text(
        "set_duplicate_transform h_offset 3 v_offset 4 h_scale 1 v_scale 1 slant 0 angle 90\n", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(be::get16(&b[0]), 228);
    test_support::compile_script_text(
        "set_duplicate_transform h_offset 3 v_offset 4 h_scale 0.005 v_scale 1 slant 0 angle 90\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), parse_below_minimum);

    floated();  // a picture to play on
    start_recording();
    test_support::play_script_bytes(b);
    EXPECT_EQ(recorded_bytes(), b);
    const floater_transform& d = duplicate_transform();
    // The offset of 3 is held as 16.16 fixed point, hence the shift by 16.
    EXPECT_EQ(d.dest_x, 3 << 16);
    // The source's x axis points up the screen, its y axis to the right.
    EXPECT_NEAR(Fix2X(d.forwards_xx), 0, 1e-3);
    EXPECT_NEAR(Fix2X(d.forwards_yx), -1, 1e-3);
    EXPECT_NEAR(Fix2X(d.forwards_xy), 1, 1e-3);
    EXPECT_NEAR(Fix2X(d.forwards_yy), 0, 1e-3);
    // The backward matrix is the inverse of the forward one. For a pure rotation that is the
    // transpose, so backwards_yx equals forwards_xy, which is 1.
    EXPECT_NEAR(Fix2X(d.backwards_yx), 1, 1e-3);
    // The script list labels its values.
    Str255 label;
    GetIndString(label, 24, 371);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label + 1), label[0]), "Slant (degrees)");
}

// A slant of 90 degrees, or that plus any number of half turns, has no finite tangent, so
// composing must return false and leave the caller's transform as it was. Angles and slants are
// passed in radians.
TEST_F(transform_commands_test, ComposeRefusesAQuarterTurnOfSlant) {
    floater_transform t = identity_transform(0, 0);
    const floater_transform before = t;
    for (double degrees : {90.0, -90.0, 270.0}) {
        transform_parameters p{0x10000, 0x10000, 0, X2Fix(degrees * M_PI / 180.0)};
        EXPECT_FALSE(compose_transform(p, &t)) << degrees;
        EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    }
    // Decompose and compose agree.
    transform_parameters p{X2Fix(1.5), X2Fix(0.5), X2Fix(0.6), X2Fix(0.3)};
    // Composing and then decomposing has to return the same four parameters, within the rounding
    // of fixed-point words.
    ASSERT_TRUE(compose_transform(p, &t));
    transform_parameters back;
    decompose_transform(t, &back);
    EXPECT_NEAR(Fix2X(back.h_scale), 1.5, 1e-3);
    EXPECT_NEAR(Fix2X(back.v_scale), 0.5, 1e-3);
    EXPECT_NEAR(Fix2X(back.angle), 0.6, 1e-3);
    EXPECT_NEAR(Fix2X(back.slant), 0.3, 1e-3);
}

}  // namespace

namespace {

// A transformed floater nudged with an arrow moves its destination with its rectangle, so
// that Commit leaves it where it was moved; a duplicate shows the same source, held once more.
TEST_F(transform_commands_test, AMovedTransformedFloaterCommitsWhereItWasMoved) {
    floated();
    set_current_tool(7);
    menu(168, 7);
    picture* t = current();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->reference_kind, 1);
    picture* source = t->source_picture;
    // Taken before the duplicate is made, so the check below measures just the one extra use of
    // the shared source.
    const int16_t uses = source->ref_count;
    // Characters 29 and 31 are the right and down arrows. Each moves the floater one pixel, and
    // the destination has to follow to (41, 31), the rectangle's new left and top.
    key(29);
    key(31);
    EXPECT_EQ(t->node.bounds, (Rect{31, 41, 81, 141}));
    EXPECT_EQ(t->transform.dest_x, X2Fix(41));
    EXPECT_EQ(t->transform.dest_y, X2Fix(31));

    play("floating_duplicate_selection\n");
    picture* copy = current();
    ASSERT_NE(copy, t);
    EXPECT_EQ(copy->reference_kind, 1);
    EXPECT_EQ(copy->source_picture, source);
    EXPECT_EQ(std::memcmp(&copy->transform, &t->transform, sizeof t->transform), 0);
    EXPECT_EQ(source->ref_count, uses + 1);

    // The duplicate is now the current floater, so it is the one committed; it lies exactly over
    // the picture it was copied from.
    menu(168, 9);
    picture* committed = current();
    ASSERT_NE(committed, nullptr);
    EXPECT_EQ(committed->reference_kind, 0);
    EXPECT_EQ(committed->node.bounds, (Rect{31, 41, 81, 141}));
}

}  // namespace
