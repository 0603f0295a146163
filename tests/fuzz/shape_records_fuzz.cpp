// The shape readers on arbitrary bytes: the tree block and the native node form must stay
// inside the bytes and leave nothing allocated when they refuse; what they accept must write
// back to a block that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/memory.h"
#include "shape/shape_buffers.h"
#include "shape/shape_records.h"

namespace {

#define check(ok) \
    do { \
        if (!(ok)) { \
            std::fprintf(stderr, "shape_records_fuzz.cpp:%d: %s\n", __LINE__, #ok); \
            std::abort(); \
        } \
    } while (0)

void dispose_list(list_node* list) {
    while (!list_is_empty(list)) {
        list_node* n = list->next;
        list_remove(n);
        shape_node_dispose(shape_of_link(n));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alloc_flatten_buffers();
    list_node list;
    list_init(&list);
    const uint8_t* end = read_shape_tree(data, size, &list, nullptr);
    if (end) {
        check(end >= data && end <= data + size);
        const int count = list_count(&list);
        check(count == (data[0] << 8 | data[1]));
        if (count) {
            Handle h = write_shape_tree(shape_of_link(list.next), count);
            check(h != nullptr);
            list_node again;
            list_init(&again);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
            check(read_shape_tree(b, size_t(GetHandleSize(h)), &again, nullptr) == b + GetHandleSize(h));
            check(list_count(&again) == count);
            Handle h2 = write_shape_tree(shape_of_link(again.next), count);
            check(GetHandleSize(h2) == GetHandleSize(h));
            check(std::memcmp(*h, *h2, size_t(GetHandleSize(h))) == 0);
            DisposeHandle(h);
            DisposeHandle(h2);
            dispose_list(&again);
        }
    }
    check(end || list_is_empty(&list));
    dispose_list(&list);

    size_t used = 0;
    shape_node* s = read_native_shape_node(data, size, &used);
    check(s ? used <= size && used >= shape_record_size : used == 0);
    shape_node_dispose(s);
    return 0;
}
