#pragma once
// A tool choice kept for one end of a tablet pen: 198 bytes, big-endian: u16 tool, u16
// sub-tool, u16 variant library volume, then the variant library, brush and variant names
// (64 bytes each, length-prefixed).
#include <cstddef>
#include <cstdint>

constexpr size_t tool_choice_size = 198;
constexpr size_t tool_choice_names = 6;  // where the three names start

// Stores the current tool and sub-tool, the variant library and the current brush and variant.
void save_tool_choice(uint8_t* record);
// Makes the recorded tool current (its radio group refreshed) and sets its sub-tool; the brush
// tool also chooses its variant by the names, without alerts. A tool outside 1 to 14 changes
// nothing.
void restore_tool_choice(const uint8_t* record);
