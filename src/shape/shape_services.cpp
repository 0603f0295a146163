/*
 * Keeps the single shared services state; a reset replaces it whole.
 */
#include "shape/shape_services.h"

namespace {
shape_services_state state;
}

shape_services_state& shape_services() { return state; }
void reset_shape_services() { state = shape_services_state{}; }
