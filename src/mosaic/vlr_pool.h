#pragma once
// The variable-length-record pool: a ring of large segments, each a data area carved into
// records and a fixed array of hole descriptors for its free stretches. Records cost no
// platform allocation; freeing merges with free neighbours and never allocates.
//
// Every record has a 12-byte header in front of it in the data area: reference count, total
// size (record bytes rounded to 4, plus 12) and the owning segment's index in the pool's table.
// The data area begins 4 past a multiple of 8, so a record whose total is a multiple of 8 keeps
// the records after it 8-byte aligned (see vlr_alloc_aligned).
#include <cstdint>

struct vlr_segment;

struct vlr_hole {
    int16_t next = 0, prev = 0;   // slots of the segment's hole ring, in address order
    int32_t size = 0;
    uint8_t* address = nullptr;
};

struct vlr_segment {
    vlr_segment* next = nullptr;
    vlr_segment* prev = nullptr;
    int16_t first_hole = 0;      // the hole with the lowest address
    vlr_hole* holes = nullptr;
    uint8_t* bitmap = nullptr;   // bit (i mod 8) of byte i / 8 set: slot i in use
    struct vlr_pool* owner = nullptr;
    void* block = nullptr;
    uint8_t* data = nullptr;
    int32_t index = 0;           // in the pool's segment table; stored in record headers
};

struct vlr_pool {
    int32_t data_size = 0;
    int32_t hole_slots = 0;
    vlr_segment* current_segment = nullptr;
    int16_t current_hole = 0;
    vlr_segment* first_segment = nullptr;
    int32_t segments_left = 0;
    vlr_segment** table = nullptr;  // segments by index
    int32_t table_count = 0, table_capacity = 0;
};

struct vlr_header {
    int32_t ref_count;
    int32_t total;
    int32_t segment;
};
constexpr int32_t vlr_header_size = 12;

vlr_pool* create_vlr_pool(int32_t data_size, int32_t hole_slots);
void dispose_vlr_pool(vlr_pool* pool);
void* VLRALLOC(vlr_pool* pool, int32_t n);
void VLRFREE(vlr_pool* pool, void* record);
// VLRALLOC with the request padded so the total is a multiple of 8: a pool served only through
// this keeps every record 8-byte aligned, as records holding pointers need.
void* vlr_alloc_aligned(vlr_pool* pool, int32_t n);

// Slot bitmap operations.
void set_slot(uint8_t* bitmap, int16_t slot);
void clear_slot(uint8_t* bitmap, int16_t slot);
bool test_slot(const uint8_t* bitmap, int16_t slot);
int16_t first_free_slot(const uint8_t* bitmap, int16_t limit, int16_t start);

// For tests and benchmarks: the holes of a segment in ring order from its first.
int32_t vlr_hole_count(const vlr_segment* s);
int32_t vlr_segment_count(const vlr_pool* pool);
