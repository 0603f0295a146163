/*
 * Creates and destroys picture records and the nodes of the layer tree. dispose_cruiser chooses by
 * node type: a group disposes its members recursively through dispose_children, while a picture
 * goes to release_picture, which drops one use and frees the record when the last holder lets go.
 * A picture that shows another holds a use of its source, so freeing it can release the source in
 * turn.
 */
#include "picture/tiles/picture.h"

#include <cstring>
#include <new>

#include "floater/floater_services.h"
#include "mosaic/mosaic_tiles.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "floater/layer_walks.h"
#include "shape/shape_services.h"
#include "ui/alerts.h"

namespace {

void init_lists(picture* p) {
    list_init(&p->undo_list);
    list_init(&p->redo_list);
    list_init(&p->frisket_list);
    list_init(&p->annotation_list);
    list_init(&p->tile_list);
    list_init(&p->style_list);
    list_init(&p->node.children);
}

void dispose_children(cruiser* node) {
    while (!list_is_empty(&node->children)) {
        list_node* child = node->children.next;
        // Unlinking comes before disposal because the links lie inside the node being freed, and
        // it is what moves the loop on to the next child.
        list_remove(child);
        dispose_cruiser(reinterpret_cast<cruiser*>(child));
    }
}

}  // namespace

picture* new_picture(int16_t height, int16_t width, bool rows_follow) {
    if (height < 0 || width < 0) return nullptr;
    Ptr block = NewPtrClear(sizeof(picture));
    if (!block) return nullptr;
    auto* p = new (block) picture{};
    p->height = height;
    p->width = width;
    init_lists(p);
    // Marks a picture not shown in a window; release_picture_source tests for this value to choose
    // how a source is let go.
    p->zoom = -1000;
    // A picture with a zero side is still a valid record, but its canvas gets no tile map.
    if (height != 0 && width != 0) {
        if (!init_tile_map(&p->canvas, p, width, height, rows_follow ? 3 : 1)) {
            free_picture_record(p);
            return nullptr;
        }
    }
    p->resolution = 72.0f;
    p->width_unit = 2;
    p->height_unit = 2;
    p->resolution_unit = 1;
    p->port = nullptr;
    return p;
}

void dispose_annotation_list(picture* p) {
    if (!p) return;
    while (!list_is_empty(&p->annotation_list)) {
        list_node* a = p->annotation_list.next;
        list_remove(a);
        DisposePtr(reinterpret_cast<Ptr>(a));
    }
}

void release_picture(picture* p) {
    if (!p) return;
    // A new picture has count 0; add_picture_use makes it 2, the first release 1, and the second
    // frees it.
    if (p->ref_count > 1) {
        --p->ref_count;
        return;
    }
    switch (p->node.type) {
    case cruiser_group:
        dispose_children(&p->node);
        break;
    case cruiser_picture:
        dispose_tile_map(&p->canvas);
        if (!list_is_empty(&p->frisket_list)) dispose_frisket_list(&p->frisket_list);
        dispose_annotation_list(p);
        free_picture_mosaic(p);
        release_picture_source(p);
        break;
    default:
        break;
    }
    DisposePtr(reinterpret_cast<Ptr>(p));
}

void add_picture_use(picture* p) {
    if (p) p->ref_count = int16_t((p->ref_count > 1 ? p->ref_count : 1) + 1);
}

void release_picture_source(picture* p) {
    if (!p) return;
    if (p->reference_kind == 1 && p->source_picture) {
        // A source shown in a window is a document: its record counts the use.
        if (p->source_picture->zoom == -1000)
            release_picture(p->source_picture);
        else
            free_picture_record(p->source_picture);
    } else if (p->reference_kind == 2 && p->source_pyramid) {
        release_pyramid_image(p->source_pyramid);
    }
    // Clearing the fields makes a second call do nothing, so the use is given back once.
    p->source_picture = nullptr;
    p->source_pyramid = nullptr;
    p->reference_kind = 0;
}

void set_current_cruiser(picture* p, cruiser* node) {
    if (p) p->current_cruiser = node;
}

void allocate_note_text(cruiser* node) {
    if (!node) {
        text_alert("Can't allocate_note_text for null cruiser!");
        return;
    }
    // An existing note keeps its text, so the call may be repeated. On failure the note stays
    // null.
    if (node->note) return;
    node->note = reinterpret_cast<unsigned char*>(NewPtrClear(256));
    if (!node->note) text_alert("allocate_note_text failed");
}

void free_note_text(cruiser* node) {
    if (!node || !node->note) return;
    DisposePtr(reinterpret_cast<Ptr>(node->note));
    node->note = nullptr;
}

// The new group is in no list yet; the caller links it into a tree or disposes it.
group_cruiser* new_group_cruiser() {
    Ptr block = NewPtrClear(sizeof(cruiser));
    if (!block) return nullptr;
    auto* g = new (block) cruiser{};
    g->type = cruiser_group;
    list_init(&g->children);
    return g;
}

// The node is not taken out of its list here, so the caller must unlink it first, as
// dispose_children does.
void dispose_cruiser(cruiser* node) {
    if (!node) return;
    switch (node->type) {
    case cruiser_group:
        dispose_children(node);
        free_note_text(node);
        DisposePtr(reinterpret_cast<Ptr>(node));
        break;
    case cruiser_shape:
        free_note_text(node);
        shape_node_dispose(node);
        break;
    case cruiser_picture:
        // The note goes first, since release_picture may free the record that points to it.
        free_note_text(node);
        release_picture(as_picture(node));
        break;
    default:
        text_alert(" dispose_cruiser: unknown type field");
        break;
    }
}
