/*
 * Adds margins to the current document or floater, and turns the same operation into script
 * records and back. resize_canvas decides what is being resized, asks for margins if none were
 * given, and records the values once the resize has succeeded. The script handler parses text into
 * a record of four shorts, prints or describes such a record, and plays it by calling
 * resize_canvas with the margins given. Top, left, bottom, right is the field order throughout,
 * and the writing and reading sides have to agree on it.
 */
#include "materials/canvas_size_command.h"

#include <cstdio>

#include "floater/layer_walks.h"
#include "picture/pixelops/scale_floaters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "script/handler.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t kCanvasSizeId = 135;
// The undo step of a floater resize carries this number, while the script record uses
// kCanvasSizeId.
constexpr uint16_t kFloaterCanvasCommand = 152;
constexpr uint16_t kSwapUndoKind = 11;
constexpr uint32_t kRecordLength = 16;
constexpr int16_t kWetPaintMessage = 330, kOutOfMemory = 11;
// Labels and keywords run in parallel, in the order of the record's fields; reordering one table
// alone would attach names to the wrong margins.
constexpr int16_t kLabels[4] = {255, 256, 257, 258};
const char* const kKeywords[4] = {"add_top", "add_left", "add_bottom", "add_right"};

cruiser* node_of(list_node* n) { return reinterpret_cast<cruiser*>(n); }

}  // namespace

// Calls itself for subgroups, so their bounds are settled before this group is measured. Shapes
// are passed over and keep their size.
void enlarge_group_canvas(cruiser* group, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    if (!group) return;
    for (list_node* n = group->children.next; n && n != &group->children;) {
        list_node* next = n->next;  // an enlarged floater is a new node in the old one's place
        cruiser* member = node_of(n);
        if (member->type == cruiser_group)
            enlarge_group_canvas(member, top, left, bottom, right);
        else if (member->type == cruiser_picture)
            enlarge_canvas(as_picture(member), top, left, bottom, right);
        n = next;
    }
    update_group_bounds(group);
    picture* doc = current_picture;
    // Only the current group drives the document's working rectangle; a subgroup reached by
    // recursion normally fails this test. The window rectangle needs a port and is derived from
    // the bounds just assigned.
    if (doc && doc->current_cruiser == group) {
        doc->node.bounds = group->bounds;
        if (doc->port) image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    }
}

// Writes the same layout as op_parse: a header with kRecordLength, then four shorts. The two must
// change together.
void record_canvas_size(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    int16_t fields[4] = {top, left, bottom, right};
    record_header(kCanvasSizeId, 0, kRecordLength);
    record_bytes(fields, 8, bo_short);
}

void resize_canvas(bool given, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    picture* p = current_picture;
    if (!p) return;
    bool rect = false, floating = false;
    get_selection_kind(p, &rect, &floating);
    cruiser* node = floating ? p->current_cruiser : nullptr;
    if (floating && (!node || (node->type != cruiser_picture && node->type != cruiser_group))) return;
    if (!floating && p->movie_frames) return;
    if (!floating && p->wet_paint_on) {
        message_alert(kWetPaintMessage);
        return;
    }
    if (!given) {
        // The dialog is given the floater only when it is a single picture; for a group it gets
        // the document. Cancelling returns before anything has changed.
        picture* asked = node && node->type == cruiser_picture ? as_picture(node) : p;
        if (!canvas_size_dialog(asked, &top, &left, &bottom, &right)) return;
    }
    // A negative margin cuts the image down, so the area is invalidated now, while the old bounds
    // are still known.
    if (p->port && (top < 0 || left < 0 || bottom < 0 || right < 0)) {
        SetPort(p->port);
        invalidate_image_rect(p, node ? &node->bounds : nullptr);
    }
    bool done = false;
    if (node) {
        if (!begin_undo(p, kSwapUndoKind, kFloaterCanvasCommand)) {
            message_alert(kOutOfMemory);
            return;
        }
        // Saved before the resize, because a floater can be replaced by a new node and node may
        // then no longer be the one in the tree.
        undo_record* r = newest_undo_record(p);
        r->node_link = p->current_cruiser;
        r->saved_work_rect = p->node.bounds;
        if (node->type == cruiser_group) {
            enlarge_group_canvas(node, top, left, bottom, right);
            // A group counts as done whatever its members returned, so the command is recorded.
            done = true;
        } else {
            done = enlarge_canvas(as_picture(node), top, left, bottom, right);
        }
        p->modified = 1;
    } else {
        done = enlarge_document_canvas(p, top, left, bottom, right);
    }
    adjust_menus();
    if (!done) return;
    // The margins are the ones actually used, including those typed in the dialog, so playback
    // never has to ask.
    record_canvas_size(top, left, bottom, right);
    DrawMenuBar();
}

bool canvas_size_script_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("canvas_size", canvas_size_script_command);
        // Only a picture is required, with no floating selection, since the command also works on
        // the document itself.
        register_command(kCanvasSizeId, canvas_size_script_command, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t fields[4] = {0, 0, 0, 0};
        // Nothing is emitted until all four margins and the end of the line have been read, so a
        // bad line leaves no partial record.
        for (int i = 0; i < 4; ++i)
            if (!read_short_arg(c, kKeywords[i], &fields[i], 0, 32767)) return false;
        if (!expect_end_of_line(c)) return false;
        emit_header(s, kCanvasSizeId, 0, kRecordLength);
        session_put_bytes(s, fields, 8, bo_short);
        return true;
    }
    case op_print: {
        int16_t f[4];
        // A nonzero result from session_get_bytes means failure, the opposite sense to this
        // function's own result.
        if (session_get_bytes(s, f, 8, bo_short)) return false;
        // The longest line, with four six-character values such as -32768, is 78 characters and
        // fits.
        char line[128];
        std::snprintf(line, sizeof line, "canvas_size add_top %d add_left %d add_bottom %d add_right %d\n", int(f[0]),
                      int(f[1]), int(f[2]), int(f[3]));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int16_t f[4];
        if (session_get_bytes(s, f, 8, bo_short)) return false;
        resize_canvas(true, f[0], f[1], f[2], f[3]);
        return true;
    }
    case op_describe:
        // The address is taken afresh for each label, after a two-byte read whose value is not
        // kept, so each label describes its own field.
        for (int i = 0; i < 4; ++i)
            if (!describe_param_int16_range(kLabels[i], session_get_address(s), 0, 32767) ||
                session_get_bytes(s, nullptr, 2, bo_short) != 0)
                return false;
        return true;
    default:
        return true;
    }
}
