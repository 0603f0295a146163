#include "selection/frisket_hits.h"

#include "shell/services/stand_in_log.h"

frisket* find_frisket_at_point(list_node*, FixedPoint, uint16_t flags) {
    note_stand_in("find_frisket_at_point", {flags});
    return nullptr;
}
