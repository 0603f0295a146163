#pragma once
// The light sets the default lighting library ships with: a few everyday lightings, each with
// the preview the dialog's strip shows. The build-time tool writes them into the default main
// support file, which start-up opens as the lighting library.
#include <string>

#include "platform/core/types.h"

// The first set of the shipped library, the one the lighting dialog opens on.
inline constexpr char kFirstDefaultLightSet[] = "Soft Spot";

// Writes every default set and its preview into the resource file `name` of `volume` (the
// application's resources current, the byte-order hook installed), in order, under ids from
// 128 up so that the strip lists them in that order. An error text, empty on success.
std::string write_default_light_sets(ConstStr255Param name, int16_t volume);
