#pragma once
// The change_file script command (id 59): brings the open document of a name to the front.
// Record: the 8-byte header, then the name as a length-prefixed string padded to an even
// length. Text: change_file "name".
#include <cstdint>

#include "script/handler.h"

constexpr uint16_t id_change_file = 59;

struct picture;

// The first open picture whose name equals `name` (length-prefixed) byte for byte, or null.
picture* find_picture_named(const unsigned char* name);

bool change_file(int16_t op, script_session* script, script_record_header* header, void* arg,
                 uint8_t variant);

// Records change_file with a document's name (length-prefixed) to every recording script.
void record_change_file(const unsigned char* name);
