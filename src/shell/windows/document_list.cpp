#include "shell/windows/document_list.h"

#include "picture/tiles/picture.h"
#include "shell/prefs/change_file.h"
#include "ui/current_document.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_window.h"

list_node picture_list = {&picture_list, &picture_list};

void bring_document_to_front(picture* p) {
    if (!p || p == current_picture) return;
    restore_maximised_document();
    hide_brush_playback_marker();
    if (p->port) {
        activate_document_window(p->port);
    } else {
        // A picture without a window (a floater's or a command's) has no window to raise.
        make_document_current(p, nullptr);
    }
    record_change_file(p->node.name);
}
