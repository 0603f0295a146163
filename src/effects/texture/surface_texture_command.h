#pragma once
// Apply surface texture: its settings, the command entry that the menu and playback call, and
// the two script keywords ("new_apply_surface_texture" records, "apply_surface_texture" the
// older form that only plays back).
#include <cstdint>

#include "platform/core/types.h"

struct script_session;
struct script_record_header;

constexpr uint16_t surface_texture_command_id = 16, new_surface_texture_command_id = 156;

struct surface_texture_settings {
    int16_t using_value = 1;  // 1 grain, 2 clone difference, 3 mask, 4 luminance, 5 clone luminance
    int16_t amount = 100;     // percent
    int16_t picture = 1638;   // the highlight's weight, 4096 = 1.0
    int16_t shine = 4096;     // the lit colour's weight
    int16_t refl = 0;         // the reflected clone source's weight
    Fixed soften = 0;
    uint8_t inv = 0;
    float zscale = 0;         // the normalisation G; 0 measures
    uint16_t light_preset = 7;  // 0xFFFF once the lights were edited
    int16_t indicator_gain = 4096;
    uint8_t markers_shown = 1;
};
surface_texture_settings& surface_texture_state();
// The settings, the lights and the map back to their start (tests).
void reset_surface_texture();

// The relief of the settings, no G given.
struct relief_job;
relief_job surface_texture_job();

// From the menu 0 (the dialog first), from playback 1.
void do_apply_surface_texture(int16_t from_playback);
void record_surface_texture();

bool new_apply_surface_texture(int16_t op, script_session* script, script_record_header* header, void* arg,
                               uint8_t flags);
bool apply_surface_texture(int16_t op, script_session* script, script_record_header* header, void* arg,
                           uint8_t flags);

// The dialog (surface_texture_dialog.cpp); true for OK.
struct effect_area;
bool surface_texture_dialog(const effect_area& area);
