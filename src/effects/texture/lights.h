#pragma once
// Coloured spot lights shining from above the canvas, an ambient light and an exposure: the
// lights of the running lighting command, their model, and the loops that light the tile rows
// of a picture and plain pixel buffers. A light's target and distance are fractions of the
// lit rectangle, so a light set looks the same on a small preview and on the whole picture.
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct picture;

struct light_source {
    list_node links;
    float x = 0, y = 0;    // target, fractions of the rectangle's width and height
    float distance = 0;    // target to lamp, a fraction of the rectangle's width
    float target_h = 0, target_v = 0, distance_px = 0;  // place_light, in pixels
    float vx = 0, vy = 0, vz = 0;  // unit vector from the target towards the lamp
    float spread = 0;              // half angle of the cone, radians
    float brightness = 0;
    uint32_t color = 0;            // 0x00RRGGBB
    // prepare_light
    float lamp_h = 0, lamp_v = 0, lamp_z = 0;
    float cos_spread = 0, lamp_z_sq = 0, lamp_z_vz = 0, falloff = 0;
    float red = 0, green = 0, blue = 0;
};

struct lighting_settings {
    float lighting_exposure = 1.0f;
    float ambient_red = 0.3f, ambient_green = 0.3f, ambient_blue = 0.3f;
};

// The settings of the whole run, and the lights of the running command (sentinel head).
lighting_settings& lighting();
list_node* light_list();
light_source* first_light();  // null when the list is empty
light_source* next_light(light_source* l);  // null after the last
int16_t light_count();

// Start-up: no lights, the settings at their defaults.
void init_lighting();
// A light at the front of the list, its direction normalised; nothing when memory is short.
// The light added, or null.
light_source* add_light(float x, float y, float distance, float vx, float vy, float vz, float spread,
                        float brightness, uint32_t color);
// A light at the end of the list with its direction as given (played records); null when
// memory is short.
light_source* append_light(float x, float y, float distance, float vx, float vy, float vz, float spread,
                           float brightness, uint32_t color);
void remove_light(light_source* l);  // unlinked and freed
void free_lights();

void place_light(light_source* l, const Rect& r);
void prepare_light(light_source* l);

// Lights the rectangle of the target's canvas in place (blended through the mask when
// `blend`), with progress and cancel. False when cancelled (the change undone, user_abort
// cleared) or when the row buffers could not be had (alert 11).
bool light_rect(picture* target, const Rect& rect, bool blend);
// A buffer of height x width pixels into a result of the same shape; nothing when memory is
// short.
void light_pixels(const uint32_t* source, uint32_t* result, int16_t height, int16_t width, bool blend);
void light_pixmap(PixMapHandle source, PixMapHandle result, bool blend);
