// The least of the document-picture release that the picture record needs: the layers, the
// layer tree and the undo and redo records, then the record itself.
#include "picture/display/document_pictures.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"

void free_picture_record(picture* p) {
    if (!p) return;
    free_picture_undo_records(p);
    dispose_tile_map(&p->wet_layer);
    dispose_tile_map(&p->third_layer);
    while (p->node.children.next && !list_is_empty(&p->node.children)) {
        list_node* child = p->node.children.next;
        list_remove(child);
        dispose_cruiser(reinterpret_cast<cruiser*>(child));
    }
    p->ref_count = 0;
    release_picture(p);
}
