#pragma once
// Stored papers. A 'QVPG' record holds 8-bit grain values (host order in memory: the
// resource byte-order hook converts its header); the older 'QVFP' record has the same header
// with 32-bit pixels and stays big-endian, so it is read field by field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

inline constexpr int kPaperHeaderSize = 22;

struct paper_record {
    uint16_t version;       // written as 2, not checked
    int16_t width;
    int16_t height;
    Fixed resolution;       // written as 72.0
    uint32_t grain_offset;  // from the record's start, written as 22
};

// A new 'QVPG' record in host order: the header above, then width x height grain values
// row by row. Null for a negative size or when memory runs out.
Handle make_paper_record(int16_t width, int16_t height, const uint8_t* grain);

// The header of a stored 'QVPG' (host order) or 'QVFP' (big-endian) record; false when the
// record is shorter than its header.
bool read_paper_header(const uint8_t* data, size_t size, bool old_style, paper_record* out);

// The paper's values row by row (width x height bytes); an older paper's pixels become
// (red + green + blue + 1) / 3. False, with nothing written, when the size is negative or the
// values would reach past the record's end.
bool read_paper_grain(const uint8_t* data, size_t size, bool old_style, paper_record* header,
                      std::vector<uint8_t>* grain);
