#pragma once
// The "hex_data" continuation lines of a command's byte block: 64 bytes a line as "%2.2X" pairs.
#include <cstddef>
#include <cstdint>

// Reads "hex_data" lines from the cursor until `size` bytes are in `data`, then the end of the
// line; a bad pair is parse error 22. False on any error.
bool read_hex_data_lines(char** cursor, uint8_t* data, int32_t size);
// Prints the bytes as "  hex_data  " lines.
void print_hex_data_lines(const uint8_t* data, size_t size);
