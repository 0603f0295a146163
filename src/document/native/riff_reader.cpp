/*
 * Builds a picture with its layers from a native file, either as a new document or into the
 * current picture. read_riff_picture opens the first item, reads its image and wet paint, then the
 * document's sections, and hands the same item reader to read_layers, which follows the chain of
 * further items. A read_context carries the stream, the progress scale and one row buffer through
 * these steps. Damage in the first item fails the whole read, while damage in a later one only
 * ends the chain and keeps the layers already placed.
 */
#include "document/native/riff_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "document/files/open_dispatcher.h"
#include "document/native/riff_items.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_section.h"
#include "shape/annotations.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/scale_floaters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/tile_row_writer.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "shape/frisket_chunk.h"
#include "shape/shape_records.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_list.h"
#include "shell/windows/rulers.h"

namespace {

// The number of groups that may be open inside one another; it sizes the stack in tree_place.
constexpr int max_depth = 32;

enum class rows_result : uint8_t { ok, failed, cancelled };

// State of one read. The row buffer is shared by the items and grows to the longest row;
// read_riff_picture releases it on success and on failure.
struct read_context {
    file_stream* stream = nullptr;
    bool into_current = false;
    double scale = 0;
    uint32_t* row = nullptr;
    int32_t row_pixels = 0;  // capacity of `row`
    picture* document = nullptr;
    int name_counter = 1;
};

// Progress after a row or an item; true when the user cancelled. A refill cannot be cancelled.
bool progress_cancelled(read_context& c) {
    // The scale is 65535 over the file length, so the stream position gives the progress: in a
    // file of 131070 bytes, position 65535 gives 32767.
    double at = double(stream_tell(c.stream)) * c.scale;
    set_cancel_disabled(c.into_current ? 1 : 0);
    bool cancelled = progress_update(uint16_t(std::min(65535.0, at)));
    set_cancel_disabled(0);
    return cancelled;
}

// The new buffer is made before the old one goes, so a failure leaves the old one in use. The
// contents are not carried over.
bool make_row_room(read_context& c, int32_t pixels) {
    if (pixels <= c.row_pixels) return true;
    Ptr bigger = NewPtr(Size(pixels) * 4 + 64);
    if (!bigger) return false;
    if (c.row) DisposePtr(reinterpret_cast<Ptr>(c.row));
    c.row = reinterpret_cast<uint32_t*>(bigger);
    c.row_pixels = pixels;
    return true;
}

// The row buffer must already have room for the item's row length; wet rows lie within the image's
// width and so fit as well. Only image rows report progress, so the wet rows cannot be cancelled.
rows_result read_rows(read_context& c, riff_item_reader& r, int16_t channel, tile_map* map, int16_t top,
                      int16_t left, bool wet) {
    if (riff_item_seek_channel(&r, channel) != riff_status::ok) return rows_result::failed;
    int16_t rows = channel == 0 ? r.header.rows : int16_t(r.header.wet_rect.bottom - r.header.wet_rect.top);
    // A picture's own pixels fill its map whole, row by row.
    std::optional<tile_row_writer> whole;
    if (!wet && top == 0 && left == 0) whole.emplace(map, r.row_length, rows);
    for (int16_t y = 0; y < rows; ++y) {
        if (riff_item_read_row(&r, c.row) != riff_status::ok) return rows_result::failed;
        if (wet)
            write_tile_row_undoable(map, int16_t(top + y), left, int16_t(r.row_length), c.row);
        else if (whole)
            whole->put_row(y, c.row);
        else
            write_tile_row(map, int16_t(top + y), left, int16_t(r.row_length), c.row);
        if (channel == 0 && progress_cancelled(c)) return rows_result::cancelled;
    }
    return rows_result::ok;
}

// A layer that is already on is kept as it is. A new one is marked as holding no paint until its
// rows have been read.
bool turn_wet_layer_on(picture* p) {
    if (p->wet_paint_on && p->wet_layer.entries) return true;
    if (!init_tile_map(&p->wet_layer, p, p->width, p->height, 0)) return false;
    p->wet_paint_on = 1;
    p->wet_holds_paint = 0;
    return true;
}

void turn_wet_layer_off(picture* p) {
    if (p->wet_layer.entries) dispose_tile_map(&p->wet_layer);
    p->wet_layer = tile_map{};
    p->wet_paint_on = 0;
    p->wet_holds_paint = 0;
}

// Whole and fraction form one 16.16 number, and zero stands for 72. Values per centimetre are
// turned into values per inch: 100 with a fraction of 32768 is 100.5, which gives 255.27.
float stored_resolution(const riff_item_header& h) {
    double r = double(h.resolution_whole) + double(h.resolution_fraction) / 65536.0;
    if (r == 0) return 72.0f;
    if (h.flags & riff_per_cm) r *= 2.54;
    return float(r);
}

// A record's data; null when absent. `damaged` is set for a record that cannot be read.
Handle section(riff_item_reader& r, OSType type, bool* damaged) {
    riff_status s = riff_status::ok;
    Handle h = riff_item_find_record(&r, type, 0, &s, nullptr);
    if (s != riff_status::ok) *damaged = true;
    return h;
}

void read_annotation_section(riff_item_reader& r, picture* p, bool* damaged) {
    if (Handle h = section(r, four_cc("ANNO"), damaged)) {
        read_annotations(p, h);
        DisposeHandle(h);
    }
}

void read_note(riff_item_reader& r, cruiser* node, bool* damaged) {
    Handle h = section(r, four_cc("NOTE"), damaged);
    if (!h) return;
    Size n = GetHandleSize(h);
    if (n >= 1) {
        allocate_note_text(node);
        if (node->note) {
            std::memset(node->note, 0, 256);
            std::memcpy(node->note, *h, size_t(std::min<Size>(n, 256)));
            // The length byte must not claim more than was copied: a record of 10 bytes that says
            // 50 is cut to 9 characters.
            if (Size(node->note[0]) + 1 > std::min<Size>(n, 256))
                node->note[0] = uint8_t(std::min<Size>(n, 256) - 1);
        }
    }
    DisposeHandle(h);
}

// A frisket section: the chunk's friskets appended to the list; false when it is damaged.
bool read_frisket_chunk(Handle h, list_node* list, bool select) {
    const Size n = GetHandleSize(h);
    return unpack_frisket_chunk(list, reinterpret_cast<const uint8_t*>(*h), size_t(n), select, nullptr);
}

// An item's frisket section: only a chunk that starts with its tag is read; true when it is
// absent, untagged or read whole.
bool read_item_friskets(riff_item_reader& r, picture* f, bool* damaged) {
    Handle h = section(r, four_cc("QVKT"), damaged);
    if (!h) return !*damaged;
    uint32_t tag = 0;
    if (GetHandleSize(h) >= 4) std::memcpy(&tag, *h, 4);
    bool ok = true;
    if (tag == four_cc("QVKT")) {
        ok = read_frisket_chunk(h, &f->frisket_list, true);
        if (ok) fit_mask_border(f, false);
    }
    DisposeHandle(h);
    return ok;
}

// The mosaic: the picture's tile and style lists emptied, then rebuilt from its section with the
// picture as the current one. False when the picture is not to be kept (the alert shown).
bool read_mosaic(read_context& c, riff_item_reader& r, picture* p, bool* damaged) {
    // The lists are emptied before the lookup, so a refilled picture whose file has no mosaic does
    // not keep its old one.
    free_tile_list(&p->tile_list);
    free_style_list(&p->style_list);
    int32_t position = 0;
    riff_status s = riff_status::ok;
    Handle h = riff_item_find_record(&r, four_cc("MOSA"), 0, &s, &position);
    if (s != riff_status::ok) *damaged = true;
    if (!h) return true;
    // The current picture is put back on both results, since nothing returns between the two
    // assignments.
    picture* was = current_picture;
    current_picture = p;
    set_cancel_disabled(c.into_current ? 1 : 0);
    const bool kept = read_mosaic_section(p, reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)),
                                          position, c.scale);
    set_cancel_disabled(0);
    current_picture = was;
    DisposeHandle(h);
    return kept;
}

// Each value gets its default before its section is looked up, so a refilled picture keeps nothing
// from before when the section is absent. Damage is only noted on the way; the caller decides once
// all sections have been tried.
void read_document_sections(riff_item_reader& r, picture* p, bool* damaged) {
    p->colour_value = 0xFFFFFFFFu;
    if (Handle h = section(r, four_cc("PCOL"), damaged)) {
        if (GetHandleSize(h) >= 4) std::memcpy(&p->colour_value, *h, 4);
        DisposeHandle(h);
    }
    // The selection state starts afresh; the friskets come back from their section.
    p->mask_rendered = 0;
    p->mask_changed = 1;
    p->background_masking_sense_inverted = 0;
    p->background_masking_on = 0;
    p->frisket_draw_mode = 0;
    p->frisket_display_mode = 0;
    p->whole_rect = Rect{0, 0, p->height, p->width};
    if (!list_is_empty(&p->frisket_list)) dispose_frisket_list(&p->frisket_list);
    if (Handle h = section(r, four_cc("QVKT"), damaged)) {
        if (!read_frisket_chunk(h, &p->frisket_list, false)) *damaged = true;
        DisposeHandle(h);
    }
    dispose_annotation_list(p);
    read_annotation_section(r, p, damaged);
    read_note(r, &p->node, damaged);
    p->wrap_mode = 0;
    p->wrap_offset = 1;
    p->wrap = 0;
    if (Handle h = section(r, four_cc("WRAP"), damaged)) {
        // Byte 0 is the mode, and any mode but 0 turns the wrap on; bytes 2 and 3 are the offset.
        // So 2, 0, 0, 10 gives mode 2 and offset 10. A shorter record leaves the defaults.
        if (GetHandleSize(h) >= 4) {
            const auto* b = reinterpret_cast<const uint8_t*>(*h);
            p->wrap_mode = b[0];
            p->wrap = b[0] != 0;
            p->wrap_offset = int16_t(be::get16(b + 2));
        }
        DisposeHandle(h);
    }
    // The guides of the file replace the picture's; the rulers' reader takes the stored form.
    delete_all_guides(p);
    for (OSType type : {four_cc("GUID"), four_cc("RULR")}) {
        Handle h = section(r, type, damaged);
        if (!h) continue;
        const int32_t n = int32_t(GetHandleSize(h));
        // The lookup has converted the data by its type, so it is turned back before the section
        // readers take it.
        riff_record_to_stored_order(type, h);
        const auto* b = reinterpret_cast<const uint8_t*>(*h);
        if (type == four_cc("GUID")) load_guides_section(p, b, n);
        else load_rulers_section(p, b, n);
        DisposeHandle(h);
    }
}

// Puts the next number into the pattern: "Layer %d" becomes "Layer 3" for the third item named. A
// number is used up even when the item's own parameters replace the name afterwards. The name is
// cut at 32 bytes.
void default_name(read_context& c, cruiser* node) {
    Str255 format;
    GetIndString(format, 1, 239);
    std::string text(reinterpret_cast<const char*>(format + 1), format[0]);
    if (text.empty()) text = "Layer %d";
    size_t at = text.find("%d");
    std::string number = std::to_string(c.name_counter++);
    if (at != std::string::npos) text.replace(at, 2, number);
    size_t n = std::min<size_t>(text.size(), 32);
    node->name[0] = uint8_t(n);
    std::memcpy(node->name + 1, text.data(), n);
}

template <class T>
T native(const uint8_t* b, size_t at) {
    T v;
    std::memcpy(&v, b + at, sizeof v);
    return v;
}

// The item's parameters; false when the section is damaged or too short.
bool read_parameters(riff_item_reader& r, cruiser* node, bool group, uint16_t* depth_out) {
    bool damaged = false;
    Handle h = section(r, four_cc("IPAR"), &damaged);
    if (damaged) return false;
    if (!h) return true;
    Size size = GetHandleSize(h);
    const auto* b = reinterpret_cast<const uint8_t*>(*h);
    // A picture's last field ends at byte 340, while a group needs only the part up to the name's
    // length byte. The name must also lie inside the record: a group of 40 bytes may have 7
    // characters, not 8.
    bool ok = size >= (group ? 33 : 340) && 33 + Size(b[32]) <= size;
    if (ok) {
        node->selected = b[8];
        // Depth 1 is directly under the document, and place refuses anything lower, so smaller
        // values are raised to 1.
        int16_t depth = native<int16_t>(b, 28);
        *depth_out = uint16_t(depth < 1 ? 1 : depth);
        size_t n = std::min<size_t>(b[32], 32);
        node->name[0] = uint8_t(n);
        std::memcpy(node->name + 1, b + 33, n);
        if (!group) {
            picture* f = as_picture(node);
            f->mask_border_min = native<Fixed>(b, 0);
            f->mask_border = native<Fixed>(b, 4);
            // Any stored kind but 0 is a source shown through a transform (never a pyramid).
            f->reference_kind = b[10] != 0 ? 1 : 0;
            int16_t method = native<int16_t>(b, 12);
            f->composite_method = method >= 0 && method <= 24 ? method : 0;
            f->opacity = native<uint16_t>(b, 30);
            // These fields are read only for a picture shown through a source; for others the
            // record's values are ignored.
            if (f->reference_kind != 0) {
                f->retain_mask = b[14] != 0 ? 1 : 0;
                f->interpolation = native<uint16_t>(b, 16) != 0 ? 1 : 0;
                std::memcpy(&f->transform, b + 288, sizeof f->transform);
            }
            f->node.flags = uint8_t(native<uint32_t>(b, 336));
        }
    }
    DisposeHandle(h);
    return ok;
}

// The way from the document down to the group now open. The depth counts the open groups, and
// saved holds the parent to return to when each one closes.
struct tree_place {
    cruiser* parent;
    int16_t depth = 0;
    cruiser* saved[max_depth] = {};
};

// The last child's link is the insertion point, so the node goes to the end and the file's order
// is kept.
void link_at_end(cruiser* parent, cruiser* node) {
    list_remove(&node->links);
    list_insert(parent->children.prev, &node->links);
}

// Moves the item to the parent its depth gives; a group opens a level. False past the stack.
bool place(tree_place& t, cruiser* node, bool group) {
    while (int32_t(node->depth) <= t.depth) {
        if (t.depth <= 0) return false;
        --t.depth;
        t.parent = t.saved[t.depth];
        link_at_end(t.parent, node);
    }
    if (group) {
        if (t.depth >= max_depth) return false;
        t.saved[t.depth] = t.parent;
        t.parent = node;
        ++t.depth;
    }
    return true;
}

void dispose_item(cruiser* node) {
    if (!node) return;
    // A node that failed before it was linked has nothing to be removed from.
    if (node->links.next) list_remove(&node->links);
    dispose_cruiser(node);
}

// The next item's position; false for an offset that wraps, points back or leaves the file.
bool next_item_position(const riff_item_reader& r, int32_t* next) {
    // The sum is made in 64 bits, and the next item must lie after this one with room for a full
    // header. The chain therefore moves forward through the file and cannot loop.
    int64_t at = int64_t(r.item_position) + r.header.next_item;
    if (r.header.next_item == 0 || at <= r.item_position || at + riff_item_header_size > r.stream->file_length)
        return false;
    *next = int32_t(at);
    return true;
}

// The document takes the item as its current layer.
void make_current_layer(picture* doc, cruiser* node) {
    doc->node.selected = 1;
    doc->selection_floating = 1;
    set_current_cruiser(doc, node);
    doc->node.bounds = node->bounds;
    if (doc->port) image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
}

// A shape item: its node with points, note and children from the bytes up to the next item,
// placed by the depth its record gives. False, the chain ended, when it cannot be read (the
// shape reader has shown 548 or 549) or placed (17).
bool read_shape_item(read_context& c, riff_item_reader& r, tree_place& tree) {
    riff_status s = riff_status::ok;
    Handle bytes = riff_item_shape_bytes(&r, &s);
    if (!bytes) {
        message_alert(s == riff_status::no_memory ? 548 : 549);
        return false;
    }
    shape_node* shape = read_native_shape_node(reinterpret_cast<const uint8_t*>(*bytes), size_t(GetHandleSize(bytes)),
                                               nullptr);
    DisposeHandle(bytes);
    if (!shape) return false;
    cruiser* node = &shape->node;
    // The node is linked first because place moves a linked node.
    list_insert(tree.parent->children.prev, &node->links);
    if (!place(tree, node, false)) {
        dispose_item(node);
        message_alert(17);
        return false;
    }
    if (r.header.flags & riff_current_layer) make_current_layer(c.document, node);
    return true;
}

// False when the user cancelled; a damaged item ends the chain with its alert.
bool read_layers(read_context& c, riff_item_reader& r, bool with_sections) {
    picture* doc = c.document;
    tree_place tree{&doc->node};
    // The picture whose source is still to come. The next item with pixels becomes that source; a
    // shape item ends the wait.
    picture* wants_source = nullptr;
    while (r.header.next_item != 0) {
        int32_t next = 0;
        if (!next_item_position(r, &next)) {
            message_alert(17);
            return true;
        }
        restore_memory_reserve();
        // Opening resets the reader, so its buffers have to go first or their pointers would be
        // lost.
        riff_item_close(&r);
        riff_status s = riff_item_open(&r, c.stream, next);
        if (s != riff_status::ok) {
            message_alert(s == riff_status::no_memory ? 11 : 17);
            return true;
        }
        const riff_item_header& h = r.header;
        if (h.rows == 0 && h.row_length == 0 && (h.flags & riff_no_pixels)) {
            wants_source = nullptr;
            if (!read_shape_item(c, r, tree)) return true;
            if (progress_cancelled(c)) return false;
            continue;
        }
        if (!make_row_room(c, h.row_length)) {
            message_alert(11);
            return true;
        }
        // Without the no-pixels flag, an item with both sizes at zero is a group.
        const bool group = h.rows == 0 && h.row_length == 0;
        const bool is_source = wants_source != nullptr && !group;
        // A new document is in the picture list only while the item is allocated, and it is taken
        // out before the result is tested, so a failure does not leave it there.
        if (!c.into_current) list_insert(picture_list.prev, &doc->node.links);
        cruiser* node = nullptr;
        if (group) {
            node = new_group_cruiser();
        } else if (picture* f = new_picture(h.rows, h.row_length)) {
            node = &f->node;
        }
        if (!c.into_current) list_remove(&doc->node.links);
        if (!node) {
            message_alert(249);
            return true;
        }
        Rect rect{h.top, h.left, int16_t(h.top + h.rows), int16_t(h.left + h.row_length)};
        node->bounds = rect;
        node->visible = 1;
        if (group) {
            node->open = 0;
        } else {
            picture* f = as_picture(node);
            // For a layer this header field is the opacity, read as unsigned: -1 means 65535. The
            // item's parameters, when present, replace it.
            f->opacity = uint16_t(h.resolution_whole);
            f->mask_border_min = Fixed(h.floater_value);
            if (int32_t(h.floater_value) > 0) f->item_masking_sense = 1;
            f->selection_floating = (h.flags & riff_frisket_section) ? 1 : 0;
            f->item_masking_on = (h.flags & riff_mask_flag_a) ? 1 : 0;
            f->background_masking_on = (h.flags & riff_mask_flag_b) ? 1 : 0;
            f->mask_view = (h.flags & riff_selection_flag) ? 1 : 0;
            rows_result rows = read_rows(c, r, 0, &f->canvas, 0, 0, false);
            if (rows != rows_result::ok) {
                dispose_item(node);
                if (rows == rows_result::failed) message_alert(17);
                // A damaged row ends the chain but keeps the earlier layers; a cancel gives up the
                // read. The node is not yet in the tree in either case.
                return rows == rows_result::failed;
            }
        }
        uint16_t depth = 1;
        // A source gets no place in the tree and no name of its own; it belongs to the picture
        // that shows it.
        if (!is_source) {
            list_insert(tree.parent->children.prev, &node->links);
            default_name(c, node);
        }
        bool ok = read_parameters(r, node, group, &depth);
        // The depth has to be set before place reads it below.
        node->depth = depth;
        bool damaged = false;
        if (ok && !group && (h.flags & riff_frisket_section)) ok = read_item_friskets(r, as_picture(node), &damaged);
        if (ok && with_sections) read_note(r, node, &damaged);
        if (ok && with_sections && !group && node->type == cruiser_picture) read_annotation_section(r, as_picture(node), &damaged);
        if (ok && !damaged && !is_source) ok = place(tree, node, group);
        // A source was never linked, so it is disposed of directly; other items are unlinked
        // first.
        if (!ok || damaged) {
            if (is_source) dispose_cruiser(node);
            else dispose_item(node);
            message_alert(17);
            return true;
        }
        if (is_source) {
            wants_source->source_picture = as_picture(node);  // freed with its floater
            wants_source = nullptr;
        } else if (!group && as_picture(node)->reference_kind != 0) {
            wants_source = as_picture(node);
        }
        if (!is_source && (h.flags & riff_current_layer)) make_current_layer(doc, node);
        if (progress_cancelled(c)) return false;
    }
    return true;
}

// Runs after the chain has been read, because a group's bounds depend on children that follow it
// in the file.
void finish_layers(picture* doc) {
    for (list_node* n = doc->node.children.next; n && n != &doc->node.children; n = n->next) {
        auto* node = reinterpret_cast<cruiser*>(n);
        if (node->type == cruiser_group) update_group_bounds(node);
    }
    cruiser* current = doc->current_cruiser;
    if (current && current->type == cruiser_group) {
        doc->node.bounds = current->bounds;
        if (doc->port) image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    }
}

}  // namespace

// Without the resource the default is cleared, and items with pixels that store no tree then fail
// to open. A node takes 4 bytes, and the count is held to 512 before it is narrowed.
void load_default_riff_tree() {
    Handle h = GetResource(four_cc("FHUF"), 0);
    if (!h || !*h) {
        set_riff_default_tree(nullptr, 0);
        return;
    }
    Size n = GetHandleSize(h) / 4;
    set_riff_default_tree(reinterpret_cast<const int16_t*>(*h), int16_t(std::min<Size>(n, 512)));
}

// Reads just the first item's sizes, without any check of their range. The outputs are left alone
// when the full header cannot be read.
bool riff_header_size(file_block* block, int16_t* rows_out, int16_t* row_length_out) {
    uint8_t bytes[riff_item_header_size];
    set_file_block_position(block, 0);
    if (read_file_block(block, bytes, sizeof bytes) != noErr || block->pb.ioParam.ioActCount != int32_t(sizeof bytes))
        return false;
    riff_item_header h = parse_riff_item_header(bytes);
    *rows_out = h.rows;
    *row_length_out = h.row_length;
    return true;
}

picture* read_riff_picture(const FSSpec& spec, bool into_current, bool with_sections) {
    if (!alloc_stream_buffer(65536)) {
        message_alert(11);
        return nullptr;
    }
    read_context c;
    c.stream = &shared_file_reader();
    c.into_current = into_current;
    int32_t length = stream_open(c.stream, 0, 1, 0);
    c.scale = length > 0 ? 65535.0 / length : 0;
    riff_item_reader r;
    picture* p = nullptr;
    bool progress = false;
    // The one way out after the stream buffer is made. It undoes whatever has been set up so far,
    // and shows the alert last; 0 means that none is needed, because one was shown or the user
    // cancelled. A picture being refilled is not freed, as it belongs to an open document.
    auto fail = [&](int16_t alert) -> picture* {
        if (progress) progress_end();
        riff_item_close(&r);
        if (c.row) DisposePtr(reinterpret_cast<Ptr>(c.row));
        free_stream_buffer();
        if (p && !into_current) free_picture_record(p);
        if (alert) message_alert(alert);
        return nullptr;
    };
    riff_status s = riff_item_open(&r, c.stream, 0);
    if (s != riff_status::ok) return fail(s == riff_status::no_memory ? 11 : 17);
    // A copy, not a reference, because read_layers opens other items in the same reader and
    // replaces its header.
    const riff_item_header h = r.header;
    if (h.pixel_type != 0 && h.pixel_type != 7) return fail(210);
    if (!make_row_room(c, h.row_length)) return fail(11);
    if (into_current) {
        p = reset_current_picture(h.rows, h.row_length, false);
        if (!p) return fail(0);  // alert 73 shown
        // The picture may have a wet layer from before, so a file without one must turn it off.
        if (h.flags & riff_wet_channel) {
            if (!turn_wet_layer_on(p)) return fail(73);
        } else {
            turn_wet_layer_off(p);
        }
    } else {
        document_file_record file{};
        file.volume = uint32_t(int32_t(spec.vRefNum));
        file.directory = uint32_t(spec.parID);
        std::memcpy(file.name, spec.name, size_t(spec.name[0]) + 1);
        p = new_document_picture(h.rows, h.row_length, &file, true);
        if (!p) return fail(73);
        if ((h.flags & riff_wet_channel) && !turn_wet_layer_on(p)) return fail(73);
    }
    c.document = p;
    p->uncoded_rows = (h.flags & riff_uncoded) ? 1 : 0;
    p->resolution = stored_resolution(h);
    p->resolution_unit = (h.flags & riff_per_cm) ? 2 : 1;
    p->colours = int16_t(h.colours);
    p->pixel_type = int16_t(h.pixel_type);
    p->picture_kind = 1;

    Str255 message;
    GetIndString(message, 1, 1);
    progress_start(message);
    progress = true;
    rows_result rows = read_rows(c, r, 0, &p->canvas, 0, 0, false);
    if (rows != rows_result::ok) return fail(rows == rows_result::failed ? 17 : 0);
    if (h.flags & riff_wet_channel) {
        // The wet rows go through the undoable writer, so undo is held off while they load. The
        // old setting is put back before the result is tested, so a failure restores it too.
        uint8_t no_undo = p->no_undo;
        p->no_undo = 1;
        rows = read_rows(c, r, 1, &p->wet_layer, h.wet_rect.top, h.wet_rect.left, true);
        p->no_undo = no_undo;
        if (rows != rows_result::ok) return fail(rows == rows_result::failed ? 17 : 0);
        p->wet_holds_paint = 1;
        p->wet_rect = h.wet_rect;
    }
    if (with_sections) {
        // A damaged section of the document fails the whole read. The mosaic comes after the
        // others and returns false when its alert has already been shown, hence the 0.
        bool damaged = false;
        read_document_sections(r, p, &damaged);
        if (damaged) return fail(17);
        if (!read_mosaic(c, r, p, &damaged)) return fail(0);
        if (damaged) return fail(17);
    }
    p->whole_rect = Rect{0, 0, p->height, p->width};
    p->node.bounds = p->whole_rect;  // the working rectangle, until a current layer takes it
    p->mask_changed = 1;

    // False means only that the user cancelled, so no alert is given.
    if (!read_layers(c, r, with_sections)) return fail(0);
    riff_item_close(&r);
    progress_end();
    if (c.row) DisposePtr(reinterpret_cast<Ptr>(c.row));
    free_stream_buffer();
    finish_layers(p);
    return p;
}
