#include "shell/windows/document_list.h"

#include "picture/tiles/picture.h"
#include "shell/prefs/change_file.h"
#include "shell/windows/current_document.h"

list_node picture_list = {&picture_list, &picture_list};

void bring_document_to_front(picture* p) {
    if (!p || p == current_picture) return;
    current_picture = p;
    record_change_file(p->node.name);
}
