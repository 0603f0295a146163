#pragma once
// Files sent round the ring: a peer writes what it receives whole into its ring folder under
// the file's plain name, or writes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

constexpr uint32_t ring_file_max = 64u << 20;

// Sends the bytes under `name` to every peer; false (after a message) when the name is not a
// plain name or there is no session.
bool ring_send_file(ConstStr255Param name, const std::vector<uint8_t>& bytes);
// The ring folder's path ("" outside a session).
std::string ring_folder_path();
