#pragma once
// Entry points of modules that are not built yet do the least their callers rely on and note
// each call here, so that a caller's dispatch can be checked.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Notes "call arg1 arg2 ...".
void note_stand_in(const char* call, std::initializer_list<int64_t> args = {});
const std::vector<std::string>& stand_in_calls();
void reset_stand_in_calls();
