/*
 * Checks the pen and method blocks that describe the current brush: their start-up values, their
 * byte layout, the fields worked out from angle and thinness, how a stored record is taken over,
 * and which changes call for new dabs. The current blocks and the built pen block are
 * program-wide, and the tests write straight into them through references. A stored record is an
 * image of the pen block followed by the method block, so the layout checks guard records already
 * on disk. The rebuild check compares the current pen with the built one, so a test copies the
 * first into the second before it changes a field.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"

namespace {

// Resets the shared blocks before a test, since a test writes into them and leaves them changed.
class brush_variant : public ::testing::Test {
protected:
    void SetUp() override { reset_brush_variant(); }
};

// Copies an object's raw bytes, so that gaps and reserved parts can be checked as well as the
// named fields.
std::vector<uint8_t> bytes_of(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Puts the value together from single bytes, lowest first, so it works at offsets such as 2 where
// a direct 32-bit read would be misaligned. Widening before the shift keeps the top byte out of
// the sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST_F(brush_variant, StartUpValues) {
    std::vector<uint8_t> pen = bytes_of(&current_pen(), sizeof(pen_block));
    // Fatal if it fails, because the reads below index into the bytes by fixed positions.
    ASSERT_EQ(pen.size(), 114u);
    EXPECT_EQ(le32(pen, 2), 0x10000u);   // min_size 1.0
    EXPECT_EQ(le32(pen, 6), 0x40000u);   // max_size 4.0
    EXPECT_EQ(le32(pen, 10), 0x1028Fu);  // percent_of_size 1.01
    EXPECT_EQ(le32(pen, 18), 0x28Fu);    // thinness 0.01
    for (size_t i = 0; i < pen.size(); ++i) {
        // Bytes 2 to 13 are the three 4-byte fields min_size, max_size and percent_of_size, and
        // bytes 18 to 21 are thinness. The base angle between them, at 14 to 17, must be zero like
        // the rest.
        bool set_field = (i >= 2 && i < 14) || (i >= 18 && i < 22);
        if (!set_field) {
            EXPECT_EQ(pen[i], 0) << "pen byte " << i;
        }
    }
    std::vector<uint8_t> method = bytes_of(&current_method(), sizeof(method_block));
    ASSERT_EQ(method.size(), 112u);
    for (size_t i = 0; i < method.size(); ++i) EXPECT_EQ(method[i], 0) << "method byte " << i;
    // The built block starts at zero while the pen starts at sizes 1.0 to 4.0, so the two differ
    // until dabs are built or the block is copied.
    std::vector<uint8_t> built = bytes_of(&built_pen_block(), sizeof(pen_block));
    for (size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i], 0) << "built byte " << i;
}

// Positions of the stored image, as the stored variants carry them.
TEST_F(brush_variant, FieldPositions) {
    struct field {
        size_t offset, expected;
        const char* name;
    };
    // The 4-byte min_size starts at 2, straight after the 2-byte flags, so the block has no
    // padding for alignment. A compiler left to its defaults would put it at 4 and shift the
    // fields after it.
    const field pen_fields[] = {
        {offsetof(pen_block, pen_flags), 0, "pen_flags"},
        {offsetof(pen_block, min_size), 2, "min_size"},
        {offsetof(pen_block, max_size), 6, "max_size"},
        {offsetof(pen_block, percent_of_size), 10, "percent_of_size"},
        {offsetof(pen_block, base_angle), 14, "base_angle"},
        {offsetof(pen_block, thinness), 18, "thinness"},
        {offsetof(pen_block, inverse_shape_matrix), 22, "inverse_shape_matrix"},
        {offsetof(pen_block, forward_shape_matrix), 38, "forward_shape_matrix"},
        {offsetof(pen_block, brush_tip), 54, "brush_tip"},
        {offsetof(pen_block, dab_count), 56, "dab_count"},
        {offsetof(pen_block, dab_set), 58, "dab_set"},
        {offsetof(pen_block, size_steps), 62, "size_steps"},
        {offsetof(pen_block, angle_steps), 64, "angle_steps"},
        {offsetof(pen_block, delta_angle), 74, "delta_angle"},
        {offsetof(pen_block, angle_delta), 78, "angle_delta"},
        {offsetof(pen_block, thickness), 82, "thickness"},
        {offsetof(pen_block, clumpiness), 86, "clumpiness"},
        {offsetof(pen_block, hair_scale), 90, "hair_scale"},
        {offsetof(pen_block, scale_size), 94, "scale_size"},
        {offsetof(pen_block, reserved_112), 112, "reserved_112"},
    };
    for (const field& f : pen_fields) EXPECT_EQ(f.offset, f.expected) << f.name;
    // These offsets count from the start of the method block. In a stored record 114 is added for
    // the pen in front, so hue_variability at 24 lies at byte 138. wet_method and spread_bristles,
    // at 72 and 73, are single bytes.
    const field method_fields[] = {
        {offsetof(method_block, method), 2, "method"},
        {offsetof(method_block, method_flags), 4, "method_flags"},
        {offsetof(method_block, penetration), 6, "penetration"},
        {offsetof(method_block, advance), 10, "advance"},
        {offsetof(method_block, min_advance), 14, "min_advance"},
        {offsetof(method_block, jitter), 18, "jitter"},
        {offsetof(method_block, hue_variability), 24, "hue_variability"},
        {offsetof(method_block, value_variability), 32, "value_variability"},
        {offsetof(method_block, expression_radius), 36, "expression_radius"},
        {offsetof(method_block, clone_jitter_amount), 40, "clone_jitter_amount"},
        {offsetof(method_block, use_clone_color), 44, "use_clone_color"},
        {offsetof(method_block, base_angle_cos), 48, "base_angle_cos"},
        {offsetof(method_block, base_angle_sin), 52, "base_angle_sin"},
        {offsetof(method_block, n_multi), 58, "n_multi"},
        {offsetof(method_block, resaturation_complement), 62, "resaturation_complement"},
        {offsetof(method_block, bleed), 64, "bleed"},
        {offsetof(method_block, concentration), 68, "concentration"},
        {offsetof(method_block, wet_method), 72, "wet_method"},
        {offsetof(method_block, spread_bristles), 73, "spread_bristles"},
        {offsetof(method_block, expression_angle), 74, "expression_angle"},
        {offsetof(method_block, wet_fringe), 76, "wet_fringe"},
        {offsetof(method_block, post_diffuse), 80, "post_diffuse"},
        {offsetof(method_block, rank_1), 84, "rank_1"},
        {offsetof(method_block, contact), 88, "contact"},
        {offsetof(method_block, expression_resaturation), 94, "expression_resaturation"},
        {offsetof(method_block, bristle_scale), 96, "bristle_scale"},
        {offsetof(method_block, turn_angle), 100, "turn_angle"},
        {offsetof(method_block, resat_taper), 104, "resat_taper"},
        {offsetof(method_block, rank_3), 108, "rank_3"},
    };
    for (const field& f : method_fields) EXPECT_EQ(f.offset, f.expected) << f.name;
}

TEST_F(brush_variant, DerivedAngleFields) {
    pen_block& pen = current_pen();
    // No turn and a full minor axis: the inverse matrix must come out as the identity, with cosine
    // 1.0 and sine 0.
    pen.base_angle = 0;
    pen.thinness = 0x10000;
    apply_derived_angle_fields();
    // The unary plus passes a copy of the value. EXPECT_EQ takes its arguments by reference, and
    // these fields can lie at addresses not aligned for their type.
    EXPECT_EQ(+pen.inverse_shape_matrix[0], 0x10000);
    EXPECT_EQ(+pen.inverse_shape_matrix[1], 0);
    EXPECT_EQ(+pen.inverse_shape_matrix[2], 0);
    EXPECT_EQ(+pen.inverse_shape_matrix[3], 0x10000);
    EXPECT_EQ(+current_method().base_angle_cos, 0x10000);
    EXPECT_EQ(+current_method().base_angle_sin, 0);

    // Half thinness stretches the minor axis twice over.
    pen.thinness = 0x8000;
    apply_derived_angle_fields();
    // The inverse matrix carries 1 / thinness for the minor axis: 1.0 / 0.5 = 2.0, or 0x20000.
    EXPECT_EQ(+pen.inverse_shape_matrix[3], 0x20000);

    // pi: cos -1.0; sin is the sine of 205888 / 65536 rad, -0.0000073 -> -1 raw after >> 14.
    pen.base_angle = 205888;
    pen.thinness = 0x10000;
    apply_derived_angle_fields();
    // The cosine of the nearest fixed-point value to pi rounds to exactly -1.0. With thinness back
    // at 1.0, both diagonal entries turn negative as well.
    EXPECT_EQ(+current_method().base_angle_cos, -0x10000);
    EXPECT_EQ(+pen.inverse_shape_matrix[0], -0x10000);
    EXPECT_EQ(+pen.inverse_shape_matrix[3], -0x10000);
    // The sine is not exactly zero because the angle is a rounded pi, so one raw step either way
    // is accepted.
    EXPECT_LE(std::abs(current_method().base_angle_sin), 1);
}

// A 516-byte record: pen, method, then colour variability at 230.
std::vector<uint8_t> stored_record(const pen_block& pen, const method_block& method) {
    // The bytes past the two blocks stay zero, the separate colour values included, unless a test
    // fills them in with put_fixed.
    std::vector<uint8_t> r(kStoredVariantSize, 0);
    std::memcpy(r.data(), &pen, sizeof pen);
    // The method starts where the 114-byte pen ends and takes 112 bytes, up to 226.
    std::memcpy(r.data() + 114, &method, sizeof method);
    return r;
}

// Copies the four bytes because offsets such as 230 are not multiples of 4; the value is written
// in the machine's own byte order.
void put_fixed(std::vector<uint8_t>& r, size_t at, Fixed v) { std::memcpy(&r[at], &v, 4); }

TEST_F(brush_variant, TakeStoredVariantBlocks) {
    // Stands for dabs already in memory. The record brings its own count of 99, which must not
    // replace the 12.
    current_pen().dab_count = 12;
    current_pen().dab_set = 1;

    pen_block pen{};
    pen.min_size = 0x30000;
    pen.max_size = 0x50000;
    pen.dab_count = 99;
    pen.thickness = 0;  // made before bristle dabs: gets the bristle defaults
    method_block method{};
    // Format 2 is on the old side of the line: its concentration and expression_concentration are
    // ignored and taken from the penetration pair. The values 0x9999 and 7 are set so that a wrong
    // copy would show.
    method.method_format = 2;
    method.method = 5;
    method.penetration = 0x4000;
    method.expression_penetration = 4;
    method.concentration = 0x9999;
    method.expression_concentration = 7;
    method.hue_variability = 0x1111;  // differs from the record's own copy below
    method.expression_angle = 0;
    method.rank_2 = 9;
    std::vector<uint8_t> r = stored_record(pen, method);
    // The record holds hue, saturation and value variability a second time at 230, 234 and 238.
    // These win over the method block, so the hue must end as 0x2000 and not 0x1111.
    put_fixed(r, 230, 0x2000);
    put_fixed(r, 234, 0x3000);
    put_fixed(r, 238, 0x4000);

    ASSERT_TRUE(take_stored_variant_blocks(r.data(), r.size()));
    const pen_block& p = current_pen();
    const method_block& m = current_method();
    EXPECT_EQ(+p.min_size, 0x30000);
    EXPECT_EQ(+p.max_size, 0x50000);
    EXPECT_EQ(+p.dab_count, 12);  // the dabs in memory stay until the rebuild
    EXPECT_EQ(+p.dab_set, 1u);
    // Zero thickness brings in the bristle defaults as a group: thickness 0.25, clumpiness 0.5 and
    // hair scale 5.0, with scale_size left at 0.
    EXPECT_EQ(+p.thickness, 0x4000);
    EXPECT_EQ(+p.clumpiness, 0x8000);
    EXPECT_EQ(+p.hair_scale, 0x50000);
    EXPECT_EQ(+p.scale_size, 0);
    EXPECT_EQ(+m.method, 5);
    EXPECT_EQ(+m.concentration, 0x4000);  // old formats: concentration = penetration
    EXPECT_EQ(+m.expression_concentration, 4);
    EXPECT_EQ(+m.hue_variability, 0x2000);
    EXPECT_EQ(+m.saturation_variability, 0x3000);
    EXPECT_EQ(+m.value_variability, 0x4000);
    // Zero in these fields is replaced by 1, while a value that is set stays, as the 9 in rank_2
    // shows.
    EXPECT_EQ(+m.expression_angle, 1);
    EXPECT_EQ(+m.expression_color, 1);
    EXPECT_EQ(+m.rank_1, 1);
    EXPECT_EQ(+m.rank_2, 9);
    EXPECT_EQ(+m.rank_3, 1);

    // Format 3 keeps its own concentration; a set thickness stays.
    method.method_format = 3;
    pen.thickness = 0x1000;
    // The record is made afresh from the changed blocks, which also clears the colour values put
    // in earlier.
    r = stored_record(pen, method);
    ASSERT_TRUE(take_stored_variant_blocks(r.data(), r.size()));
    EXPECT_EQ(+current_method().concentration, 0x9999);
    EXPECT_EQ(+current_method().expression_concentration, 7);
    EXPECT_EQ(+current_pen().thickness, 0x1000);
    // Clumpiness stays 0 this time: the defaults hang on thickness alone, so a zero in a
    // neighbouring field does not bring them in.
    EXPECT_EQ(+current_pen().clumpiness, 0);

    // A short record changes nothing.
    std::vector<uint8_t> short_record(515, 0xAB);
    // One byte short of the 516 needed. The 0xAB filling would show up in min_size if a part were
    // copied before the length was checked.
    EXPECT_FALSE(take_stored_variant_blocks(short_record.data(), short_record.size()));
    EXPECT_EQ(+current_pen().min_size, 0x30000);
}

TEST_F(brush_variant, RebuildTestFields) {
    struct change {
        const char* name;
        void (*apply)(pen_block&, method_block&);
        bool rebuild;
    };
    // Each row makes one change and says whether new dabs are needed. Sizes, angles, tip, bristle
    // values and the flag bits 0x1, 0x4, 0x8 and 0x10 do need them. The built-dabs bit 0x2, bit
    // 0x100, the matrices, the dab count and the method fields do not.
    const change changes[] = {
        {"nothing", [](pen_block&, method_block&) {}, false},
        {"min_size", [](pen_block& p, method_block&) { p.min_size += 1; }, true},
        {"max_size", [](pen_block& p, method_block&) { p.max_size += 1; }, true},
        {"percent_of_size", [](pen_block& p, method_block&) { p.percent_of_size += 1; }, true},
        {"base_angle", [](pen_block& p, method_block&) { p.base_angle += 1; }, true},
        {"delta_angle", [](pen_block& p, method_block&) { p.delta_angle += 1; }, true},
        {"angle_delta", [](pen_block& p, method_block&) { p.angle_delta += 1; }, true},
        {"thinness", [](pen_block& p, method_block&) { p.thinness += 1; }, true},
        {"brush_tip", [](pen_block& p, method_block&) { p.brush_tip = 3; }, true},
        {"single pixel", [](pen_block& p, method_block&) { p.pen_flags |= 0x1; }, true},
        {"bristle", [](pen_block& p, method_block&) { p.pen_flags |= 0x8; }, true},
        {"captured", [](pen_block& p, method_block&) { p.pen_flags |= 0x4; }, true},
        {"nozzle", [](pen_block& p, method_block&) { p.pen_flags |= 0x10; }, true},
        {"thickness", [](pen_block& p, method_block&) { p.thickness += 1; }, true},
        {"clumpiness", [](pen_block& p, method_block&) { p.clumpiness += 1; }, true},
        {"hair_scale", [](pen_block& p, method_block&) { p.hair_scale += 1; }, true},
        {"scale_size", [](pen_block& p, method_block&) { p.scale_size += 1; }, true},
        {"built-dabs flag", [](pen_block& p, method_block&) { p.pen_flags |= 0x2; }, false},
        {"other flag", [](pen_block& p, method_block&) { p.pen_flags |= 0x100; }, false},
        {"matrices", [](pen_block& p, method_block&) {
             p.inverse_shape_matrix[1] = 7;
             p.forward_shape_matrix[2] = 9;
         }, false},
        {"dab count", [](pen_block& p, method_block&) { p.dab_count = 4; }, false},
        {"penetration", [](pen_block&, method_block& m) { m.penetration = 0x8000; }, false},
        {"method", [](pen_block&, method_block& m) { m.method = 7; }, false},
    };
    for (const change& c : changes) {
        // Every row starts from fresh blocks with the built pen equal to the current one, so
        // changes do not pile up.
        reset_brush_variant();
        built_pen_block() = current_pen();
        // Checked before the change as well, so a true answer afterwards can come from that one
        // change alone.
        EXPECT_FALSE(brush_needs_rebuild());
        c.apply(current_pen(), current_method());
        EXPECT_EQ(brush_needs_rebuild(), c.rebuild) << c.name;
    }

    // Back to the built value: no rebuild.
    reset_brush_variant();
    built_pen_block() = current_pen();
    current_pen().percent_of_size = 0x18000;
    EXPECT_TRUE(brush_needs_rebuild());
    // 0x1028F is the start-up value that was copied into the built block. The answer turns false
    // again, so the test compares values and does not remember that a field was once touched.
    current_pen().percent_of_size = 0x1028F;
    EXPECT_FALSE(brush_needs_rebuild());
}

}  // namespace
