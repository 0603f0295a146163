#pragma once
// The objects palette's two script drawers: the stored sessions (drawer 12, under the five
// session controls) and the brush looks (drawer 13, under the script list). Each shows a
// 30 x 30 picture for every item; picking a session makes it the one Play plays, picking a
// look applies it. Main thread only.
#include <cstdint>

struct drawer_record;
struct drawer_item;
struct palette_record;
struct palette_state;
struct look_list;

constexpr int16_t looks_drawer = 13;
constexpr int16_t sessions_drawer_button = 20, looks_drawer_button = 21;  // two-state: drawer shown
constexpr int16_t sessions_front_group = 27, looks_front_group = 31;
constexpr int16_t sessions_drawer_popup = 20;
constexpr int16_t open_script_file_button = 27;  // the sessions drawer's library button
constexpr int16_t look_library_button = 41;      // the looks drawer's

// The drawers' open procedures: the items read again, the saved slot layout used when it is
// valid, else the first items on the front.
void build_sessions_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved);
void build_looks_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved);
// The drawers' choose procedures.
void choose_sessions_drawer_item(drawer_record* d, drawer_item* item);
void choose_looks_drawer_item(drawer_record* d, drawer_item* item);
// The looks drawer's list, as build_look_list fills it.
look_list* looks_drawer_list();
void bind_script_drawers();
