// Undo of shape edits: a shape's saved points and geometry, and an object's saved attributes,
// come back byte for byte and go again with redo.
#include <cstring>
#include <new>
#include <vector>

#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "picture/tiles/undo_shape_saves.h"
#include "shape/shape_node.h"
#include "tiles_fixture.h"

namespace {

using picture_undo_shape_saves = TilesTest;

// A shape of `n` + 1 control points whose bytes count up from `seed`.
shape_node* make_shape(int16_t n, uint8_t seed) {
    // The node comes from the pointer allocator, so free_shape gives it back with DisposePtr and
    // not with delete.
    auto* s = new (NewPtrClear(sizeof(shape_node))) shape_node{};
    s->node.type = cruiser_shape;
    s->point_count = n;
    // point_count holds one less than the number of points stored: n = 2 allocates 3 *
    // control_point_size bytes.
    s->points = NewHandle((n + 1) * control_point_size);
    for (int32_t i = 0; i < (n + 1) * control_point_size; ++i) (*s->points)[i] = char(seed + i);
    s->node.bounds = Rect{1, 2, 30, 40};
    for (int i = 0; i < 4; ++i) s->fixed_bounds[i] = Fixed((i + 1) << 16);
    s->node.name[0] = 4;
    std::memcpy(s->node.name + 1, "Path", 4);
    return s;
}

// The handle goes first because it is read out of the node, which is gone after DisposePtr.
void free_shape(shape_node* s) {
    DisposeHandle(s->points);
    DisposePtr(reinterpret_cast<Ptr>(s));
}

// Copies the bytes out, so the result still stands after the handle is disposed or replaced. The
// length follows point_count, so comparing two results also compares the number of points.
std::vector<uint8_t> points_of(const shape_node* s) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*s->points);
    return std::vector<uint8_t>(b, b + (s->point_count + 1) * control_point_size);
}

TEST_F(picture_undo_shape_saves, undo_gives_back_the_saved_points_and_redo_the_edit) {
    picture* p = make_picture(100, 100);
    current_picture = p;
    shape_node* s = make_shape(2, 7);
    const std::vector<uint8_t> before = points_of(s);
    ASSERT_TRUE(begin_object_undo(196));
    ASSERT_NE(undo_save_shape_points(&s->node), nullptr);
    // The edit: one point fewer, other bytes, other bounds.
    DisposeHandle(s->points);
    // Count and handle must change together, since points_of reads point_count + 1 points: a count
    // of 1 matches the two points allocated next.
    s->point_count = 1;
    s->points = NewHandle(2 * control_point_size);
    std::memset(*s->points, 0x5A, 2 * control_point_size);
    s->node.bounds = Rect{5, 5, 9, 9};
    s->fixed_bounds[0] = 0;
    const std::vector<uint8_t> edited = points_of(s);

    apply_undo(false);
    EXPECT_EQ(s->point_count, 2);
    EXPECT_EQ(points_of(s), before);
    Rect want{1, 2, 30, 40};
    EXPECT_EQ(std::memcmp(&s->node.bounds, &want, sizeof want), 0);
    EXPECT_EQ(s->fixed_bounds[0], Fixed(1 << 16));
    apply_redo();
    EXPECT_EQ(s->point_count, 1);
    EXPECT_EQ(points_of(s), edited);
    free_picture_undo_records(p);  // the saved points go with the record
    free_shape(s);
}

TEST_F(picture_undo_shape_saves, undo_gives_back_an_attribute_save_byte_for_byte) {
    picture* p = make_picture(100, 100);
    current_picture = p;
    shape_node* s = make_shape(1, 3);
    s->fill_colour = 0x123456;
    s->stroke_width = 5 << 16;
    s->fill_opacity = 0x8000;
    s->cap_join = 0x21;
    // The copy holds the points handle itself, not the points, so the comparison below also
    // requires undo to leave the same handle in the node.
    const shape_node before = *s;
    ASSERT_TRUE(begin_undo(p, 35, 214));
    ASSERT_NE(undo_save_object_attributes(&s->node), nullptr);
    s->fill_colour = 0xABCDEF;
    // stroke_colour, like miter_limit and shape_flags below, was not set by the test before the
    // save, yet undo has to bring its old value back too.
    s->stroke_colour = 0x010203;
    s->stroke_width = 1 << 16;
    s->miter_limit = 2 << 16;
    s->fill_opacity = 1;
    s->cap_join = 0;
    s->shape_flags = 0xFFFF;
    // Lowering the length byte from 4 to 3 turns "Path" into "Pat" without touching the
    // characters.
    s->node.name[0] = 3;
    const shape_node edited = *s;

    apply_undo(false);
    EXPECT_EQ(std::memcmp(s, &before, sizeof before), 0);
    apply_redo();
    EXPECT_EQ(std::memcmp(s, &edited, sizeof edited), 0);
    free_picture_undo_records(p);
    free_shape(s);
}

}  // namespace
