#pragma once
// Record forms the colour commands share: a record that is one name (a colour-set file, a
// gradation or weave of the library), and a named body, a library item's stored bytes as a
// script or a ring peer carries it so that it needs no library of its own.
//
// A name record: header {id, 0, 8 + name}, the name padded (length byte, characters, a zero
// to make it even). Text: `keyword "Name"`.
// A body record: header {id, 0, 12 + name + size}, the padded name, u32 size, then the item's
// bytes in file order (converted by the byte-order hook of its resource type). Text:
// `keyword "Name" size N` and the bytes as hex_data lines.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "script/handler.h"

// A name as records carry it.
struct padded_name {
    uint8_t bytes[258]{};
    uint16_t size = 2;
    explicit padded_name(ConstStr255Param name);
};
// The name at the end of a record, `left` bytes of it: false unless it fills them exactly.
bool read_padded_name(script_session* s, uint32_t left, Str255 name);
// The name as a zero-terminated string (256 bytes).
void name_to_text(ConstStr255Param name, char* out);

void record_name_command(uint16_t id, ConstStr255Param name);
// The five operations of a name record; `play` runs it (it records itself again).
bool name_command(int16_t op, script_session* s, script_record_header* h, void* arg, const char* keyword,
                  uint16_t id, uint16_t requirements, script_handler self, bool (*play)(ConstStr255Param name));

struct body_form {
    const char* keyword;
    uint16_t id;
    OSType type;    // the resource type whose byte order the bytes are in
    int32_t most;   // the largest body accepted
};
// The item's bytes (host order) recorded as a body.
void record_named_body(const body_form& form, ConstStr255Param name, const std::vector<uint8_t>& bytes);
// The five operations of a body record; `play` gets the name and the bytes in host order.
bool body_command(int16_t op, script_session* s, script_record_header* h, void* arg, const body_form& form,
                  script_handler self, bool (*play)(ConstStr255Param name, const std::vector<uint8_t>& bytes));
