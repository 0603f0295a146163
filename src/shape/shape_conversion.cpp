#include "shape/shape_conversion.h"

#include "shell/services/stand_in_log.h"

bool convert_shape_to_floater(cruiser*) {
    note_stand_in("convert_shape_to_floater");
    return false;
}
