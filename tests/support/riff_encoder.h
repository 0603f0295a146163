#pragma once
// The native-file encoder the build-time tools share, under the name the tests use.
#include "riff_encoder/riff_encoder.h"

namespace riff_test = riff_encoding;
