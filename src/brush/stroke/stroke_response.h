#pragma once
// The brush tracking settings and the pen sampling of the tracking loops.
#include "brush/stroke/tablet_sampling.h"
#include "brush/stroke/tracking_settings.h"
