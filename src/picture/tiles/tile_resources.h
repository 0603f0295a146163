#pragma once
// Resources loaded after making room for them in the tile pool.
#include "platform/core/types.h"

// The resource, loaded, or 0 when there is no room for it (or it does not exist).
Handle get_resource_with_room(ResType type, int16_t id);
// Reloads a purged resource handle after making room; true when it holds data.
bool load_purged_handle(Handle h);
