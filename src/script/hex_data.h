#pragma once
// The "hex_data" continuation lines of a command's byte block: 64 bytes a line as "%2.2X" pairs.
#include <cstddef>
#include <cstdint>

// Reads "hex_data" lines from the cursor until `size` bytes are in `data`, then the end of the
// line; a bad pair is parse error 22. False on any error.
bool read_hex_data_lines(char** cursor, uint8_t* data, int32_t size);
// Prints the bytes as "  hex_data  " lines.
void print_hex_data_lines(const uint8_t* data, size_t size);

#include <vector>

struct script_session;
struct script_record_header;

// Records of a u32 size and that many bytes after the header (length size + 12), the bytes in
// pieces of at most 32,000.
void record_sized_block(uint16_t id, const std::vector<uint8_t>& block);
// Text "size %ld" then hex_data lines, compiled into such a record; false on a parse error
// (alert 11 when memory for the bytes is short).
bool parse_sized_block(script_session* s, char** cursor, uint16_t id, int32_t most);
// Reads the size and bytes of such a record; false when the size is not the record's length
// less 12, or above `most`, or the bytes are short.
bool read_sized_block(script_session* s, const script_record_header* h, int32_t most, std::vector<uint8_t>* block);
// The "KEYWORD size N" line and the hex_data lines.
void print_sized_block(const char* keyword, const std::vector<uint8_t>& block);
