#pragma once
// The default libraries as text (resources/libraries/*.txt): pictures drawn from a few shapes,
// the brushes with their icons and variants, the papers, patterns and nozzles, the brush
// looks, the light sets and the colour set. Parsing checks every number against what its
// field holds and every name against what it names; an error gives "file:line: message".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "brush/variant/brush_variant.h"

namespace makelibs {

// One drawing step of a picture. Coordinates are pixels from the top left; colours 0xRRGGBB.
struct draw_step {
    enum kind_t { fill, rect, oval, stroke, noise, scatter, gradient } kind = fill;
    uint32_t colour = 0, second_colour = 0;
    double opacity = 1, soft = 0;       // soft: the part of the radius that fades out
    double grain = 0;                   // stroke: how much a fine noise thins the cover
    int32_t x = 0, y = 0, width = 0, height = 0;
    double line_width = 1;
    std::vector<std::pair<double, double>> points;  // stroke: x, y
    uint32_t seed = 1;
    std::vector<int32_t> cells, weights;  // noise: lattice cells a side and their weights
    int32_t count = 0;                    // scatter: shapes; size range in width/height
    int32_t low = 0, high = 255;          // noise: the grey range
    bool vertical = false;                // gradient: top to bottom
};

struct picture_source {
    std::string name, where;
    int32_t width = 0, height = 0;
    bool clear = false;  // starts transparent, not white
    std::vector<draw_step> steps;
};

struct variant_source {
    std::string name, where;
    pen_block pen{};
    method_block method{};
    std::string captured;  // the picture of a captured dab
};

struct brush_source {
    std::string name, icon, where;
    std::vector<variant_source> variants;
};

struct paper_source {
    std::string name, where;
    bool made = true;          // make: the pattern generator; else a capture of a picture
    float size = 5, angle = 0; // make: cell spacing in pixels, angle in radians
    uint16_t type = 1;
    std::string picture;       // capture
    int16_t blend = 0;
};

struct pattern_source {
    std::string name, picture, where;
    int16_t wrap_mode = 1;
    double offset = 0;  // a fraction of the side the bands are shifted by
};

struct nozzle_source {
    std::string name, picture, where;
    int16_t item_width = 0, item_height = 0, dimensions = 1;
    int16_t counts[3] = {1, 1, 1};
    bool use_brush_grid = false, add_to_mask = false;
};

struct look_source {
    std::string name, brush, variant, paper, where;
};

struct light_text {
    float x = 0, y = 0, distance = 0, vx = 0, vy = 0, vz = 0, spread = 0, brightness = 0;
    uint32_t colour = 0;
};

struct light_set_source {
    std::string name, where;
    float exposure = 1, ambient[3] = {0, 0, 0};
    std::vector<light_text> lights;
};

struct colour_source {
    std::string name, where;
    uint32_t rgb = 0;
};

struct library_source {
    std::map<std::string, picture_source> pictures;
    std::vector<brush_source> brushes;
    std::vector<paper_source> papers;
    std::vector<pattern_source> patterns;
    std::vector<nozzle_source> nozzles;
    std::vector<look_source> looks;
    std::vector<light_set_source> light_sets;
    std::vector<colour_source> colours;
};

// What the sources may name of the program: the method names of the method pop-ups.
struct source_names {
    std::map<std::string, int16_t> methods;
};

// Limits the libraries put on what ships.
inline constexpr int kMostBrushes = 31;          // delivered icons have ids 1 to 31
inline constexpr int kMostVariantsPerBrush = 32;
inline constexpr int kMostDeliveredVariants = 1023;  // ids from 1024 up are the user's
inline constexpr int kNameLimit = 31;            // what the name dialogs accept
inline constexpr int kColourNameLimit = 30;
inline constexpr int kMostColours = 256;
inline constexpr int kMostLights = 32;
inline constexpr int kLargestPicture = 1024;

// Parses the files in order into `out`, then checks every name one item gives of another.
// "" when sound, else the first error.
std::string parse_library_sources(const std::vector<std::string>& paths, const source_names& names,
                                  library_source* out);

}  // namespace makelibs
