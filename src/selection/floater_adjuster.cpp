#include "selection/floater_adjuster.h"

#include "shell/services/stand_in_log.h"

int16_t track_floater_tool(EventRecord*) {
    note_stand_in("track_floater_tool");
    return 0;
}
