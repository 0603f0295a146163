#pragma once
// Row compositing kernels: each lays `count` source pixels onto `count` destination pixels in
// place, pixel i onto pixel i, and keeps every destination pixel's mask byte (bits 24-31).
//
// A kernel weights each pixel by W (0 keeps the destination, 65535 takes all of the source),
// made of an own-mask factor A of the source's mask byte s, a destination factor B of the
// destination's mask byte d and the current opacity op:
//   A: 255 - s, s or none;   B: d, 255 - d or none;
//   P = A x B, or A x 257 or B x 257 when only one is present;
//   with opacity W = (P x op) >> 16, or W = op when neither factor is present;
//   without opacity (only the default method at op 65535) W = P, and with neither factor the
//   source colour is copied.
// Every method has nine variants, in this order (the suffix of the kernel's name):
//   1 255-s, none  ()                      4 s, none      (_inverted)
//   2 255-s, d     (_where_dest_mask)      5 s, d         (_inverted_where_dest_mask)
//   3 255-s, 255-d (_where_dest_unmasked)  6 s, 255-d     (_inverted_where_dest_unmasked)
//   7 none, none   (_plain)                8 none, d      (_plain_where_dest_mask)
//   9 none, 255-d  (_plain_where_dest_unmasked)
// Blending kernels take one value of the shared noise ring per pixel they blend; dissolve
// draws from the shared random generator. Main thread only.
#include <cstdint>

// kernel(destination pixels, source pixels, count); a count of 0 or less does nothing.
using composite_kernel = void (*)(uint32_t* destination, const uint32_t* source, int16_t count);

// The kernel and opacity chosen by the last select (composite_select.h). The kernels read the
// opacity on entry. Before any select the kernel is composite_row_nothing.
struct CompositeState {
    composite_kernel kernel;
    uint16_t opacity;
};
extern CompositeState composite_state;

inline composite_kernel current_composite_kernel() {
    return composite_state.kernel;
}
inline uint16_t current_composite_opacity() {
    return composite_state.opacity;
}
// Back to the start-up state, for tests.
void reset_composite_state();

// Does nothing (opacity 0).
void composite_row_nothing(uint32_t* destination, const uint32_t* source, int16_t count);

// The default method without opacity (opacity 65535).
void blend_row_normal(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_where_dest_mask(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_where_dest_unmasked(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_inverted(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_inverted_where_dest_mask(uint32_t* destination, const uint32_t* source,
                                        int16_t count);
void blend_row_inverted_where_dest_unmasked(uint32_t* destination, const uint32_t* source,
                                            int16_t count);
void blend_row_plain(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_plain_where_dest_mask(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_plain_where_dest_unmasked(uint32_t* destination, const uint32_t* source,
                                         int16_t count);

// The default method with opacity.
void blend_row_normal_opacity(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_where_dest_mask_opacity(uint32_t* destination, const uint32_t* source,
                                       int16_t count);
void blend_row_where_dest_unmasked_opacity(uint32_t* destination, const uint32_t* source,
                                           int16_t count);
void blend_row_inverted_opacity(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_inverted_where_dest_mask_opacity(uint32_t* destination, const uint32_t* source,
                                                int16_t count);
void blend_row_inverted_where_dest_unmasked_opacity(uint32_t* destination, const uint32_t* source,
                                                    int16_t count);
void blend_row_plain_opacity(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_plain_where_dest_mask_opacity(uint32_t* destination, const uint32_t* source,
                                             int16_t count);
void blend_row_plain_where_dest_unmasked_opacity(uint32_t* destination, const uint32_t* source,
                                                 int16_t count);

// The layer shown as the grey image of its mask byte m (red = green = blue = m): written as it
// is, or blended into the destination with W = opacity.
void blend_row_mask_as_grey(uint32_t* destination, const uint32_t* source, int16_t count);
void blend_row_mask_as_grey_opacity(uint32_t* destination, const uint32_t* source, int16_t count);

// The kernel of a compositing method's family (all with opacity), variant 1..9 as above.
// Methods 0 and 8 give the default method's `_opacity` kernels; methods without a kernel (7,
// 10, 16, 20, anything outside 0..24) and variants outside 1..9 give null.
//   1 density   2 HLS colour   3 invert   4, 11 multiply   5 brighter   6 HLS pseudocolour
//   9 dissolve  12 screen  13 overlay  14 soft light  15 hard light  17 darken  18 lighten
//   19 difference  21 HSV hue  22 HSV saturation  23 HSV colour  24 HSV value
composite_kernel composite_method_kernel(int method, int variant);
