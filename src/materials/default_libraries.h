#pragma once
// The default library files start-up opens, named by string list 3 of the application's
// resources: the brush-variant library (one brush with its icon and one variant), the paper library (one paper), the
// empty portfolio, pattern and nozzle stores, and the empty main support file.
#include <cstdint>
#include <string>

#include "brush/variant/brush_variant.h"
#include "platform/core/types.h"

// Items of string list 3.
enum : int16_t {
    names_brush_library = 2,
    names_paper_library = 4,
    names_path_library = 6,
    names_main_support_file = 8,
    names_portfolio = 27,
    names_pattern_library = 40,
    names_nozzle_library = 42,
};

// What the default libraries hold.
inline constexpr int16_t kDefaultVariantId = 1;
inline constexpr char kDefaultBrushName[] = "Basic";
inline constexpr char kDefaultVariantName[] = "Default";
inline constexpr int16_t kDefaultIconId = 1;      // the brush's drawer icon, 'PICT'
inline constexpr int16_t kDefaultIconWidth = 65;
inline constexpr int16_t kDefaultIconHeight = 64;
inline constexpr int16_t kDefaultPaperId = 128;
inline constexpr char kDefaultPaperName[] = "Basic Paper";
inline constexpr int16_t kDefaultPaperSize = 128;  // pixels a side

// The default paper's grain value at (row, column): a smooth noise that repeats every
// kDefaultPaperSize pixels in both directions.
uint8_t default_paper_grain(int row, int column);

// The default brush's icon: a 65 x 64 picture of one round dark dab on white.
Handle make_default_brush_icon();

// The default brush's variant: a soft round cover brush of radius 4 to 8 following the
// pressure (a mouse paints at 8), full opacity, dabs a quarter radius apart.
void make_default_variant(pen_block* pen, method_block* method);

// Writes every default file into `volume`, the variant from the given blocks (resource
// byte-order hook installed, application resources current). An error text, empty on success.
std::string write_default_libraries(int16_t volume, const pen_block& pen,
                                    const method_block& method);
