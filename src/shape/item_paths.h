#pragma once
// Names of layer items, control points and whole selections by position (list indices), so
// that a script played into another document finds the same things. Every string ends in
// "~", padded with a second "~" to an even length.
//   selection  "(2*(0{101}),4)~"   entries: index, "*" when only something inside is
//              selected, "#" for the current item (item selections), a group's level, a
//              shape's "{points}" and "[children]"
//   item       "@" the document's list, "(2*(0))~" item 0 of the group at index 2
//   point      "/2/0:1;3.2~" layer indices, child-path indices, then two numbers
#include <cstdint>
#include <string>

struct cruiser;
struct picture;
struct shape_node;
struct script_session;
struct script_record_header;

constexpr uint16_t id_full_selection_path = 217;
constexpr uint16_t id_item_selection_path = 218;
constexpr int16_t alert_path_syntax = 551;
constexpr int16_t alert_path_index = 552;

std::string make_item_path(cruiser* item);
// The item named, the document's node for "@", or null after alert 551 or 552.
cruiser* lookup_item_path(const char* text);
std::string make_point_path(shape_node* shape, int16_t a, int16_t b);
// The shape or child path named and the two numbers; false after alert 551 or 552.
bool parse_point_path(const char* text, shape_node** shape, int16_t* a, int16_t* b);

std::string make_selection_path();
bool apply_selection_path(const char* text);
std::string make_item_selection_path();
bool apply_item_selection_path(const char* text, bool all_cpts);

void record_full_selection_path();
void record_item_selection_path(bool all_cpts);

bool full_selection_path(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool item_selection_path(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
