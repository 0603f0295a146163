#pragma once
// Writes the default library files from their sources into the output folder (the home
// volume), through the program's own record makers and library writers. Each writer takes
// the file name string list 3 gives and returns an error text, empty on success.
#include <map>
#include <string>
#include <vector>

#include "drawing.h"
#include "library_source.h"
#include "platform/core/types.h"

namespace makelibs {

// The grain of each shipped paper, for the looks' thumbnails.
struct paper_grain {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> values;
};
using paper_grains = std::map<std::string, paper_grain>;

// The brushes' icons 'PICT' 1 up, their variants 'QVVG' 1 up (the first of each brush marked
// current), a captured dab's image as the 'PPIC' of its variant.
std::string write_brush_library(const library_source& s, ConstStr255Param name);
// The papers as 'QVPG' 128 up, made by the pattern generator or captured from their pictures.
std::string write_paper_library(const library_source& s, ConstStr255Param name, paper_grains* grains);
// The patterns and nozzles as top-level items of new block stores.
std::string write_pattern_library(const library_source& s, ConstStr255Param name);
std::string write_nozzle_library(const library_source& s, ConstStr255Param name);
// A new empty block store or resource file.
std::string write_empty_store(ConstStr255Param name, OSType type);
std::string write_empty_resource_file(ConstStr255Param name);
// Into the main support file: the light sets ('LITE' and 'LITP' 128 up, in order) and the
// brush looks (a session choosing the variant and the paper, and its thumbnail).
std::string write_light_sets(const library_source& s, ConstStr255Param name);
std::string write_brush_looks(const library_source& s, ConstStr255Param name, ConstStr255Param brush_library,
                              ConstStr255Param paper_library, const paper_grains& grains);
// The colour set file.
std::string write_colour_set(const library_source& s, ConstStr255Param name);

}  // namespace makelibs
