/*
 * Keeps, draws, edits and records labelled lines that hang on a document or on one of its picture
 * floaters. Points are stored relative to their owner and turned into window points whenever a
 * line is drawn, hit or invalidated, so moving a floater or changing the view needs no update
 * here. A drag in the annotate dialog and a played record both end in the same creation function,
 * which samples the colour, links the record, redraws and records. The selected annotation and its
 * owner are shared state that the drawing code reads to highlight a label. Anything that frees the
 * selected record must clear that state too.
 */
#include "shape/annotations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/lists.h"
#include "colour/colour_set.h"
#include "floater/composite_row.h"
#include "picture/pixelops/layer_neighbours.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/quickdraw.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_list.h"
#include "shell/windows/floating_windows.h"

namespace {

// Both fields change together: the owner is needed to work out where the selected record lies in
// the window.
annotation_state state;

// Measuring and drawing must use the same font and size, or the text boxes used for hits and
// redraws would not fit the drawn labels.
constexpr int16_t label_font = 3, label_size = 9;

// The cast holds only while the links are the first member of the record, because the lists store
// the address of that member.
annotation_record* as_record(list_node* n) { return reinterpret_cast<annotation_record*>(n); }

bool is_picture(const picture* p) { return p && p->node.type == cruiser_picture; }

// Where an owner's points lie in the document: a floater's top-left is added back.
Point owner_origin(picture* document, picture* owner) {
    if (!owner || owner == document) return Point{0, 0};
    return Point{owner->node.bounds.top, owner->node.bounds.left};
}

// Adds the owner's origin back first and then applies the document's view, so the results are
// window pixels. The stored points stay as they are.
void window_points(picture* document, picture* owner, const annotation_record* a, Point* source, Point* destination) {
    const Point o = owner_origin(document, owner);
    image_to_window_pt(document, Point{int16_t(a->source.v + o.v), int16_t(a->source.h + o.h)}, source);
    image_to_window_pt(document, Point{int16_t(a->destination.v + o.v), int16_t(a->destination.h + o.h)}, destination);
}

// Measures in whichever port is current and puts that port's font and size back. With no port the
// width is 0, which still gives a text box four pixels wide.
int16_t label_width(const char* text) {
    Str255 p;
    c_to_pstring(text, p);
    GrafPtr port;
    GetPort(&port);
    if (!port) return 0;
    const int16_t font = port->txFont, size = port->txSize;
    TextFont(label_font);
    TextSize(label_size);
    const int16_t w = StringWidth(p);
    TextFont(font);
    TextSize(size);
    return w;
}

// Looks up the low 24 bits of the colour and turns the Pascal name into a C string. The name is
// cut at 30 characters to leave room for the star and the closing zero: a 35-character inexact
// name fills places 0 to 29, with the star at 30 and the zero at 31.
void set_label(picture* document, annotation_record* a, uint32_t colour) {
    (void)document;
    bool exact = false;
    int16_t index = -1;
    unsigned char name[40] = {0};
    find_nearest_color_set_entry(colour & 0xFFFFFF, &exact, &index, name);
    size_t n = std::min<size_t>(name[0], 30);
    std::memcpy(a->text, name + 1, n);
    if (!exact) a->text[n++] = '*';
    a->text[n] = 0;
}

// InvalRect works on the current port, so the document's port is set for the call and the caller's
// put back. The rectangle is cut to the visible part of the window first.
void invalidate_annotation(picture* document, picture* owner, const annotation_record* a) {
    if (!document || !document->port || !a) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(document->port);
    Rect r;
    annotation_rect(document, owner, a, &r);
    Rect clip = document->port->portRect, meet;
    if (SectRect(&r, &clip, &meet)) InvalRect(&meet);
    SetPort(saved);
}

// Visits a picture before its children, and goes down through picture children only. A picture
// inside some other kind of item, such as a group, is therefore not reached.
template <class F>
void each_picture_node(picture* p, F f) {
    if (!is_picture(p)) return;
    f(p);
    for (list_node* n = p->node.children.next; n && n != &p->node.children; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_picture) each_picture_node(as_picture(c), f);
    }
}

// A null next pointer means that the list was never set up. The next node is fetched before the
// call, so the callback may remove the record it is given.
template <class F>
void each_annotation(picture* p, F f) {
    if (!p->annotation_list.next) return;
    for (list_node* n = p->annotation_list.next; n != &p->annotation_list;) {
        list_node* next = n->next;
        f(as_record(n));
        n = next;
    }
}

// Cleared memory gives null links and an empty label until the caller fills them in. The result is
// null when memory runs out, which each caller checks.
annotation_record* new_record() {
    auto* a = reinterpret_cast<annotation_record*>(NewPtr(sizeof(annotation_record)));
    if (a) std::memset(a, 0, sizeof *a);
    return a;
}

// The list head is set up on first use, which is why readers of the list test its next pointer for
// null.
void append(picture* p, annotation_record* a) {
    if (!p->annotation_list.next) list_init(&p->annotation_list);
    list_insert(p->annotation_list.prev, &a->links);
}

// Takes document points, not owner-relative ones, and writes h before v to match the x and y order
// of the script text.
void record_annotation(Point source, Point destination) {
    record_header(id_annotation, 0, 16);
    int16_t fields[4] = {source.h, source.v, destination.h, destination.v};
    for (int16_t& f : fields) record_bytes(&f, 2, bo_short);
}

// The image floater at a document point whose pixel there is not masked out, else the document.
picture* target_at(picture* document, Point at) {
    // Goes from the last child back to the first, so where floaters overlap the later one in the
    // list wins.
    for (list_node* n = document->node.children.prev; n != &document->node.children; n = n->prev) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type != cruiser_picture) continue;
        picture* f = as_picture(c);
        if (!PtInRect(at, &c->bounds)) continue;
        const bool own_mask = f->item_masking_on || !list_is_empty(&f->frisket_list);
        // The mask byte is the top byte of the pixel, and 255 means masked out. With the sense
        // flag on it is inverted first, so a stored 0 becomes 255 and the search goes on to the
        // next floater.
        if (own_mask) {
            uint32_t pixel = 0;
            read_tile_row(&f->canvas, int16_t(at.v - c->bounds.top), int16_t(at.h - c->bounds.left), 1, &pixel);
            uint8_t mask = uint8_t(pixel >> 24);
            if (f->item_masking_sense) mask = uint8_t(255 - mask);
            if (mask == 255) continue;
        }
        return f;
    }
    return document;
}

// The area is invalidated while the record still exists, because the rectangle is worked out from
// its points and text. Clearing the state afterwards keeps later drawing and redraws from using a
// freed pointer.
void delete_selected() {
    annotation_record* a = state.selected;
    if (!a) return;
    invalidate_annotation(current_picture, state.selected_owner, a);
    list_remove(&a->links);
    DisposePtr(reinterpret_cast<Ptr>(a));
    state.selected = nullptr;
    state.selected_owner = nullptr;
}

// Both the old and the new choice are redrawn, since the highlight leaves one and appears on the
// other. A null record simply deselects.
void select(annotation_record* a, picture* owner) {
    if (state.selected) invalidate_annotation(current_picture, state.selected_owner, state.selected);
    state.selected = a;
    state.selected_owner = owner;
    if (a) invalidate_annotation(current_picture, owner, a);
}

// A press in the document's content: a text box selects its annotation; else a rubber line.
void annotate_press(picture* document, const EventRecord& e) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(document->port);
    Point local = e.where;
    GlobalToLocal(&local);
    picture* owner = nullptr;
    if (annotation_record* hit = find_annotation_at(document, document, local, &owner)) {
        select(hit, owner);
        SetPort(saved);
        return;
    }
    PenNormal();
    // In this mode drawing the same line a second time restores what was under it, so the line can
    // follow the mouse without redrawing the document.
    PenMode(patXor);
    Point last = local;
    auto line = [&](Point to) {
        MoveTo(local.h, local.v);
        LineTo(to.h, to.v);
    };
    line(last);
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        if (now.h != last.h || now.v != last.v) {
            // The line at the old end is drawn again to remove it before the end point moves.
            line(last);
            last = now;
            line(last);
        }
    }
    GetMouse(&last);
    line(last);
    PenNormal();
    SetPort(saved);
    // A click without a drag makes no annotation.
    if (last.h == local.h && last.v == local.v) return;
    Point from{}, to{};
    window_to_image_pt(document, local, &from);
    window_to_image_pt(document, last, &to);
    // The label end of the drag, not the sampled end, decides which picture owns the annotation.
    new_annotation(document, target_at(document, to), from, to);
}

}  // namespace

annotation_state& annotations() { return state; }

// Puts the label beyond the end of the line, on the side the line points to. A mostly vertical
// line gets it centred above or below, a mostly horizontal one to the left or right. From 0,0 to h
// 10, v 50 with a width of 40, the box has top 52, left -12, bottom 64 and right 32. The extra
// four pixels of width are the margin around the text.
Rect annotation_text_box(Point p, Point q, int16_t w) {
    const int dx = q.h - p.h, dy = q.v - p.v;
    int top, left;
    if (std::abs(dy) >= std::abs(dx)) {
        left = q.h - w / 2 - 2;
        top = dy < 1 ? q.v - 14 : q.v + 2;
    } else {
        top = q.v - 9;
        left = dx < 1 ? q.h - w - 4 : q.h;
    }
    return Rect{int16_t(top), int16_t(left), int16_t(top + 12), int16_t(left + w + 4)};
}

// Covers the line and its text box in window pixels. The extra pixel all round is needed because a
// rectangle leaves out its right and bottom edges, where the pen still draws.
void annotation_rect(picture* document, picture* owner, const annotation_record* a, Rect* out) {
    Point s{}, d{};
    window_points(document, owner, a, &s, &d);
    const Rect box = annotation_text_box(s, d, label_width(a->text));
    Rect r{std::min(s.v, d.v), std::min(s.h, d.h), std::max(s.v, d.v), std::max(s.h, d.h)};
    UnionRect(&r, &box, &r);
    InsetRect(&r, -1, -1);
    *out = r;
}

void new_annotation(picture* document, picture* target, Point source, Point destination) {
    if (!document || !is_picture(target)) return;
    annotation_record* a = new_record();
    if (!a) return;
    const Point o = owner_origin(document, target);
    // Makes the points relative to the owner: with a floater at left 100, top 50, a source at h
    // 130, v 70 is stored as h 30, v 20.
    a->source = Point{int16_t(source.v - o.v), int16_t(source.h - o.h)};
    a->destination = Point{int16_t(destination.v - o.v), int16_t(destination.h - o.h)};
    // The colour comes from the composite of the document at the sample point, so it can belong to
    // another layer than the owner.
    set_label(document, a, composite_pixel_at(document, source.h, source.v));
    append(target, a);
    invalidate_annotation(document, target, a);
    record_annotation(source, destination);
    // The new annotation becomes the selected one, and the old one is redrawn to lose its
    // highlight.
    if (state.selected) invalidate_annotation(document, state.selected_owner, state.selected);
    state.selected = a;
    state.selected_owner = target;
}

// Draws the annotations of the given picture and of the picture floaters below it, using the
// document for the view and port. The port is left with font 0 at size 12.
void draw_annotations(picture* document, picture* p) {
    if (!document || !document->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(document->port);
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PenNormal();
    TextFont(label_font);
    TextSize(label_size);
    each_picture_node(p, [&](picture* owner) {
        each_annotation(owner, [&](annotation_record* a) {
            Point s{}, d{};
            window_points(document, owner, a, &s, &d);
            MoveTo(s.h, s.v);
            LineTo(d.h, d.v);
            const Rect box = annotation_text_box(s, d, label_width(a->text));
            Str255 text;
            c_to_pstring(a->text, text);
            // The offsets put the text two pixels inside the left of the box, with its baseline
            // nine pixels down in a box twelve high.
            MoveTo(int16_t(box.left + 2), int16_t(box.top + 9));
            DrawString(text);
            if (a == state.selected) InvertRect(&box);
        });
    });
    TextFont(0);
    TextSize(12);
    SetPort(saved);
}

bool has_annotations(picture* p) {
    bool any = false;
    each_picture_node(p, [&](picture* q) { any = any || (q->annotation_list.next && !list_is_empty(&q->annotation_list)); });
    return any;
}

// The result is in window pixels, and is an empty rectangle at 0,0 when there are no annotations.
void annotation_bounds(picture* document, picture* p, Rect* out) {
    Rect all{0, 0, 0, 0};
    bool first = true;
    each_picture_node(p, [&](picture* owner) {
        each_annotation(owner, [&](annotation_record* a) {
            Rect r;
            annotation_rect(document, owner, a, &r);
            // The first rectangle replaces the empty start value instead of being joined to it.
            if (first) all = r;
            else UnionRect(&all, &r, &all);
            first = false;
        });
    });
    *out = all;
}

// Only the text box counts as a hit, not the line. The walks cannot stop early, so once something
// is found the remaining calls return at once; the document's own annotations are thus preferred
// to those of its floaters.
annotation_record* find_annotation_at(picture* document, picture* node, Point window, picture** owner) {
    annotation_record* found = nullptr;
    each_picture_node(node, [&](picture* q) {
        if (found) return;
        each_annotation(q, [&](annotation_record* a) {
            if (found) return;
            Point s{}, d{};
            window_points(document, q, a, &s, &d);
            const Rect box = annotation_text_box(s, d, label_width(a->text));
            if (PtInRect(window, &box)) {
                found = a;
                if (owner) *owner = q;
            }
        });
    });
    return found;
}

void read_annotations(picture* p, Handle section) {
    if (!p || !section) return;
    const Size size = GetHandleSize(section);
    const auto* b = reinterpret_cast<const uint8_t*>(*section);
    // The test asks for a whole record, so a section of 85 bytes gives two and leaves five bytes
    // unread. Records are added to those the picture already has.
    for (Size at = 0; at + anno_record_bytes <= size; at += anno_record_bytes) {
        annotation_record* a = new_record();
        if (!a) return;
        // Each point is a big-endian word: h in its high half, v in its low half.
        a->source.h = int16_t(be::get16(b + at));
        a->source.v = int16_t(be::get16(b + at + 2));
        a->destination.h = int16_t(be::get16(b + at + 4));
        a->destination.v = int16_t(be::get16(b + at + 6));
        // The stored text need not end in a zero: its last byte becomes one.
        std::memcpy(a->text, b + at + 8, 32);
        a->text[31] = 0;
        append(p, a);
    }
}

// Invalidates before and after the change, because a label of another length has a box of another
// size.
void relabel_annotation(picture* document, picture* owner, annotation_record* a, uint32_t colour) {
    if (!a) return;
    invalidate_annotation(document, owner, a);
    set_label(document, a, colour);
    invalidate_annotation(document, owner, a);
}

// Each copy gets links of its own and keeps its text, so the colour is not looked up again. Having
// nothing to copy counts as success. When memory fails, the copies already made stay in the
// destination.
bool copy_annotations(picture* destination, const picture* source) {
    if (!destination || !source || !source->annotation_list.next) return true;
    for (list_node* n = source->annotation_list.next; n != &source->annotation_list; n = n->next) {
        annotation_record* a = new_record();
        if (!a) return false;
        const annotation_record* from = as_record(n);
        a->source = from->source;
        a->destination = from->destination;
        std::memcpy(a->text, from->text, sizeof a->text);
        append(destination, a);
    }
    return true;
}

void set_annotations_item_text() {
    MenuHandle m = GetMHandle(annotations_menu_id);
    if (!m) return;
    // The leading byte is the Pascal length, 16 for both texts. The item names what choosing it
    // will do, so it reads Hide while annotations are shown.
    static const unsigned char show[] = "\x10Show Annotations", hide[] = "\x10Hide Annotations";
    SetItem(m, 1, display_flags().annotations_shown ? hide : show);
}

void toggle_annotations_shown() {
    if (!current_picture) return;
    display_flags().annotations_shown = display_flags().annotations_shown ? 0 : 1;
    set_annotations_item_text();
    // The flag is shared by all documents, so they all need redrawing.
    invalidate_all_documents();
}

// Runs its own event loop instead of a modal one so that presses in the document window can draw
// and select while the dialog is up. Deletions and new annotations take effect at once; there is
// no cancel that takes them back.
void annotate_command() {
    picture* document = current_picture;
    if (!document || !document->port) return;
    DialogPtr d = show_new_dialog(annotate_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    InitCursor();
    adjust_menus();
    // Drops a selection left by an earlier creation, such as one from a played record.
    state = annotation_state{};
    int idle = 0;
    for (;;) {
        EventRecord e{};
        const dialog_loop_pass pass = next_dialog_loop_event(&e, &idle);
        if (pass == dialog_loop_pass::gave_up) break;
        if (pass == dialog_loop_pass::none) continue;
        if (e.what == keyDown || e.what == autoKey) {
            const uint8_t ch = uint8_t(e.message & charCodeMask);
            // Backspace and forward delete are taken here before the dialog sees them, but only
            // with an annotation selected. Return and Enter end the dialog.
            if ((ch == 8 || ch == 127) && state.selected) {
                delete_selected();
                continue;
            }
            if (ch == 13 || ch == 3) break;
        }
        if (e.what == mouseDown) {
            WindowPtr hit = nullptr;
            const int16_t part = FindWindow(e.where, &hit);
            // Presses in the document's content must be caught before the tests below, which would
            // otherwise treat them as a reason to leave.
            if (part == inContent && hit && hit == document->port) {
                annotate_press(document, e);
                continue;
            }
        }
        // Update events are kept from DialogSelect here and passed to the filter instead.
        if (IsDialogEvent(&e) && e.what != updateEvt) {
            DialogPtr which = nullptr;
            int16_t item = 0;
            if (DialogSelect(&e, &which, &item) && which == d && item == 1) break;
            continue;
        }
        // An event the filter does not take closes the dialog, apart from updates, idle events and
        // releases, which occur without the user meaning to leave.
        if (!standard_dialog_filter(&e, d, 0, nullptr) && e.what != updateEvt && e.what != nullEvent &&
            e.what != mouseUp && e.what != keyUp)
            break;
    }
    DisposeDialog(d);
    // The annotation itself stays; this redraw removes its highlight and must come before the
    // state is cleared.
    if (state.selected) invalidate_annotation(document, state.selected_owner, state.selected);
    state = annotation_state{};
    adjust_menus();
}

bool annotation(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("annotation", annotation);
        register_command(id_annotation, annotation, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t f[4] = {};
        if (!expect_keyword(cursor, "source") || !read_short_arg(cursor, "x", &f[0], 1, 0) ||
            !read_short_arg(cursor, "y", &f[1], 1, 0) || !expect_keyword(cursor, "dest") ||
            !read_short_arg(cursor, "x", &f[2], 1, 0) || !read_short_arg(cursor, "y", &f[3], 1, 0) ||
            !expect_end_of_line(cursor))
            return false;
        emit_header(s, id_annotation, 0, 16);
        for (int16_t& v : f) session_put_bytes(s, &v, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // The address is taken before the four fields are read, because describing them needs the
        // place where they start.
        const uint32_t address = session_get_address(s);
        int16_t f[4] = {};
        for (int16_t& v : f)
            if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_describe) {
            // Labels 4 to 7 go with the fields at offsets 0, 2, 4 and 6.
            for (int16_t i = 0; i < 4; ++i)
                if (!describe_param_int16(int16_t(4 + i), address + uint32_t(2 * i), 0)) return false;
            return true;
        }
        if (op == op_print) {
            char line[96];
            std::snprintf(line, sizeof line, "annotation source x %d y %d dest x %d y %d\n", f[0], f[1], f[2], f[3]);
            write_script_text_line(line);
            return true;
        }
        picture* p = current_picture;
        if (!p) return false;
        if (playback_record* r = handler_playback(arg); r && r->map) {
            // The pairs are h then v, and both ends are mapped so that the line keeps its place
            // relative to the picture.
            map_point(r, &f[0], &f[1]);
            map_point(r, &f[2], &f[3]);
        }
        // Playback attaches the annotation to the current floater if that is a picture, otherwise
        // to the document, without the search under the label point that a drag makes.
        cruiser* item = p->current_cruiser;
        picture* target = item && item->type == cruiser_picture ? as_picture(item) : p;
        // A Point takes v first while the record holds h first, hence the swapped indices.
        new_annotation(p, target, Point{f[1], f[0]}, Point{f[3], f[2]});
        return true;
    }
    default:
        return true;
    }
}
