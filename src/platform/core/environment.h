#pragma once
// The process environment, for the settings a test harness hands a started program.
#include <string>

// The variable's value ("" when unset), then removed, so that the programs this one starts do
// not see it.
std::string take_environment(const char* name);
