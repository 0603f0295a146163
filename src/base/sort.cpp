#include "base/sort.h"

#include <cstddef>
#include <cstring>

#include "base/byte_blocks.h"

namespace {

constexpr int kMaxElement = 256;
constexpr int32_t kSmallSlice = 10;  // slices this size or smaller are left to the insertion pass

struct sort_module {
    int16_t element_size = 0;
    alignas(std::max_align_t) unsigned char scratch[kMaxElement] = {};  // order functions read it as a record
};

sort_module g;

struct sorter {
    unsigned char* base;
    int32_t size;
    sort_order order;

    unsigned char* at(int32_t i) const { return base + size_t(i) * size_t(size); }
    bool after(int32_t a, int32_t b) const { return order(at(a), at(b)); }
    void swap(int32_t a, int32_t b) const {
        if (a != b) swap_elements(at(a), at(b));
    }

    // Quicksort down to slices of kSmallSlice elements, with median-of-three pivots and an
    // explicit stack of pending slices (the larger one is pushed, so 64 entries suffice).
    void quicksort(int32_t count) const {
        int32_t stack[64][2];
        int depth = 0;
        int32_t l = 0, r = count - 1;
        for (;;) {
            int32_t mid = l + (r - l) / 2;
            swap(mid, l + 1);
            if (after(l, r)) swap(l, r);
            if (after(l + 1, r)) swap(l + 1, r);
            if (after(l, l + 1)) swap(l, l + 1);
            // The pivot stays at l + 1 while the elements between are partitioned; the
            // bounds guard against an order that is not consistent.
            int32_t i = l + 1, j = r;
            for (;;) {
                do ++i;
                while (i < r && after(l + 1, i));
                do --j;
                while (j > l + 1 && after(j, l + 1));
                if (j < i) break;
                swap(i, j);
            }
            swap(l + 1, j);
            int32_t left_l = l, left_r = j - 1;
            int32_t right_l = j + 1, right_r = r;
            bool left_big = left_r - left_l + 1 > kSmallSlice;
            bool right_big = right_r - right_l + 1 > kSmallSlice;
            if (left_big && right_big) {
                bool left_larger = left_r - left_l > right_r - right_l;
                if (depth < 64) {
                    stack[depth][0] = left_larger ? left_l : right_l;
                    stack[depth][1] = left_larger ? left_r : right_r;
                    ++depth;
                }
                l = left_larger ? right_l : left_l;
                r = left_larger ? right_r : left_r;
            } else if (left_big) {
                l = left_l;
                r = left_r;
            } else if (right_big) {
                l = right_l;
                r = right_r;
            } else if (depth > 0) {
                --depth;
                l = stack[depth][0];
                r = stack[depth][1];
            } else {
                return;
            }
        }
    }

    // From the end toward the start, each element moves right past the following elements
    // it belongs after; those slide one place left.
    void insertion_pass(int32_t count) const {
        for (int32_t i = count - 2; i >= 0; --i) {
            copy_bytes(g.scratch, at(i), uint16_t(size));
            int32_t j = i + 1;
            while (j < count && order(g.scratch, at(j))) ++j;
            if (j == i + 1) continue;
            std::memmove(at(i), at(i + 1), size_t(j - 1 - i) * size_t(size));
            copy_bytes(at(j - 1), g.scratch, uint16_t(size));
        }
    }
};

void sort_any(void* base, int32_t count, int16_t element_size, sort_order order) {
    if (count < 2 || element_size < 1 || element_size > kMaxElement || !base || !order) return;
    g.element_size = element_size;
    sorter s{static_cast<unsigned char*>(base), element_size, order};
    if (count > kSmallSlice) s.quicksort(count);
    s.insertion_pass(count);
}

}  // namespace

void sort_elements(void* base, int16_t count, int16_t element_size, sort_order order) {
    sort_any(base, count, element_size, order);
}

void sort_elements_long(void* base, int32_t count, int16_t element_size, sort_order order) {
    sort_any(base, count, element_size, order);
}

void swap_elements(void* a, void* b) {
    auto n = uint16_t(g.element_size);
    copy_bytes(g.scratch, a, n);
    copy_bytes(a, b, n);
    copy_bytes(b, g.scratch, n);
}

void sort_reset() { g = sort_module{}; }
