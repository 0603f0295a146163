/*
 * Maps keyword text to a 16-bit value through 47 buckets, each a circular doubly linked list
 * around a sentinel head. Building first frees the earlier table, then allocates the heads and
 * appends an entry for each usable keyword; a failed allocation frees what was built. The table is
 * one shared static, and lookups fail while none is built.
 */
#include "script/keyword_hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/memory.h"
#include "script/registry.h"

namespace {

constexpr int bucket_count = 47;

struct hash_entry {
    hash_entry* next;
    hash_entry* prev;
    int16_t hash;
    int16_t value;
    char text[1];  // zero-terminated, allocated with the entry
};

struct hash_state {
    hash_entry* buckets = nullptr;  // 47 sentinel heads
};

hash_state& table() {
    static hash_state s;
    return s;
}

hash_entry* new_entry(const char* text, int16_t value) {
    size_t length = std::strlen(text);
    // The block is larger than the struct: the text and its terminator start at the offset of
    // `text` and run past the declared one-byte array.
    Ptr block = NewPtrClear(Size(offsetof(hash_entry, text) + length + 1));
    if (!block) return nullptr;
    auto* e = reinterpret_cast<hash_entry*>(block);
    std::memcpy(e->text, text, length + 1);
    e->hash = keyword_text_hash(text);
    e->value = value;
    return e;
}

// A skipped keyword counts as success, so false means that memory ran out. Text starting with '('
// is left out, and "[12]name" is stored as "name" with the value 12 in place of its list index.
bool add(const char* keyword, int index) {
    if (keyword[0] == '(') return true;
    const char* text = keyword;
    int value = index;
    if (keyword[0] == '[') {
        const char* close = std::strchr(keyword, ']');
        if (!close) return true;  // malformed: skipped
        char* end = nullptr;
        long v = std::strtol(keyword + 1, &end, 10);
        if (end == keyword + 1 || v < INT16_MIN || v > INT16_MAX) return true;
        value = int(v);
        text = close + 1;
        if (!*text) return true;
    }
    hash_entry* e = new_entry(text, int16_t(value));
    if (!e) return false;
    hash_entry* head = &table().buckets[uint16_t(e->hash) % bucket_count];
    // The entry goes in at the tail, so of two equal texts lookup finds the one added first.
    e->prev = head->prev;
    e->next = head;
    head->prev->next = e;
    head->prev = e;
    return true;
}

bool begin() {
    free_keyword_hash();
    Ptr block = NewPtrClear(Size(sizeof(hash_entry) * bucket_count));
    if (!block) return false;
    table().buckets = reinterpret_cast<hash_entry*>(block);
    // An empty list is a head linked to itself; the null links of cleared memory would break both
    // add and the list walks.
    for (int i = 0; i < bucket_count; ++i) {
        hash_entry* head = &table().buckets[i];
        head->next = head->prev = head;
    }
    return true;
}

}  // namespace

int16_t keyword_text_hash(const char* text) {
    uint16_t h = 0;
    for (const char* p = text; *p; ++p) {
        // Rotates left by three bits, then adds the byte as a signed value: "ab" gives 97, then
        // 776 + 98 = 874, which falls in bucket 28.
        h = uint16_t((h << 3) | (h >> 13));
        h = uint16_t(h + uint16_t(int16_t(int8_t(*p))));
    }
    // The top bit is dropped, so the hash is never negative.
    return int16_t(h & 0x7FFF);
}

bool build_keyword_hash_from(const char* const* keywords, int count) {
    if (!begin()) return false;
    for (int i = 0; i < count; ++i) {
        // A null or empty text ends the list early, even when `count` is larger.
        if (!keywords[i] || !keywords[i][0]) break;
        if (!add(keywords[i], i)) {
            free_keyword_hash();
            return false;
        }
    }
    return true;
}

bool build_keyword_hash() {
    int n = keyword_count();
    std::vector<const char*> texts(size_t(n) + 1, nullptr);
    for (int i = 0; i < n; ++i) texts[size_t(i)] = keyword_text(i);
    return build_keyword_hash_from(texts.data(), n);
}

bool lookup_keyword_hash(const char* text, int16_t* value) {
    if (!table().buckets || !text) return false;
    int16_t h = keyword_text_hash(text);
    hash_entry* head = &table().buckets[uint16_t(h) % bucket_count];
    for (hash_entry* e = head->next; e != head; e = e->next) {
        if (e->hash == h && std::strcmp(e->text, text) == 0) {
            *value = e->value;
            return true;
        }
    }
    return false;
}

void free_keyword_hash() {
    hash_entry* buckets = table().buckets;
    if (!buckets) return;
    for (int i = 0; i < bucket_count; ++i) {
        hash_entry* head = &buckets[i];
        for (hash_entry* e = head->next; e != head;) {
            hash_entry* next = e->next;
            DisposePtr(reinterpret_cast<Ptr>(e));
            e = next;
        }
    }
    DisposePtr(reinterpret_cast<Ptr>(buckets));
    table().buckets = nullptr;
}
