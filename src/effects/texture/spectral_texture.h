#pragma once
// The spectral texture: a grid of Fourier coefficients with random phases and an amplitude
// that falls off as a power of the frequency, optionally kept to a band, turned by the inverse
// transform into a seamless texture whose normalised magnitude becomes grey (mode 1), grey
// with the slope direction in red (mode 2), or the slope direction and both slopes (mode 3).
#include <cstdint>

struct picture;

// True when the texture was written: n x n pixels into `preview_buffer` one after the other
// (preview set, no progress), else into the rows of `p`'s canvas. Memory short or n not a
// power of two: alert 11 and false. A cancel (outside preview) gives false.
bool render_spectral_texture(float power, float feature_size, float softness, int16_t n, picture* p, bool preview,
                             uint32_t* preview_buffer, int16_t mode);
