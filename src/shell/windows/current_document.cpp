/*
 * Holds the one global pointer to the current picture, null until something sets it.
 */
#include "shell/windows/current_document.h"

picture* current_picture = nullptr;
