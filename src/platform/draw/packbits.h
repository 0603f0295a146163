#pragma once
// PackBits run-length decoding, bounded on both sides.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

// Expands runs from *src (at most srcBytes bytes) until dstBytes bytes are written to *dst;
// both pointers advance past what was used. A count byte n of 0..127 copies n + 1 bytes,
// 129..255 repeats the next byte 257 - n times, 128 is skipped. False (with nothing past
// dstBytes written) when the source ends first or a run reaches past dstBytes.
// The Toolbox call trusts the source; this one is told how much of it there is.
Boolean UnpackBits(Ptr* srcPtr, Ptr* dstPtr, int16_t dstBytes, int32_t srcBytes);

// The same on byte pointers with a unit of `unit` bytes a pixel (1, or 2 for runs of 16-bit
// words): counts and runs are in units. Returns the source bytes used, or -1 on failure.
long unpack_bits(const uint8_t* src, size_t src_size, uint8_t* dst, size_t dst_size, int unit = 1);
