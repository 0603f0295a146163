// Opens arbitrary bytes as a block-store library, walks its items, reads every record the walk
// and the header point at, adds records of several sizes and deletes what it found, then walks
// again: nothing may crash, and a store that opened must open again after the changes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "materials/library_store.h"
#include "store_fuzz.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"

namespace {

std::vector<attr_address> walk(library_store* store) {
    std::vector<attr_address> found;
    rewind_library_store(store);
    OSType type = 0;
    attr_address at{};
    for (int i = 0; i < 10000; ++i) {
        Handle h = next_item_record(store, &type, &at);
        if (!h) break;
        if (type != four_cc("FLOT")) std::abort();
        found.push_back(at);
        DisposeHandle(h);
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * 57856) return 0;
    const unsigned char name[] = "\x05Store";
    library_store* store = store_fuzz::open_input_store(data, size, name);
    if (!store) return 0;
    std::vector<attr_address> items = walk(store);
    OSType type = 0;
    for (attr_address a : items)
        if (Handle h = read_attr_record(store, a, &type)) DisposeHandle(h);
    if (Handle h = read_attr_record(store, store->header.first_free_record, &type)) DisposeHandle(h);
    std::vector<uint8_t> record(300, 0);
    record[0] = 16;  // a top-level item with no tiles
    for (int32_t n : {8, 248, 300, 57816}) {
        std::vector<uint8_t> bytes(size_t(n), 0x5A);
        add_attr_record(store, bytes.data(), n, nullptr, four_cc("QVKT"));
    }
    add_attr_record(store, record.data(), 248, nullptr, four_cc("FLOT"));
    for (attr_address a : items) delete_attr_record(store, a);
    walk(store);
    close_library_store(store);
    store = open_library_store(name, kHomeVRefNum);
    if (!store) std::abort();  // the changes must leave a store that opens
    walk(store);
    close_library_store(store);
    return 0;
}
