#pragma once
// The current brush variant: the pen block (dab shape) and the method block (how paint goes
// down). Both are byte images that packed variants store whole, so their fields sit back to
// back with no padding, in host (little-endian) order, at the positions below. Main thread
// only.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

#pragma pack(push, 1)

struct pen_block {
    uint16_t pen_flags;               // 0
    Fixed min_size;                   // 2
    Fixed max_size;                   // 6
    Fixed percent_of_size;            // 10
    Fixed base_angle;                 // 14
    Fixed thinness;                   // 18
    Fixed inverse_shape_matrix[4];    // 22  m11, m12, m21, m22
    Fixed forward_shape_matrix[4];    // 38  f11, f12, f21, f22
    uint16_t brush_tip;               // 54  1 to 6
    int16_t dab_count;                // 56
    uint32_t dab_set;                 // 58  in memory: non-zero while a dab set is built
                                      //     (the set itself is dab_set_state().dab_set)
    int16_t size_steps;               // 62
    int16_t angle_steps;              // 64
    uint8_t reserved_66[8];           // 66
    Fixed delta_angle;                // 74
    Fixed angle_delta;                // 78
    Fixed thickness;                  // 82
    Fixed clumpiness;                 // 86
    Fixed hair_scale;                 // 90
    Fixed scale_size;                 // 94
    uint8_t reserved_98[14];          // 98
    uint16_t reserved_112;            // 112
};

struct method_block {
    uint16_t method_format;           // 0
    int16_t method;                   // 2
    uint16_t method_flags;            // 4
    Fixed penetration;                // 6
    Fixed advance;                    // 10
    Fixed min_advance;                // 14
    Fixed jitter;                     // 18
    uint16_t reserved_22;             // 22
    Fixed hue_variability;            // 24
    Fixed saturation_variability;     // 28
    Fixed value_variability;          // 32
    uint16_t expression_radius;       // 36
    uint16_t expression_jitter;       // 38
    int16_t clone_jitter_amount;      // 40
    int16_t clone_jitter_time;        // 42
    uint16_t use_clone_color;         // 44
    uint16_t expression_penetration;  // 46
    Fixed base_angle_cos;             // 48
    Fixed base_angle_sin;             // 52
    uint16_t multiple_bristles;       // 56
    int16_t n_multi;                  // 58
    uint16_t expression_color;        // 60
    uint16_t resaturation_complement; // 62
    uint16_t bleed;                   // 64
    uint16_t expression_concentration;// 66
    Fixed concentration;              // 68
    uint8_t wet_method;               // 72
    uint8_t spread_bristles;          // 73
    uint16_t expression_angle;        // 74
    Fixed wet_fringe;                 // 76
    int16_t post_diffuse;             // 80
    uint16_t resat_taper_on;          // 82
    uint16_t rank_1;                  // 84
    uint16_t rank_2;                  // 86
    Fixed contact;                    // 88
    uint16_t expression_bleed;        // 92
    uint16_t expression_resaturation; // 94
    Fixed bristle_scale;              // 96
    Fixed turn_angle;                 // 100
    Fixed resat_taper;                // 104
    uint16_t rank_3;                  // 108
    uint16_t reserved_110;            // 110
};

#pragma pack(pop)

static_assert(sizeof(pen_block) == 114);
static_assert(sizeof(method_block) == 112);
static_assert(offsetof(pen_block, brush_tip) == 54);
static_assert(offsetof(pen_block, delta_angle) == 74);
static_assert(offsetof(method_block, hue_variability) == 24);
static_assert(offsetof(method_block, concentration) == 68);
static_assert(offsetof(method_block, rank_3) == 108);

// pen_flags
enum : uint16_t {
    pen_single_pixel = 0x1,
    pen_has_built_dabs = 0x2,
    pen_captured_dab = 0x4,
    pen_bristle_dab = 0x8,
    pen_nozzle = 0x10,
};

// method_flags
enum : uint16_t {
    method_old_bit = 0x1,
    method_new_brush_model = 0x2,
    method_random_grain = 0x4,
    method_random_cloning = 0x10,
    method_edge_soften = 0x20,
};

// The most bristles a multiple-bristle stroke lays, whatever `n_multi` holds.
constexpr int kMostBristleTracks = 30;

// Positions inside the 516-byte stored variant record.
constexpr int kStoredPenBlock = 0;
constexpr int kStoredMethodBlock = 114;
constexpr int kStoredVariability = 230;  // hue, saturation, value (16.16 each)
constexpr int kStoredVariantSize = 516;

struct brush_variant_state {
    pen_block pen;
    method_block method;
    pen_block built_pen;               // the pen block of the last successful build
    Handle current_packed_variant;     // the packed variant holding the dab set, or null
};
brush_variant_state& brush_variant();

inline pen_block& current_pen() { return brush_variant().pen; }
inline method_block& current_method() { return brush_variant().method; }
inline pen_block& built_pen_block() { return brush_variant().built_pen; }

// Start-up: both blocks zero, then percent of size 1.01, thinness 0.01, sizes 1.0 and 4.0;
// the built pen block zero; no packed variant (a held one is not disposed).
void reset_brush_variant();

// After a change of the base angle or the thinness: the base angle's cosine and sine in the
// method block and the pen's inverse shape matrix.
void apply_derived_angle_fields();

// A pen made before bristle dabs (thickness 0): thickness 0.25, clumpiness 0.5, hair scale
// 5.0, scale size 0.
void apply_bristle_defaults(pen_block& pen);

// The block-only steps of taking a stored variant record (kStoredVariantSize bytes, host
// order) as current: the pen block but for the dab count and set, the method block, the
// concentration of old formats, the bristle defaults, the colour variability of the record
// and the expression and rank codes 0 made 1. The caller refreshes the controls and builds.
// False (nothing changed) when the record is shorter than kStoredVariantSize.
bool take_stored_variant_blocks(const uint8_t* record, size_t length);
