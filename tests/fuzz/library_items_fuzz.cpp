// Opens arbitrary bytes as a block-store library and reads every top-level item the walk finds
// as a floater or group, with its icon, then deletes each by its address and walks again: a
// damaged item must be refused, nothing freed twice, and the store must open again afterwards.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "materials/library_items.h"
#include "materials/library_store.h"
#include "store_fuzz.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"

namespace {

// The item records in walk order, and which of them are top-level items.
std::vector<attr_address> walk_items(library_store* store, std::vector<bool>* top = nullptr) {
    std::vector<attr_address> found;
    rewind_library_store(store);
    OSType type = 0;
    attr_address at{};
    for (int i = 0; i < 10000; ++i) {
        Handle h = next_item_record(store, &type, &at);
        if (!h) break;
        uint32_t flags = 0;
        if (GetHandleSize(h) >= kStoreItemRecordSize) std::memcpy(&flags, *h + flot_flags, 4);
        found.push_back(at);
        if (top) top->push_back((flags & flot_top_level) != 0);
        DisposeHandle(h);
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * 57856) return 0;
    const unsigned char name[] = "\x05Items";
    library_store* store = store_fuzz::open_input_store(data, size, name);
    if (!store) return 0;
    std::vector<bool> top;
    const std::vector<attr_address> items = walk_items(store, &top);
    for (size_t i = 0; i < items.size(); ++i) {
        if (cruiser* node = read_library_item(store, true, items[i], top[i] ? 0 : 1, true)) dispose_cruiser(node);
        if (top[i])
            if (cruiser* node = read_library_item(store, false, items[i], 0, false)) dispose_cruiser(node);
    }
    const unsigned char first[] = "\x01" "a";
    if (Handle icon = read_library_item_icon(store, first)) DisposeHandle(icon);
    for (size_t i = 0; i < items.size(); ++i)
        if (top[i]) delete_library_item(store, items[i], true);
    walk_items(store);
    close_library_store(store);
    store = open_library_store(name, kHomeVRefNum);
    if (!store) std::abort();  // deleting must leave a store that opens
    walk_items(store);
    close_library_store(store);
    shutdown_tile_manager();
    return 0;
}
