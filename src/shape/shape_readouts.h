#pragma once
// The position read-outs of the shape tools' palettes (the pen's, the point tools', the
// quick curve's), refreshed only when the position changed.
#include "base/geometry.h"
#include "shell/windows/tool_readouts.h"

inline void show_pen_position(FixedPoint at) { tool_position_readout(9, at); }
inline void show_point_tool_position(FixedPoint at) { tool_position_readout(10, at); }
inline void show_quick_curve_position(FixedPoint at) { tool_position_readout(13, at); }
