#include "shape/shape_defaults.h"

shape_default_attributes& shape_defaults() {
    static shape_default_attributes state;
    return state;
}

void reset_shape_defaults() { shape_defaults() = shape_default_attributes{}; }
