#include "document/file_list_command.h"

#include "shell/services/stand_in_log.h"

void run_command_over_file_list() { note_stand_in("run_command_over_file_list"); }
