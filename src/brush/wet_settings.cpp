/*
 * Defines the global fringe power, starting one 16.16 step below 1.0.
 */
#include "brush/wet_settings.h"

Fixed wet_fringe = 65535;
