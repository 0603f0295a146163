/*
 * Removes selected control points from the shapes of the current picture, either joining what is
 * left or cutting the path into pieces, and takes away shapes and groups that end up empty.
 * delete_in_list walks the groups and passes each shape to the joining or the splitting routine;
 * both begin with start_deletion, which saves the points, and hand child paths to
 * delete_in_children. An undo record must be begun beforehand, as the saves and removals go into
 * it. The two script handlers at the end lead into delete_back_control_point and
 * delete_selected_control_points.
 */
#include "shape/point_deletion.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/core/memory.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shape/point_selection.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_node.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

int16_t count_of(const shape_node* s) { return shape_points(s) ? s->point_count : 0; }
bool selected(const control_point& c) { return (c.flags & point_selected) != 0; }

int16_t selected_count(const shape_node* s) {
    const control_point* pts = shape_points(s);
    int16_t k = 0;
    for (int16_t i = 0; i < count_of(s); ++i) k = int16_t(k + (selected(pts[i]) ? 1 : 0));
    return k;
}

// Index of the point before i: wraps on a closed path, -1 before the first of an open one.
int16_t before(const shape_node* s, int16_t i) {
    // On a closed path of 5 points, 0 is preceded by 4; on an open one the -1 stops the walks
    // below.
    if (i > 0) return int16_t(i - 1);
    return shape_is_closed(s) ? int16_t(s->point_count - 1) : int16_t(-1);
}
int16_t after(const shape_node* s, int16_t i) {
    if (i < s->point_count - 1) return int16_t(i + 1);
    return shape_is_closed(s) ? int16_t(0) : int16_t(-1);
}

bool delete_points_joining(shape_node* s);

// What every deletion does first: nothing selected leaves the node (an empty node counts as
// emptied, so that it goes), everything selected empties it; otherwise the area is redrawn, the
// points are saved and the caller goes on.
enum class deletion_start { nothing, emptied, partial };
deletion_start start_deletion(shape_node* s, picture* p) {
    const int16_t n = count_of(s), k = selected_count(s);
    if (k == 0) return n == 0 ? deletion_start::emptied : deletion_start::nothing;
    invalidate_shape(p, s);
    // Saved before the count drops. When everything is selected only the count changes: the block
    // stays, and the caller sees 0 and removes the node.
    undo_save_shape_points(&s->node);
    if (k < n) return deletion_start::partial;
    s->point_count = 0;
    return deletion_start::emptied;
}

// Child paths after their parent's points: emptied children go.
bool delete_in_children(shape_node* s, picture* p) {
    bool changed = false;
    list_node* head = &s->node.children;
    if (!head->next) return false;
    for (list_node* n = head->next; n != head;) {
        // Fetched first, since a removal may unlink or free the child.
        list_node* next = n->next;
        shape_node* child = shape_of_link(n);
        if (delete_points_joining(child)) {
            changed = true;
            if (child->point_count == 0) remove_item_for_undo(&child->node);
        }
        n = next;
    }
    if (changed) invalidate_shape(p, s);
    return changed;
}

// True when the node changed; a node left with no points has count 0.
bool delete_own_points_joining(shape_node* s, picture* p) {
    const deletion_start start = start_deletion(s, p);
    if (start != deletion_start::partial) return start == deletion_start::emptied;
    const int16_t n = count_of(s);
    control_point* pts = shape_points(s);
    // The segment that now reaches an unselected point keeps the control that entered it.
    for (int16_t j = 0; j < n; ++j) {
        // Looks for a survivor j whose predecessor goes, then walks back to the nearest survivor
        // u. On an open path 0 to 4 with 1 and 2 selected, j is 3 and u is 0, so point 0 takes c2
        // from point 2 and keeps its own c1. Only survivors are written and only selected points
        // are read, so one gap does not disturb another.
        const int16_t pred = before(s, j);
        if (selected(pts[j]) || pred < 0 || !selected(pts[pred])) continue;
        int16_t u = pred;
        while (u >= 0 && selected(pts[u]) && u != j) u = before(s, u);
        // u is -1 when the gap starts an open path, and equals j when j is the sole survivor of a
        // closed one; neither case has a segment to mend.
        if (u >= 0 && u != j) {
            pts[u].c2x = pts[pred].c2x;
            pts[u].c2y = pts[pred].c2y;
        }
    }
    // Packs the survivors towards the front. A partial start guarantees at least one, so kept - 1
    // is a valid index.
    int16_t kept = 0;
    for (int16_t i = 0; i < n; ++i)
        if (!selected(pts[i])) pts[kept++] = pts[i];
    s->point_count = kept;
    if (!shape_is_closed(s)) pts[kept - 1].flags &= ~uint32_t(point_segment_mask);
    copy_closing_record(s);
    resize_points(s, kept);
    return true;
}

bool delete_points_joining(shape_node* s) {
    picture* p = current_picture;
    bool changed = delete_own_points_joining(s, p);
    // The children of an emptied node are not visited; they go with it when the caller removes it.
    if (s->point_count > 0) changed |= delete_in_children(s, p);
    if (changed && s->point_count > 0) compute_shape_bounds(s);
    return changed;
}

bool delete_points_splitting(shape_node* s) {
    picture* p = current_picture;
    const deletion_start begun = start_deletion(s, p);
    if (begun == deletion_start::emptied) return true;
    // Child paths are joined even when their parent is split, because delete_in_children calls the
    // joining routine.
    if (begun == deletion_start::nothing) {
        if (!delete_in_children(s, p)) return false;
        compute_shape_bounds(s);
        return true;
    }
    const int16_t n = count_of(s);
    control_point* pts = shape_points(s);
    for (int16_t i = 0; i < n; ++i) {
        const int16_t next = after(s, i);
        if (selected(pts[i]) && (next < 0 || selected(pts[next]))) {
            pts[i].c1x = pts[i].c2x = pts[i].x;
            pts[i].c1y = pts[i].c2y = pts[i].y;
        }
    }
    auto run_start = [&](int16_t i) {
        const int16_t pred = before(s, i);
        return !selected(pts[i]) && (pred < 0 || selected(pts[pred]));
    };
    int16_t start = -1;
    // A partial selection has both kinds of point, so a start is found. Beginning there and not at
    // 0 keeps a run that wraps round a closed path whole: with 6 points and 3 selected, the single
    // run is 4, 5, 0, 1, 2.
    for (int16_t i = 0; i < n && start < 0; ++i)
        if (run_start(i)) start = i;
    if (start < 0) {
        text_alert("ShapeSel: Invariant Assertion Failed: delete-away");
        return false;
    }
    std::vector<std::vector<control_point>> runs;
    int16_t i = start;
    // Each turn collects one run and then skips the selected points after it. A closed path of 6
    // with 0 and 3 selected starts at 1 and gives {1, 2} and {4, 5}; the skip from 0 then reaches
    // start and ends the loop. On an open path i becomes -1 at the end.
    do {
        if (selected(pts[i])) {
            text_alert("ShapeSel: Invariant Assertion Failed: point_selected");
            break;
        }
        std::vector<control_point> run;
        for (;;) {
            run.push_back(pts[i]);
            const int16_t next = after(s, i);
            if (next < 0 || selected(pts[next]) || next == start) {
                i = next;
                break;
            }
            i = next;
        }
        run.back().flags &= ~uint32_t(point_segment_mask);
        runs.push_back(std::move(run));
        if (i < 0 || i == start) break;
        if (!selected(pts[i])) {
            text_alert("ShapeSel: Invariant Assertion Failed: point_not_selected");
            break;
        }
        while (i >= 0 && i != start && selected(pts[i])) i = after(s, i);
    } while (i >= 0 && i != start);
    // Every run but the last becomes a new open path after the node cut.
    list_node* insert_after = &s->node.links;
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
        shape_node* part = shape_node_new(cruiser_shape);
        if (!part) break;
        // The copy below brings over flags and colours, but also the cut node's links, children,
        // note and point block. The new node's own links and block are kept aside and put back,
        // and the other two are reset, so that the nodes share none of them.
        Handle points = part->points;
        list_node links = part->node.links;
        std::memcpy(static_cast<void*>(part), s, sizeof(shape_node));
        part->node.links = links;
        list_init(&part->node.children);
        part->node.note = nullptr;
        part->points = points;
        part->shape_flags |= shape_open;
        const int16_t len = int16_t(runs[r].size());
        if (alloc_control_points(part, len) != 0) {
            shape_node_dispose(part);
            break;
        }
        std::memcpy(shape_points(part), runs[r].data(), size_t(len) * sizeof(control_point));
        copy_closing_record(part);
        list_insert(insert_after, &part->node.links);
        insert_after = &part->node.links;
        undo_log_object_added(&part->node);
        compute_shape_bounds(part);
        invalidate_shape(p, part);
    }
    const std::vector<control_point>& last = runs.back();
    const int16_t len = int16_t(last.size());
    std::memcpy(pts, last.data(), size_t(len) * sizeof(control_point));
    s->point_count = len;
    s->shape_flags |= shape_open;
    copy_closing_record(s);
    resize_points(s, len);
    delete_in_children(s, p);
    compute_shape_bounds(s);
    return true;
}

// True when the list changed.
bool delete_in_list(cruiser* owner, int16_t mode, picture* p) {
    bool changed = false;
    list_node* head = &owner->children;
    if (!head->next) return false;
    for (list_node* n = head->next; n != head;) {
        // Fetched before the edit: the item itself may go, and pieces that a split inserts right
        // after it are passed over.
        list_node* next = n->next;
        // Relies on the links being the first member of cruiser.
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) {
            if (delete_in_list(c, mode, p)) {
                changed = true;
                if (list_is_empty(&c->children)) remove_item_for_undo(c);
                else update_group_bounds(c);
            }
        } else if (c->type == cruiser_shape) {
            shape_node* s = as_shape(c);
            if (mode ? delete_points_splitting(s) : delete_points_joining(s)) {
                changed = true;
                if (s->point_count > 0) invalidate_shape(p, s);
                else remove_item_for_undo(c);
            }
        }
        n = next;
    }
    return changed;
}

void record_delete_control_points(int16_t mode) {
    record_header(id_delete_control_points, 0, 10);
    record_bytes(&mode, 2, bo_short);
}

}  // namespace

void remove_item_for_undo(cruiser* item) {
    picture* p = current_picture;
    if (p && p->current_cruiser == item) set_current_cruiser(p, nullptr);
    // When the log takes the item nothing more is done here; otherwise it is unlinked and freed.
    // Either way callers must not use it afterwards.
    if (undo_log_object_removed(item)) return;
    list_remove(&item->links);
    dispose_cruiser(item);
}

bool resize_points(shape_node* s, int16_t n) {
    if (!s->points) return false;
    const uint8_t was = s->shape_flags & shape_locked ? 1 : 0;
    s->shape_flags &= ~uint32_t(shape_locked);
    // n points need one record more for the closing copy, so 4 points take 5 records. The block
    // may move, and pointers from shape_points must be fetched again.
    SetHandleSize(s->points, Size(n + 1) * Size(sizeof(control_point)));
    // MemError tells of the last Memory Manager call, so it is read before anything else happens.
    const bool ok = MemError() == noErr;
    if (was) s->shape_flags |= shape_locked;
    return ok;
}

void delete_selected_points(int16_t mode) {
    if (picture* p = current_picture) delete_in_list(&p->node, mode, p);
}

void delete_selected_control_points(int16_t mode) {
    picture* p = current_picture;
    if (!p) return;
    // The undo record must exist before the deletion saves into it. The command is recorded
    // whether or not anything changed.
    begin_object_undo(id_delete_control_points);
    delete_selected_points(mode);
    refresh_shape_selection_state();
    record_delete_control_points(mode);
}

bool delete_back_control_point() {
    picture* p = current_picture;
    if (!p) return false;
    scan_selected_points(&p->node);
    if (point_scan().count != 1) return false;
    shape_node* s = point_scan().entries[0].shape;
    const int16_t i = point_scan().entries[0].index;
    const int16_t n = count_of(s);
    if (!s || shape_is_closed(s) || (i != 0 && i != n - 1)) return false;
    begin_object_undo(id_delete_back);
    invalidate_shape(p, s);
    // Removing the only point removes the path, so the whole object goes to the undo log and its
    // points are not saved separately.
    if (n == 1) {
        remove_item_for_undo(&s->node);
        refresh_shape_selection_state();
        record_command(id_delete_back);
        return true;
    }
    undo_save_shape_points(&s->node);
    control_point* pts = shape_points(s);
    // The neighbour becomes the selected end, so that repeated calls eat the path back. With 4
    // points and i 3, point 2 loses its outgoing segment; with i 0 the rest moves down by one.
    if (i == 0) {
        std::memmove(pts, pts + 1, size_t(n - 1) * sizeof(control_point));
        s->point_count = int16_t(n - 1);
        pts[0].flags |= point_selected;
    } else {
        s->point_count = int16_t(n - 1);
        pts[n - 2].flags = (pts[n - 2].flags & ~uint32_t(point_segment_mask)) | point_selected;
    }
    copy_closing_record(s);
    resize_points(s, s->point_count);
    compute_shape_bounds(s);
    invalidate_shape(p, s);
    record_command(id_delete_back);
    return true;
}

bool delete_back(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("delete_back", delete_back);
        register_command(id_delete_back, delete_back, 2);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(s, id_delete_back);
        return true;
    case op_print:
        write_script_text_line("delete_back\n");
        return true;
    case op_play:
        delete_back_control_point();
        return true;
    default:
        return true;
    }
}

bool delete_control_points(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("delete_control_points", delete_control_points);
        register_command(id_delete_control_points, delete_control_points, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t sever = 0;
        if (!read_short_arg(c, "sever", &sever, 0, 1) || !expect_end_of_line(c)) return false;
        emit_header(s, id_delete_control_points, 0, 10);
        session_put_bytes(s, &sever, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        const uint32_t address = session_get_address(s);
        int16_t sever = 0;
        if (session_get_bytes(s, &sever, 2, bo_short)) return false;
        if (op == op_describe) return describe_param_int16(106, address, 0);
        if (op == op_print) {
            char line[64];
            std::snprintf(line, sizeof line, "delete_control_points sever %d\n", sever);
            write_script_text_line(line);
            return true;
        }
        // The parser's limit of 0 to 1 does not bind a value read from a record, so others are
        // passed over without failing the play.
        if (sever == 0 || sever == 1) delete_selected_control_points(sever);
        return true;
    }
    default:
        return true;
    }
}
