/*
 * Plays, records, parses, prints and describes the script command that replaces the picture's
 * friskets. Playing reads a rectangle, a feather and a packed frisket chunk, unpacks them into a
 * separate list, swaps that list into the current picture, maps it to the playback's scale and
 * renders the mask anew. The new selection is then recorded from the picture's own state, so the
 * mask bounds and feather must be settled before that step.
 */
#include "selection/frisket_selection_command.h"
#include "selection/frisket_selection_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "shape/frisket_chunk.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Passed to begin_frisket_undo as the command the undo belongs to.
constexpr uint16_t undo_command = 240;

}  // namespace

void record_current_frisket_selection(int16_t flag) {
    picture* p = current_picture;
    if (!p) return;
    // Without a picture or a packed chunk nothing is recorded. The handle belongs to this
    // function, which disposes of it after the record is written.
    Handle h = pack_frisket_chunk(&p->frisket_list, frisket_in_mask | frisket_selected, true);
    if (!h) return;
    record_frisket_selection(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), p->mask_bounds, nullptr,
                             flag != 0, p->feather_applied != 0, p->feather);
    DisposeHandle(h);
}

namespace {

void out_of_memory(script_session* s) {
    message_alert(11);
    // The flag leaves the reason for the failure in the session, beside the false that
    // play_command returns.
    if (s) s->flags |= session_out_of_memory;
}

FixedPoint map_played_point(FixedPoint p, const void* context) {
    // The context must be the playback record handed to map_frisket_points along with this
    // function.
    map_point_fixed(static_cast<const playback_record*>(context), &p.x, &p.y);
    return p;
}

void invalidate_picture_rect(picture* p, Rect r) {
    if (!p->port) return;
    invalidate_image_rect(p, &r);
}

// Returns false when the record can't be read or unpacked, or when the user stops a run of
// selections. The picture is not touched until reading and unpacking have both succeeded.
bool play_command(script_session* s, script_record_header* h, playback_record* pr) {
    picture* p = current_picture;
    bool create_undo = (h->sub & frisket_selection_create_undo) != 0;
    Rect rect;
    Fixed feather = 0;
    frisket_chunk_buffer chunk;
    const bool ring = (pr && pr->ring) || s->kind == session_kind_ring;
    for (;;) {
        if (!read_frisket_selection_rect(s, &rect, &feather)) return false;
        const chunk_read r = read_frisket_selection_chunk(s, *h, &chunk);
        if (r == chunk_read::memory) {
            out_of_memory(s);
            return false;
        }
        if (r != chunk_read::ok) return false;
        if (ring) break;
        // A run of consecutive frisket selections applies only its last member.
        const uint32_t at = session_get_address(s);
        // The next header is read only to look ahead. If it is another kind of record, the session
        // goes back to the saved address so that the header can be read again as usual.
        script_record_header next;
        const uint16_t got = session_get_header(s, &next);
        if (got == 0 && next.id == id_frisket_selection) {
            // The superseded chunk is dropped, and the header and undo flag are taken from the
            // newer record before the loop reads its body.
            chunk.reset();
            *h = next;
            create_undo = (next.sub & frisket_selection_create_undo) != 0;
            if (check_command_period()) return false;
            continue;
        }
        // The end of the script after this record is no reason to drop it.
        if (got != 0 && got != read_end_of_script) return false;
        if (!session_address(s, at)) return false;
        s->in_record = true;  // this record is read to its end
        s->record_left = 0;
        break;
    }
    // The record has been read to its end, so without a picture it is passed over and the script
    // can go on.
    if (!p) return true;

    // Unpacked before anything changes, so that a damaged chunk leaves the picture as it was.
    owned_frisket_list played;
    if (!unpack_frisket_selection(&played.head, chunk, true)) return false;
    chunk.reset();

    p->feather = feather;
    p->feather_applied = feather > 0 ? 1 : 0;
    // Undo begins before the mask is refilled and the old friskets are disposed of, while that
    // state still exists.
    if (create_undo) begin_frisket_undo(p, undo_command);

    const Rect whole{0, 0, p->height, p->width};
    // With mask_changed set, mask_bounds is not relied on and the whole mask is refilled.
    if (p->mask_changed) {
        fill_mask_rect(p, whole, false);
        p->mask_rendered = 0;
        p->mask_changed = 0;
        invalidate_picture_rect(p, whole);
    }
    if (!list_is_empty(&p->frisket_list)) {
        // Covers the played rectangle and the old rendered mask, widened by 3 pixels a side: 10 to
        // 20 becomes 7 to 23.
        Rect old = rect;
        if (p->mask_rendered) union_rect_into(p->mask_bounds, old);
        InsetRect(&old, -3, -3);
        invalidate_picture_rect(p, old);
        fill_mask_rect(p, old, false);
        dispose_frisket_list(&p->frisket_list);
    }
    // Nodes move one by one from the front, which leaves played.head empty, so its owner has
    // nothing left to dispose of.
    while (!list_is_empty(&played.head)) {
        list_node* n = played.head.next;
        list_remove(n);
        list_insert(p->frisket_list.prev, n);
    }

    if (pr && pr->map) {
        for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next)
            if (as_frisket(n)->flags & frisket_in_mask) map_frisket_points(as_frisket(n), map_played_point, pr);
        // The bounds must follow the mapped points, because the renderer sizes its coverage row
        // from them.
        compute_frisket_list_bounds(&p->frisket_list);
        map_rect(pr, &rect);
        // The feather is a length and scales with the picture: 4.0 at a scale of 1.5 becomes 6.0.
        p->feather = FixMul(p->feather, pr->mapping.scale_x);
    }
    // The frisket palette's slider shows the feather the selection now has.
    show_feather_on_slider(p->feather);

    // Inverted outlines go after the others.
    list_node inverted;
    // A plain outline sets the mask to 0 inside and an inverted one to 255, so an inverted outline
    // drawn earlier would be painted over where the two overlap.
    list_init(&inverted);
    for (list_node* n = p->frisket_list.prev; n != &p->frisket_list;) {
        // Taken before the node may be moved, since removal changes its links.
        list_node* prev = n->prev;
        if (as_frisket(n)->flags & frisket_inverted) {
            list_remove(n);
            list_insert(&inverted, n);
        }
        n = prev;
    }
    while (!list_is_empty(&inverted)) {
        list_node* n = inverted.prev;
        list_remove(n);
        list_insert(p->frisket_list.prev, n);
    }

    set_frisket_list_locked(&p->frisket_list);
    Rect touched{};
    render_frisket(p, &p->frisket_list, &touched);
    clear_frisket_list_locked(&p->frisket_list);
    p->mask_bounds = touched;
    p->mask_rendered = 1;
    p->mask_changed = 0;
    p->modified = 1;
    invalidate_picture_rect(p, rect);
    // Comes last because the record takes mask_bounds, feather and the frisket list from the
    // picture.
    record_current_frisket_selection(0);
    return true;
}

}  // namespace

// One function serves the keyword and the command id. Printing, playing and describing need a
// record header and fail without one; an operation not listed here succeeds without doing
// anything.
bool frisket_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("frisket_selection", frisket_selection);
        register_command(id_frisket_selection, frisket_selection, requires_picture);
        return true;
    case op_parse:
        return parse_frisket_selection(s, handler_cursor(arg));
    case op_print:
        return h && print_frisket_selection(s, *h);
    case op_play:
        return h && play_command(s, h, handler_playback(arg));
    case op_describe:
        return h && describe_frisket_selection(s, *h);
    default:
        return true;
    }
}
