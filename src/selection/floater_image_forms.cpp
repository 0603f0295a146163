/*
 * Copies floaters as whole objects, takes them out of a layer tree, and rewrites the pixels of the
 * current image floater. duplicate_floater branches on the node type, recursing through groups,
 * and returns a copy that the caller places in a tree. Both removal entry points go through
 * take_out, which leaves the node to the undo log or frees it, then tidies the group and the
 * document's selection. The two pixel operations share each_row, a read, change and write pass
 * over the canvas.
 */
#include "selection/floater_image_forms.h"

#include "shape/annotations.h"

#include <cstring>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_object_log.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "selection/frisket.h"
#include "platform/core/memory.h"
#include "shape/shape_node.h"
#include "ui/alerts.h"

namespace {

// Names carry their length in byte 0, clamped to 32 so that no more than 33 bytes are written. A
// stored length of 40 copies 32 characters.
void copy_name(cruiser* to, const cruiser* from) {
    uint8_t n = from->name[0] > 32 ? 32 : from->name[0];
    to->name[0] = n;
    std::memcpy(to->name + 1, from->name + 1, n);
}

// A source without a note counts as success, so false means only that the 256-byte text block
// could not be allocated.
bool copy_note(cruiser* to, const cruiser* from) {
    if (!from->note) return true;
    allocate_note_text(to);
    if (!to->note) return false;
    std::memcpy(to->note, from->note, 256);
    return true;
}

picture* duplicate_image(const picture* src) {
    picture* copy = new_picture(src->height, src->width);
    if (!copy) return nullptr;
    // A width of zero still asks for one pixel, so a null row means a failed allocation and not an
    // empty picture.
    Ptr row = NewPtr(int32_t(src->width > 0 ? src->width : 1) * 4);
    if (!row) {
        release_picture(copy);
        return nullptr;
    }
    auto* px = reinterpret_cast<uint32_t*>(row);
    auto* from = const_cast<picture*>(src);
    for (int16_t y = 0; y < src->height; ++y) {
        read_tile_row(&from->canvas, y, 0, src->width, px);
        write_tile_row(&copy->canvas, y, 0, src->width, px);
    }
    DisposePtr(row);
    copy->item_masking_on = src->item_masking_on;
    copy->item_masking_sense = src->item_masking_sense;
    copy->opacity = src->opacity;
    copy->background_masking_on = src->background_masking_on;
    copy->background_masking_sense_inverted = src->background_masking_sense_inverted;
    copy->mask_changed = src->mask_changed;
    copy->mask_border = src->mask_border;
    copy->mask_border_min = src->mask_border_min;
    copy->composite_method = src->composite_method;
    copy->composite_setting = src->composite_setting;
    copy->resolution = src->resolution;
    copy->whole_rect = src->whole_rect;
    copy->paper_colour = src->paper_colour;
    copy->node.visible = src->node.visible;
    copy->feather_applied = src->feather_applied;
    copy->feather = src->feather;
    copy->mask_bounds = src->mask_bounds;
    copy->mask_rendered = src->mask_rendered;
    copy->mask_traced = src->mask_traced;
    // Releasing the copy is enough here because the source picture and pyramid have not been
    // attached yet; their use counts are raised only after the last step that can fail.
    if (!copy_note(&copy->node, &src->node) ||
        (src->frisket_list.next && !copy_frisket_list(&copy->frisket_list, &src->frisket_list))) {
        release_picture(copy);
        return nullptr;
    }
    // A transformed floater's copy shows the same source through the same words, and holds
    // the source once more.
    if (src->reference_kind != 0) {
        copy->reference_kind = src->reference_kind;
        copy->retain_mask = src->retain_mask;
        copy->transform = src->transform;
        copy->source_picture = src->source_picture;
        copy->source_pyramid = src->source_pyramid;
        if (copy->source_picture) add_picture_use(copy->source_picture);
        if (copy->source_pyramid) add_pyramid_use(copy->source_pyramid);
    }
    return copy;
}

// The document's current node when it is an image floater.
picture* current_image(picture* document) {
    if (!document || !document->current_cruiser || document->current_cruiser->type != cruiser_picture) return nullptr;
    return as_picture(document->current_cruiser);
}

// Runs `f` over every row of the floater through one row buffer.
template <typename F>
bool each_row(picture* f, F&& fn) {
    // The buffer is obtained before any row is touched, so a false return leaves the floater's
    // pixels unchanged.
    Ptr row = NewPtr(int32_t(f->width > 0 ? f->width : 1) * 4);
    if (!row) {
        message_alert(11);
        return false;
    }
    auto* px = reinterpret_cast<uint32_t*>(row);
    for (int16_t y = 0; y < f->height; ++y) {
        read_tile_row(&f->canvas, y, 0, f->width, px);
        for (int16_t x = 0; x < f->width; ++x) px[x] = fn(px[x]);
        write_tile_row(&f->canvas, y, 0, f->width, px);
    }
    DisposePtr(row);
    return true;
}

}  // namespace

// A failure inside a group disposes of the whole partial group, so the result is a complete copy
// or null. The casts rely on the links being the first member of a node, and the node the first
// member of a picture. Shapes are copied through duplicate_shape. Bounds and name are set at the
// end for all three types.
cruiser* duplicate_floater(const cruiser* node) {
    if (!node) return nullptr;
    cruiser* copy = nullptr;
    if (node->type == cruiser_picture) {
        picture* p = duplicate_image(reinterpret_cast<const picture*>(node));
        if (p && !copy_annotations(p, reinterpret_cast<const picture*>(node))) {
            dispose_cruiser(&p->node);
            return nullptr;
        }
        copy = p ? &p->node : nullptr;
    } else if (node->type == cruiser_group) {
        copy = new_group_cruiser();
        if (!copy) return nullptr;
        copy->open = node->open;
        if (!copy_note(copy, node)) {
            dispose_cruiser(copy);
            return nullptr;
        }
        for (const list_node* n = node->children.next; n && n != &node->children; n = n->next) {
            cruiser* member = duplicate_floater(reinterpret_cast<const cruiser*>(n));
            if (!member) {
                dispose_cruiser(copy);
                return nullptr;
            }
            // Each member goes in at the tail of the list, which keeps the copies in source order.
            list_insert(copy->children.prev, &member->links);
        }
    } else if (node->type == cruiser_shape) {
        shape_node* s = duplicate_shape(as_shape(node));
        copy = s ? &s->node : nullptr;
    }
    if (!copy) return nullptr;
    copy->bounds = node->bounds;
    copy_name(copy, node);
    return copy;
}

namespace {

// The top-level ancestor and the current-node test are taken before unlinking, since the way up
// the tree is lost afterwards and the node may be freed. If undo_log_object_removed accepts the
// node, the log keeps it; otherwise it is unlinked and disposed of here.
void take_out(picture* document, cruiser* node, bool into_undo) {
    cruiser* top = document ? top_level_ancestor(document, node) : nullptr;
    const bool was_current = document && document->current_cruiser == node;
    node->selected = 0;
    if (!into_undo || !undo_log_object_removed(node)) {
        list_remove(&node->links);
        node->links = list_node{};
        dispose_cruiser(node);
    }
    // The bounds are recomputed after the removal so that the departed member no longer counts. A
    // node that is its own top level has no group to update.
    if (top && top != node && top->type == cruiser_group) update_group_bounds(top);
    if (was_current) {
        document->current_cruiser = nullptr;
        document->selection_floating = 0;
        document->item_masking_on = 0;
        document->item_masking_sense = 0;
        document->node.selected = 0;
    }
}

}  // namespace

bool unlink_floater(picture* document, cruiser* node, bool into_undo) {
    if (!node || (node->type == cruiser_group && node->open)) return false;
    take_out(document, node, into_undo);
    return true;
}

void delete_floater(picture* document, cruiser* node) {
    if (node) take_out(document, node, false);
}

bool make_floater_opaque(picture* document) {
    picture* f = current_image(document);
    if (!f) return false;
    // The OR changes only the high byte: 0x00123456 becomes 0xFF123456.
    return each_row(f, [](uint32_t px) { return px | 0xFF000000u; });
}

bool fill_floater_with_color(picture* document, uint32_t rgb) {
    picture* f = current_image(document);
    if (!f) return false;
    // The high byte of the given colour is dropped so that it cannot reach the mask: pixel
    // 0x80112233 filled with 0xFF445566 becomes 0x80445566.
    const uint32_t colour = rgb & 0xFFFFFF;
    return each_row(f, [colour](uint32_t px) { return (px & 0xFF000000u) | colour; });
}
