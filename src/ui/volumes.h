#pragma once
// Volume services: flushing a volume after its resource files were updated, and the name of
// the default volume.
#include <cstdint>

#include "platform/core/types.h"

// Flushes the volume (or folder reference) `volume`; its result.
OSErr flush_volume(int16_t volume);

// The name of the default volume into `name` (a Str63), length-prefixed; its result.
OSErr default_volume_name(unsigned char* name);
