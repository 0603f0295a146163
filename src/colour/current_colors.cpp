#include "colour/current_colors.h"

current_colors_state& current_colors() {
    static current_colors_state s;
    return s;
}
