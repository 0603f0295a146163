#include "effects/texture/default_light_sets.h"

#include <cstdint>

#include "effects/texture/light_library.h"
#include "effects/texture/lights.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"

namespace {

struct default_light {
    float x, y, distance;   // the target as fractions of the lit rectangle, the lamp's distance
    float vx, vy, vz;       // towards the lamp; normalised when added
    float spread, brightness;
    uint32_t color;
};

struct default_set {
    const char* name;
    float exposure, ambient_red, ambient_green, ambient_blue;
    int count;
    default_light lights[2];
};

// One white light from the upper left; a warm key light with a cool fill from the right; a
// broad light straight above; a low orange light from the left under a bluish sky.
constexpr default_set sets[] = {
    {kFirstDefaultLightSet, 1.0f, 0.3f, 0.3f, 0.3f, 1,
     {{0.4f, 0.4f, 1.5f, -0.5f, -0.5f, 0.7f, 1.0f, 1.0f, 0xFFFFFF}}},
    {"Warm and Cool", 1.0f, 0.2f, 0.2f, 0.2f, 2,
     {{0.3f, 0.4f, 1.2f, -0.6f, -0.4f, 0.7f, 0.9f, 1.0f, 0xFFD8A0},
      {0.75f, 0.6f, 1.2f, 0.7f, 0.2f, 0.7f, 0.9f, 0.7f, 0xA0C0FF}}},
    {"Overhead", 1.0f, 0.35f, 0.35f, 0.35f, 1, {{0.5f, 0.5f, 2.0f, 0.0f, 0.0f, 1.0f, 1.2f, 0.9f, 0xFFFFFF}}},
    {"Sunset", 1.0f, 0.2f, 0.2f, 0.3f, 1, {{0.25f, 0.5f, 1.0f, -0.9f, 0.0f, 0.45f, 1.3f, 1.2f, 0xFFA060}}},
};

constexpr int16_t first_id = 128;

// The named resource of the type takes the id.
bool renumber(ResType type, ConstStr255Param name, int16_t id) {
    SetResLoad(false);
    Handle h = Get1NamedResource(type, name);
    SetResLoad(true);
    if (!h) return false;
    SetResInfo(h, id, nullptr);
    return ResError() == noErr;
}

}  // namespace

std::string write_default_light_sets(ConstStr255Param name, int16_t volume) {
    if (!open_light_library(name, volume)) return "cannot open " + pstring_to_std(name);
    const int16_t file = light_library().file;
    const int16_t saved = CurResFile();
    std::string failed;
    int16_t id = first_id;
    for (const default_set& set : sets) {
        free_lights();
        lighting_settings& s = lighting();
        s.lighting_exposure = set.exposure;
        s.ambient_red = set.ambient_red;
        s.ambient_green = set.ambient_green;
        s.ambient_blue = set.ambient_blue;
        // Each light goes to the front of the list: the last first, so the list reads as the table.
        for (int i = set.count - 1; i >= 0; --i) {
            const default_light& l = set.lights[i];
            add_light(l.x, l.y, l.distance, l.vx, l.vy, l.vz, l.spread, l.brightness, l.color);
        }
        Str255 set_name;
        c_to_pstring(set.name, set_name);
        if (light_count() != set.count || !write_light_set(set_name)) {
            failed = "cannot write the light set " + std::string(set.name);
            break;
        }
        write_light_set_preview(set_name);
        UseResFile(file);
        if (!renumber(four_cc("LITE"), set_name, id) || !renumber(four_cc("LITP"), set_name, id)) {
            failed = "cannot number the light set " + std::string(set.name);
            break;
        }
        UseResFile(saved);
        ++id;
    }
    UseResFile(saved);
    free_lights();
    init_lighting();
    UpdateResFile(file);
    if (failed.empty() && ResError() != noErr) failed = "cannot write " + pstring_to_std(name);
    CloseResFile(file);
    reset_light_library();
    return failed;
}
