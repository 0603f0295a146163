#include "shell/windows/document_redraw.h"

#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"

void redraw_document_rect(picture* p, const Rect& rect) {
    if (!p || !p->window || !p->port) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->port);
    draw_picture(p, &rect, nullptr);
    if (saved) SetPort(saved);
}
