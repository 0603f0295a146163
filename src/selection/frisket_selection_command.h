#pragma once
// The frisket_selection script command (id 26): the whole set of a picture's outlines in the
// mask as one packed 'QVKT' chunk after the working rectangle and the feather. Played back,
// it replaces the picture's friskets and renders them into the mask. Its text form gives each
// outline as a block of polygon (fpnt) or control-point (cpt) lines with its holes.
//
// The chunk is made and read only by the shape module's packer and checked unpacker: the
// parser builds friskets and packs them, printing unpacks them.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct frisket;

constexpr uint16_t id_frisket_selection = 26;
constexpr uint16_t frisket_selection_create_undo = 0x0100;
// Bytes of the record before the chunk: header, rectangle and feather.
constexpr uint32_t frisket_selection_fixed_bytes = 20;

bool frisket_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// Writes the record into `session`, or through the recording entry when it is null; false
// when the chunk is too large for a record.
bool record_frisket_selection(const uint8_t* chunk, size_t size, const Rect& rect, script_session* session,
                              bool create_undo, bool feathered, Fixed feather);

// Prints one outline and, recursively, its holes (or members) as an item block.
void print_frisket_item(const frisket* f);
// Parses an item block whose first line is at *cursor just past "frisket", reading its
// further lines through the text reader. The frisket with its holes in *out and its packed
// size; -12 for a hole numbered out of turn, -1 for any other failure (nothing kept).
int32_t parse_frisket_item(char** cursor, frisket** out, int depth = 0);
