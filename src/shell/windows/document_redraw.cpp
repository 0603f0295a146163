#include "shell/windows/document_redraw.h"

void redraw_document_rect(picture*, const Rect&) {}
