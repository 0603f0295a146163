#pragma once
// The packed variant ('PBDF'): the 516-byte stored record followed by the built dab set, laid
// out with byte offsets from the block's start so that it can be stored whole and read back
// without building. Host order. Main thread only.
//
//   0     the stored variant record (pen flags with 0x2, dab_set = 516)
//   516   dab_count 32-bit offsets, one per packed phase set
//   each packed phase set: the 280-byte phase set record (size, forward matrix, brush tip,
//         phases n, 64 32-bit mask fields holding the offsets of the first n x n slots, 0
//         after them), n x n 32-bit slots holding the offsets of the masks' bytes, the masks.
#include <cstdint>

#include "platform/core/types.h"

inline constexpr int kPackedPhaseSetBytes = 280;

// A packed variant of the current blocks and dab set, named after the current variant item,
// or null when memory runs out. When the current dabs live in `current_packed_variant`, that
// handle is handed out (and is no longer current) with `reused_flag` 1.
Handle PenPack(int16_t* reused_flag);

// Makes the packed variant current: its blocks, its dab set and the built pen block. The
// handle then belongs to the brush state. A dab area whose offsets, counts or mask sizes do
// not fit the block is taken as no dabs (the built sizes cleared, so the next rebuild test asks
// for a build); when the scratch buffers cannot be had, message 11 and an unbuilt brush. False
// when the handle cannot hold a record at all (the handle is then left to the caller).
bool unpack_variant(Handle packed);
