#pragma once
// The data lines of the body records: "  hex_data  " and up to 64 bytes as two hexadecimal
// digits each. Every body command reads and prints its data through these two.
#include <cstddef>
#include <cstdint>

// Reads `size` bytes from the hex_data lines at the cursor; a line may end early and the next
// one is read on. Parse error 19 when a line is missing, 22 on a bad digit.
bool parse_hex_data_lines(char** cursor, uint8_t* data, size_t size);

// The data as hex_data lines of 64 bytes, the last one shorter.
void print_hex_data_lines(const uint8_t* data, size_t size);
