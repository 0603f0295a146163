#pragma once
// A small hash table from script keyword text to its index in the keyword table, built for
// reading a text script and freed afterwards.
#include <cstdint>

// Builds the table from the registered keywords; false when memory runs out (nothing kept).
bool build_keyword_hash();
// True and the keyword's index when `text` is in the table.
bool lookup_keyword_hash(const char* text, int16_t* value);
void free_keyword_hash();
int16_t keyword_text_hash(const char* text);

// Builds from an explicit list of keyword texts (the registry's table, or a test's).
bool build_keyword_hash_from(const char* const* keywords, int count);
