#include "brush/brush_sample.h"

void save_brush_sample(int16_t, ConstStr255Param) {}
