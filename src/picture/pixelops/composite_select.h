#pragma once
// Choosing the current compositing kernel and opacity (composite_kernels.h) for a layer or a
// shape. The choice stays in force until the next select. Main thread only.
#include <cstdint>

struct picture;

// Reads the layer's compositing method, opacity, own-mask flag and sense, destination-mask
// flag and sense and mask-active flag. Opacity 0 chooses composite_row_nothing; a shown mask
// the grey image of the layer's mask; methods 0 and 8 at opacity 65535 the default kernels
// without opacity; methods without a kernel (7, 10, 16, 20, outside 0..24) keep the kernel.
void select_composite_kernel(const picture* layer);

// What the shape selector reads of a shape record.
struct shape_composite_fields {
    uint32_t flags;         // bits 20-25 fill method, bits 26-31 stroke method
    uint16_t fill_opacity;  // 65535 opaque
    uint16_t stroke_opacity;
};

// The stroke's (stroke true) or the fill's method and opacity; always variant 1 (coverage
// 255 minus the source's mask byte), with opacity, except that methods 0 and 8 at 65535 take
// blend_row_normal. Methods without a kernel keep the kernel.
void select_shape_composite_kernel(const shape_composite_fields& shape, bool stroke);
