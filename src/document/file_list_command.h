#pragma once
// Runs a command over a list of files the user chooses (a maintenance key). Not built yet:
// nothing is run.
void run_command_over_file_list();
