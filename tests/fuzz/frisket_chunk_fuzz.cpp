// The frisket chunk reader on arbitrary bytes: it must stay inside the bytes, bound its work,
// and leave nothing when it refuses; what it accepts must pack to a chunk that reads again and
// packs to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "shape/frisket_chunk.h"
#include "shape/shape_buffers.h"

namespace {

#define check(ok) \
    do { \
        if (!(ok)) { \
            std::fprintf(stderr, "frisket_chunk_fuzz.cpp:%d: %s\n", __LINE__, #ok); \
            std::abort(); \
        } \
    } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alloc_flatten_buffers();
    // Word-aligned, as a chunk in memory is.
    std::vector<uint32_t> words((size + 3) / 4, 0);
    if (size) std::memcpy(words.data(), data, size);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    list_node list;
    list_init(&list);
    const bool ok = unpack_frisket_chunk(&list, bytes, size, false, reinterpret_cast<const unsigned char*>("\x01x"));
    check(ok || list_is_empty(&list));
    if (ok) {
        Handle h = pack_frisket_chunk(&list, 0, false);
        check(h != nullptr);
        list_node again;
        list_init(&again);
        check(unpack_frisket_chunk(&again, reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), false, nullptr));
        check(list_count(&again) == list_count(&list));
        Handle h2 = pack_frisket_chunk(&again, 0, false);
        check(h2 && GetHandleSize(h2) == GetHandleSize(h));
        check(std::memcmp(*h, *h2, size_t(GetHandleSize(h))) == 0);
        DisposeHandle(h);
        DisposeHandle(h2);
        dispose_frisket_list(&again);
    }
    dispose_frisket_list(&list);
    // One item anywhere in the bytes.
    if (size >= 4) {
        frisket* f = unpack_frisket_item(bytes, size, size_t(words[0] % (size + 1)), nullptr, true);
        if (f) dispose_frisket(f);
    }
    return 0;
}
