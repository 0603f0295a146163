/*
 * Copies an environment variable's value before removing it, since getenv's pointer may not
 * outlive unsetenv.
 */
#include "platform/core/environment.h"

#include <cstdlib>

std::string take_environment(const char* name) {
    const char* value = std::getenv(name);
    std::string out = value ? value : "";
    unsetenv(name);
    return out;
}
