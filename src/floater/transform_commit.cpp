#include "floater/transform_commit.h"

#include "shell/services/stand_in_log.h"

void commit_floater_transform() { note_stand_in("commit_floater_transform"); }
