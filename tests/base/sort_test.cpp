/*
 * Compares sort_elements and sort_elements_long with std::sort, and watches the comparator to see
 * how the result was reached. run() empties the shared call log and notes the bounds of its own
 * copy; the sort then calls int_after, which logs both operands and whether each lay inside those
 * bounds. A test that reads the log must do so before its next run(). The record and swap tests
 * bring their own comparators and leave the log alone.
 */
#include "base/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct call {
    int a, b;
    bool a_in_array, b_in_array;
};

std::vector<call> calls;
const int* array_begin = nullptr;
const int* array_end = nullptr;

// True when a belongs after b; equal values give false. memcpy reads the operands without assuming
// int alignment, since one may be a copy held outside the array.
bool int_after(const void* a, const void* b) {
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    auto inside = [](const void* p) {
        return p >= (const void*)array_begin && p < (const void*)array_end;
    };
    calls.push_back(call{x, y, inside(a), inside(b)});
    return x > y;
}

std::vector<int> sorted_copy(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Sorts its own copy, so callers can still compare with their input. The short form passes the
// count as int16_t, so v must stay below 32768 elements.
std::vector<int> run(std::vector<int> v, bool long_count = false) {
    calls.clear();
    array_begin = v.data();
    array_end = v.data() + v.size();
    if (long_count)
        sort_elements_long(v.data(), int32_t(v.size()), sizeof(int), int_after);
    else
        sort_elements(v.data(), int16_t(v.size()), sizeof(int), int_after);
    return v;
}

// The same n and seed give the same values, from -100 to 99, so a test can build its expected
// contents again.
std::vector<int> scrambled(int n, unsigned seed) {
    std::vector<int> v(n);
    for (int& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = int((seed >> 16) % 200) - 100;  // duplicates included
    }
    return v;
}

TEST(base_sort, SortsAscendingAtEverySize) {
    for (int n : {0, 1, 2, 3, 9, 10, 11, 12, 21, 22, 100, 1000, 5000}) {
        std::vector<int> v = scrambled(n, unsigned(n) + 7);
        EXPECT_EQ(run(v), sorted_copy(v)) << n;
        EXPECT_EQ(run(v, true), sorted_copy(v)) << n;
        std::vector<int> down = sorted_copy(v);
        std::reverse(down.begin(), down.end());
        EXPECT_EQ(run(down), sorted_copy(v)) << n;
    }
}

TEST(base_sort, TenElementsUseTheInsertionPassAlone) {
    std::vector<int> v{5, 3, 9, 1, 7, 2, 8, 0, 6, 4};
    EXPECT_EQ(run(v), sorted_copy(v));
    // The pass starts at the end: element 8 (held aside) against element 9.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].a, 6);
    EXPECT_EQ(calls[0].b, 4);
    EXPECT_FALSE(calls[0].a_in_array);
    for (const call& c : calls) EXPECT_FALSE(c.a_in_array);  // no quicksort step
}

TEST(base_sort, ElevenElementsPartitionFirst) {
    std::vector<int> v{5, 3, 9, 1, 7, 2, 8, 0, 6, 4, 10};
    EXPECT_EQ(run(v), sorted_copy(v));
    // Median of three: the first element against the last, both in place.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].a, 5);
    EXPECT_EQ(calls[0].b, 10);
    EXPECT_TRUE(calls[0].a_in_array);
    EXPECT_TRUE(calls[0].b_in_array);
}

TEST(base_sort, SortedInputStaysUnchanged) {
    std::vector<int> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(run(ten), ten);
    EXPECT_EQ(calls.size(), 9u);  // each element against its successor, once
    std::vector<int> many(300);
    // Values 0 to 99, three times each, so equal neighbours are covered too.
    for (int i = 0; i < 300; ++i) many[i] = i / 3;
    EXPECT_EQ(run(many), many);
}

struct record {
    unsigned char key;
    unsigned char payload[255];
};

bool record_after(const void* a, const void* b) {
    return static_cast<const record*>(a)->key > static_cast<const record*>(b)->key;
}

TEST(base_sort, WholeRecordsMoveAndOversizedOnesAreLeft) {
    std::vector<record> v(40);
    for (size_t i = 0; i < v.size(); ++i) {
        // 17 and 40 share no factor, so the keys are 0 to 39 once each and sorted record i must
        // have key i. The payload repeats the key, which exposes a record moved in part.
        v[i].key = (unsigned char)((i * 17) % 40);
        std::memset(v[i].payload, v[i].key, sizeof v[i].payload);
    }
    sort_elements(v.data(), int16_t(v.size()), int16_t(sizeof(record)), record_after);
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(v[i].key, i);
        for (unsigned char c : v[i].payload) ASSERT_EQ(c, i);
    }

    unsigned char big[2][300] = {{2}, {1}};
    sort_elements(big, 2, 300, [](const void* a, const void* b) {
        return *(const unsigned char*)a > *(const unsigned char*)b;
    });
    EXPECT_EQ(big[0][0], 2);  // more than 256 bytes an element: nothing happens
}

TEST(base_sort, SwapUsesTheElementSizeOfTheSort) {
    int v[3] = {3, 1, 2};
    sort_elements(v, 3, sizeof(int), [](const void* a, const void* b) {
        return *(const int*)a > *(const int*)b;
    });
    int x[2] = {7, 8};
    // swap_elements takes no size; it relies on the one set by the sort above.
    swap_elements(&x[0], &x[1]);
    EXPECT_EQ(x[0], 8);
    EXPECT_EQ(x[1], 7);
}

// An order that is not consistent leaves the elements in some order but stays inside them.
TEST(base_sort, InconsistentOrderStaysInBounds) {
    std::vector<int> v = scrambled(500, 3);
    sort_elements(v.data(), int16_t(v.size()), sizeof(int),
                  [](const void*, const void*) { return true; });
    // The same seed gives the same 500 values, so equal sorted contents mean none was lost or
    // doubled.
    EXPECT_EQ(sorted_copy(v), sorted_copy(scrambled(500, 3)));
}

}  // namespace
