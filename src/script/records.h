#pragma once
// Binary script records: typed writes and reads of big-endian fields, the 12-byte extended
// float, the setting and string records, and the record writers.
//
// Handlers pass fields in machine order with a byte-order type and never swap bytes:
//   type 0 raw bytes; 1 array of 16-bit integers; 2, 3, 4 arrays of 32-bit integers, 16.16
//   values or floats; 5 one double (12-byte extended float in the script); 6 a
//   script_record_header; 7 a 272-byte block of two 32-bit words and 33 doubles (400 bytes).
#include <cstddef>
#include <cstdint>

#include "script/handler.h"

enum : int16_t {
    bo_raw = 0,
    bo_short = 1,
    bo_long = 2,
    bo_fixed = 3,
    bo_float = 4,
    bo_double = 5,
    bo_header = 6,
    bo_double_block = 7,
};

constexpr int script_header_size = 8;
constexpr int extended_size = 12;
constexpr int double_block_size = 272;         // in memory
constexpr int double_block_stored_size = 400;  // in the script
constexpr uint16_t read_end_of_script = 1;
constexpr uint16_t read_bad_header = 0xFFFF;

// The 272-byte type-7 block in memory.
struct double_block {
    uint32_t words[2];
    double values[33];
};
static_assert(sizeof(double_block) == double_block_size);

// Extended float conversions (12 bytes, big-endian).
void double_to_extended(double value, uint8_t out[extended_size]);
double extended_to_double(const uint8_t in[extended_size]);

// The bytes a typed write of n bytes stores (12 for type 5, 400 for type 7).
size_t stored_size(uint16_t n, int16_t type);
// Converts `n` machine-order bytes of `type` into their script form in `out` (room for
// stored_size bytes); false when n does not fit the type (a half element, or a header that is
// not 8 bytes).
bool encode_field(const void* data, uint16_t n, int16_t type, uint8_t* out);
// The reverse for `n` requested bytes read from a script; the type-7 block's second word is
// left as it was in `data`.
bool decode_field(const uint8_t* in, uint16_t n, int16_t type, void* data);

// Typed write at the script's write position. At most 32,767 bytes per call; a closed script
// or one without a buffer ignores the call. The caller's data is unchanged.
void session_put_bytes(script_session* script, const void* data, uint16_t n, int16_t type);
// Typed read: 0 on success, 1 at the end of the script, 0xFFFF for a damaged header (with a
// text alert). `buffer` may be null to skip the bytes. A type-6 read checks the header: an id
// above 256, a length below 8, odd or past 2^24, or past the end of the script is refused.
uint16_t session_get_bytes(script_session* script, void* buffer, uint16_t n, int16_t type);
// Reads a header (type 6): the same checks.
uint16_t session_get_header(script_session* script, script_record_header* header);

// Small readers.
// Reads the record's body (length - 8 bytes, raw) into buffer of `capacity` bytes; false when
// it does not fit or cannot be read.
bool session_get_record_body(script_session* script, const script_record_header& header,
                             void* buffer, size_t capacity);
// Reads a padded length-prefixed string (length byte, characters, pad to even) into a 256-byte
// buffer; 0 on success.
uint16_t session_get_pstring(script_session* script, unsigned char* buffer);
// Reads past the record's body.
bool session_skip_record(script_session* script, const script_record_header& header);

// The stored size of a padded length-prefixed string.
inline uint32_t padded_pstring_size(const unsigned char* s) { return (1u + s[0] + 1u) & ~1u; }

// Record writers through record_bytes, i.e. to every recording script.
void record_command(uint16_t id);
void record_command_sub(uint16_t id, uint16_t sub);
void record_setting_long(uint16_t setting, uint32_t value);
void record_setting_short(uint16_t setting, uint16_t value);
void record_command_pstring(uint16_t id, const unsigned char* s);

// The same records written into one script (handlers at op_parse).
void emit_command(script_session* script, uint16_t id);
void emit_command_sub(script_session* script, uint16_t id, uint16_t sub);
void emit_setting_long(script_session* script, uint16_t setting, uint32_t value);
void emit_setting_short(script_session* script, uint16_t setting, uint16_t value);
void emit_command_pstring(script_session* script, uint16_t id, const unsigned char* s);
// Writes a header with type 6.
void emit_header(script_session* script, uint16_t id, uint16_t sub, uint32_t length);
void record_header(uint16_t id, uint16_t sub, uint32_t length);
