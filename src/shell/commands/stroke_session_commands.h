#pragma once
// Keeping a stroke and playing it at clicks: Stroke menu items 1 and 2 and their script
// commands, and the automatic runs (auto_clone, auto_playback) from the menus and their records.
#include <cstdint>

#include "script/handler.h"

constexpr uint16_t id_stroke_record = 68;
constexpr uint16_t id_stroke_playback = 69;
constexpr uint16_t id_stroke_stop_playback = 70;
constexpr uint16_t id_auto_playback = 72;
constexpr uint16_t id_auto_clone = 73;

void record_stroke_record();
void record_stroke_playback();
void record_stroke_stop_playback();
void record_auto_clone(uint32_t count);
void record_auto_playback(uint32_t count);

// Stroke menu: item 1 keeps the next stroke, item 2 turns playing at clicks on and off.
void stroke_record_item(int16_t item, uint16_t modifiers);
void stroke_playback_item(int16_t item, uint16_t modifiers);
// Stroke menu item 3 and Esoterics item 2: the runs until a click, their counts recorded.
void auto_playback_item(int16_t item, uint16_t modifiers);
void auto_clone_item(int16_t item, uint16_t modifiers);

bool stroke_record_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                           uint8_t variant);
bool stroke_playback_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                             uint8_t variant);
bool stroke_stop_playback_command(int16_t op, script_session* script, script_record_header* header,
                                  void* arg, uint8_t variant);
bool auto_clone_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                        uint8_t variant);
bool auto_playback_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                           uint8_t variant);
