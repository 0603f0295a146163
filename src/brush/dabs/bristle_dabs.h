#pragma once
// Bristle dabs: a cluster of soft hairs laid from the stored bristle layout ('PST2' "Mark25",
// one tile of the plane that repeats both ways), rasterised into one dab mask per size step
// and phase, and drawn whole for the shape preview. Every routine has a floating form and a
// fixed-point form with the same steps; `fpu_present` chooses. Main thread only; the
// rasteriser reseeds and advances the program's random generator.
#include <cstdint>

#include "brush/variant/brush_variant.h"
#include "platform/core/types.h"

struct bristle_dab_state {
    uint8_t fpu_present = 1;  // set at start-up: the floating form is used
};
bristle_dab_state& bristle_dabs();

// The next value of the shared generator over 2147483647, 0..1.
double random_unit();
// Halves away from zero.
double round_half_away(double x);

// Reads the layout into the form's block; false (count 0) when the resource is missing or
// holds no hair, or the block cannot be had. A count beyond the resource's data is cut.
bool load_bristle_layout();
bool load_bristle_layout_fixed();
void release_bristle_layout();
void release_bristle_layout_fixed();
// The hairs of the loaded layout (0 when none), for tests.
int bristle_layout_count(bool fixed_form);

// One bristle dab mask (tip 6, the negated phases in its header), or null.
Handle build_bristle_mask(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen,
                          Fixed bristle_scale);
Handle build_bristle_mask_fixed(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen,
                                Fixed bristle_scale);
// The form `fpu_present` chooses; what the dab builder calls.
Handle build_bristle_mask_chosen(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen,
                                 Fixed bristle_scale);
bool load_bristle_layout_chosen();
void release_bristle_layout_chosen();

// One bristle dab at `size`, centred in a 32-bit area, each pixel 255 - coverage in all four
// bytes; the layout already loaded. Returns 0.
int16_t draw_bristle_preview(Fixed size, const pen_block& pen, uint32_t* pixels, int16_t height,
                             int16_t width, int32_t row_bytes);
int16_t draw_bristle_preview_fixed(Fixed size, const pen_block& pen, uint32_t* pixels,
                                   int16_t height, int16_t width, int32_t row_bytes);

// The smallest dab black, the band up to the largest mid grey, one-pixel soft edges, over an
// area the caller has filled white; `zoom` 16.16.
void draw_size_range_preview(const pen_block& pen, uint32_t* pixels, int16_t height,
                             int16_t width, int32_t row_bytes, Fixed zoom);
