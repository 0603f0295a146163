#include "shell/commands/painting_modes.h"

bool continuous_stroke_mode = false;
bool maintenance_stroke_flag = false;
