/*
 * Sizes a resource through a handle got without loading, has the tile pool make that much room,
 * then loads it.
 */
#include "picture/tiles/tile_resources.h"

#include "picture/tiles/tile_manager.h"
#include "platform/resources/resources.h"

Handle get_resource_with_room(ResType type, int16_t id) {
    // The setting is global, so loading goes back on before any return.
    SetResLoad(false);
    Handle h = Get1Resource(type, id);
    SetResLoad(true);
    if (!h) return nullptr;
    Size size = SizeResource(h);
    if (size < 0 || !make_memory_available(size)) return nullptr;
    LoadResource(h);
    return *h ? h : nullptr;
}

bool load_purged_handle(Handle h) {
    if (!h) return false;
    if (*h) return true;
    Size size = SizeResource(h);
    if (size < 0 || !make_memory_available(size)) return false;
    LoadResource(h);
    return *h != nullptr;
}
