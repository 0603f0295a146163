#include "shell/commands/painting_modes.h"

bool clear_mask_on_save = false;
bool maintenance_stroke_flag = false;
