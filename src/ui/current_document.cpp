/*
 * Holds the program-wide current picture pointer, which starts out null.
 */
#include "ui/current_document.h"

picture* current_picture = nullptr;
