/*
 * Decodes PackBits runs, checking each against the space left in both buffers before it is
 * written. UnpackBits wraps unpack_bits for callers that keep moving pointers.
 */
#include "platform/draw/packbits.h"

#include <cstring>

long unpack_bits(const uint8_t* src, size_t src_size, uint8_t* dst, size_t dst_size, int unit) {
    if ((!src && src_size) || (!dst && dst_size) || (unit != 1 && unit != 2)) return -1;
    const size_t u = size_t(unit);
    size_t in = 0, out = 0;
    // Stops once the output is full, leaving later source bytes unread.
    while (out < dst_size) {
        if (in >= src_size) return -1;
        uint8_t n = src[in++];
        if (n < 128) {
            size_t len = (size_t(n) + 1) * u;
            // Subtracting from the sizes avoids overflow, as in and out never exceed them.
            if (len > src_size - in || len > dst_size - out) return -1;
            std::memcpy(dst + out, src + in, len);
            in += len;
            out += len;
        } else if (n > 128) {
            // A count byte of 254 gives 3 repeats.
            size_t count = 257 - size_t(n);
            if (u > src_size - in || count * u > dst_size - out) return -1;
            if (u == 1) std::memset(dst + out, src[in], count);
            else for (size_t i = 0; i < count; ++i) std::memcpy(dst + out + i * u, src + in, u);
            in += u;
            out += count * u;
        }
    }
    return long(in);
}

Boolean UnpackBits(Ptr* srcPtr, Ptr* dstPtr, int16_t dstBytes, int32_t srcBytes) {
    if (!srcPtr || !dstPtr || dstBytes < 0 || srcBytes < 0) return false;
    long used = unpack_bits(reinterpret_cast<const uint8_t*>(*srcPtr), size_t(srcBytes),
                            reinterpret_cast<uint8_t*>(*dstPtr), size_t(dstBytes));
    // Neither pointer moves on failure, though earlier runs may already be written.
    if (used < 0) return false;
    *srcPtr += used;
    *dstPtr += dstBytes;
    return true;
}
