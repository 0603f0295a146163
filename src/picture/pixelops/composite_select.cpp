/*
 * Turns a layer's or a shape's settings into the kernel and opacity held in composite_state, which
 * the kernels read when they run. Both selectors store the opacity first and then the kernel,
 * through choose unless a layer is invisible or shows its mask.
 */
#include "picture/pixelops/composite_select.h"

#include "picture/pixelops/composite_kernels.h"
#include "picture/tiles/picture.h"

namespace {

// Own-mask flag off: 7..9; on with sense 0: 1..3; on with sense nonzero: 4..6; within each,
// destination mask off, on with sense 0, on with sense nonzero.
int variant_of(const picture& layer) {
    // Own mask on with sense 0 gives 1, destination mask on with inverted sense adds 2, so the
    // result is variant 3.
    int first = layer.item_masking_on == 0 ? 7 : layer.item_masking_sense == 0 ? 1 : 4;
    int dest = layer.background_masking_on == 0 ? 0 : layer.background_masking_sense_inverted == 0 ? 1 : 2;
    return first + dest;
}

// The default method's kernels without opacity, variant 1..9.
composite_kernel normal_kernel(int variant) {
    static constexpr composite_kernel kernels[9] = {
        blend_row_normal,
        blend_row_where_dest_mask,
        blend_row_where_dest_unmasked,
        blend_row_inverted,
        blend_row_inverted_where_dest_mask,
        blend_row_inverted_where_dest_unmasked,
        blend_row_plain,
        blend_row_plain_where_dest_mask,
        blend_row_plain_where_dest_unmasked,
    };
    // There is no range check: variant must be 1..9, which variant_of and the constant 1
    // guarantee.
    return kernels[variant - 1];
}

void choose(int method, uint16_t opacity, int variant) {
    if ((method == 0 || method == 8) && opacity == 65535) {
        composite_state.kernel = normal_kernel(variant);
        return;
    }
    // A null result is never stored, so the current kernel stays callable.
    if (composite_kernel k = composite_method_kernel(method, variant)) composite_state.kernel = k;
}

}  // namespace

void select_composite_kernel(const picture* layer) {
    composite_state.opacity = layer->opacity;
    if (layer->opacity == 0) {
        composite_state.kernel = composite_row_nothing;
        return;
    }
    // The mask view is tested before the method, which it overrides together with the masking
    // flags.
    if (layer->mask_view) {
        composite_state.kernel =
            layer->opacity == 65535 ? blend_row_mask_as_grey : blend_row_mask_as_grey_opacity;
        return;
    }
    choose(layer->composite_method, layer->opacity, variant_of(*layer));
}

void select_shape_composite_kernel(const shape_composite_fields& shape, bool stroke) {
    // The six bits can hold 0..63. Flags of 0x01100000 give fill method 17 and stroke method 0.
    int method = int((shape.flags >> (stroke ? 26 : 20)) & 0x3F);
    uint16_t opacity = stroke ? shape.stroke_opacity : shape.fill_opacity;
    composite_state.opacity = opacity;
    choose(method, opacity, 1);
}
