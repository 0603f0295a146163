#pragma once
// The whole drawing layer.
#include "platform/core/rects.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/draw_types.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
