/*
 * Writes selections, single items and control points of the current picture as strings of list
 * indices, and parses such strings back into lookups or selection flags. The writers count every
 * node of a list, so an index is a place in the whole list and holds only while the order stays
 * the same. The readers pass one parser by reference through nested calls, and its first error
 * becomes the alert. The apply functions clear the old flags first, because applying a string
 * mostly adds flags. The script commands carry the same strings as length-prefixed records, and
 * playing one records it before applying it.
 */
#include "shape/item_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "floater/floater_list.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floater_paths.h"
#include "selection/selection_state.h"
#include "shape/point_selection.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr uint32_t most_path_size = 100000000;
constexpr size_t path_line_bytes = 64;
constexpr uint32_t both_bits = point_selected | point_segment_selected;

cruiser* item_of(list_node* n) { return reinterpret_cast<cruiser*>(n); }

// Records need an even length, so the terminator is doubled when one leaves the total odd. "(4)"
// becomes "(4)~" with 4 bytes, "(12)" becomes "(12)~~" with 6, and an empty selection becomes
// "~~".
void finish(std::string& s) {
    s += '~';
    if (s.size() & 1) s += '~';
}

// ---- Building ---------------------------------------------------------------------------

bool shape_points_involved(const shape_node* s) {
    const control_point* pts = shape_points(s);
    const int16_t n = pts ? s->point_count : 0;
    for (int16_t i = 0; i < n; ++i)
        if (pts[i].flags & both_bits) return true;
    return false;
}

bool path_involved(shape_node* s) {
    bool any = false;
    // The walk is not cut short here, so the result is latched in any and later paths skip the
    // test.
    for_each_path_of(s, [&](shape_node* node) { any = any || node->node.selected || shape_points_involved(node); });
    return any;
}

// Decides whether an item gets an entry, either for itself or because something inside it is
// selected. With open_groups_only, a closed group counts only by its own flag and a shape's paths
// and points are ignored, which matches what write_level then writes.
bool item_involved(cruiser* c, bool open_groups_only) {
    if (c->selected) return true;
    if (c->type == cruiser_shape) return !open_groups_only && path_involved(as_shape(c));
    if (c->type != cruiser_group || (open_groups_only && !c->open) || !c->children.next) return false;
    for (list_node* n = c->children.next; n != &c->children; n = n->next)
        if (item_involved(item_of(n), open_groups_only)) return true;
    return false;
}

void write_points(std::string& out, const shape_node* s) {
    const control_point* pts = shape_points(s);
    const int16_t n = pts ? s->point_count : 0;
    if (!shape_points_involved(s)) return;
    bool all = n > 0;
    for (int16_t i = 0; i < n; ++i) all = all && (pts[i].flags & both_bits) == both_bits;
    out += '{';
    if (all) {
        out += "all+";
    } else {
        // One digit per point, in order: 1 for the point bit, 2 for the segment bit, 3 for both, 0
        // for neither. Three points with both, none and the point bit only give "{301}". The zeros
        // must stay, since a digit's place names its point.
        for (int16_t i = 0; i < n; ++i)
            out += char('0' + ((pts[i].flags & point_selected) ? 1 : 0) + ((pts[i].flags & point_segment_selected) ? 2 : 0));
    }
    out += '}';
}

// Points come before children, the order in which apply_shape_part reads them. The brackets are
// added only when some child is involved. A selected child 1 and a child 3 with only its first of
// two points selected give "[1,3*{10}]".
void write_shape_part(std::string& out, shape_node* s) {
    write_points(out, s);
    list_node* head = &s->node.children;
    if (!head->next || list_is_empty(head)) return;
    std::string children;
    int index = 0;
    // The index advances for skipped children too, so it stays the child's place in the list.
    for (list_node* n = head->next; n != head; n = n->next, ++index) {
        shape_node* child = shape_of_link(n);
        if (!path_involved(child)) continue;
        if (!children.empty()) children += ',';
        children += std::to_string(index);
        if (!child->node.selected) children += '*';
        write_shape_part(children, child);
    }
    if (!children.empty()) out += '[' + children + ']';
}

// The marks have a fixed order, index, then "*", then "#", then the nested part, and apply_level
// eats them in that same order. Changing one side alone makes the strings unreadable.
void write_level(std::string& out, list_node* head, bool items_only, picture* p) {
    out += '(';
    bool first = true;
    int index = 0;
    for (list_node* n = head->next; n != head; n = n->next, ++index) {
        cruiser* c = item_of(n);
        if (!item_involved(c, items_only)) continue;
        if (!first) out += ',';
        first = false;
        out += std::to_string(index);
        if (!c->selected) out += '*';
        if (items_only && p && p->current_cruiser == c) out += '#';
        if (c->type == cruiser_group && (!items_only || c->open)) {
            bool inside = false;
            // A selected group may have nothing selected inside. Looking ahead keeps an empty "()"
            // level out of the string.
            for (list_node* m = c->children.next; m != &c->children && !inside; m = m->next)
                inside = item_involved(item_of(m), items_only);
            if (inside) write_level(out, &c->children, items_only, p);
        } else if (c->type == cruiser_shape && !items_only) {
            write_shape_part(out, as_shape(c));
        }
    }
    out += ')';
}

std::string selection_string(bool items_only) {
    std::string out;
    picture* p = current_picture;
    bool any = false;
    // A picture with nothing involved writes no level at all, only the terminator, and
    // apply_string takes a leading "~" as the empty selection.
    if (p && p->node.children.next)
        for (list_node* n = p->node.children.next; n != &p->node.children && !any; n = n->next)
            any = item_involved(item_of(n), items_only);
    if (any) write_level(out, &p->node.children, items_only, p);
    finish(out);
    return out;
}

// The chain of list indices from the list down to the item; false when it is not there.
bool chain_to(list_node* head, const cruiser* item, std::vector<int>& chain) {
    if (!head->next) return false;
    int index = 0;
    for (list_node* n = head->next; n != head; n = n->next, ++index) {
        cruiser* c = item_of(n);
        // The index is pushed before the test and popped when the branch fails, so a failed search
        // leaves the chain as it was. For item 0 of a group at index 2, the chain ends as 2, 0.
        chain.push_back(index);
        if (c == item) return true;
        if (c->type == cruiser_group && chain_to(&c->children, item, chain)) return true;
        chain.pop_back();
    }
    return false;
}

// The layer chain down to the top shape, then the child chain down to the path.
bool point_chain(picture* p, const shape_node* path, std::vector<int>& layers, std::vector<int>& children) {
    bool found = false;
    for_each_shape_in_list(&p->node.children, [&](shape_node* top) {
        // The callback cannot stop the walk, so after a match the remaining shapes are passed over
        // and cannot overwrite the result.
        if (found) return;
        std::vector<int> inside;
        // A depth-first search through child paths that calls itself by name, hence the
        // std::function. If the path is the top shape itself, it matches at once and the child
        // chain stays empty.
        std::function<bool(shape_node*)> descend = [&](shape_node* node) {
            if (node == path) return true;
            int index = 0;
            list_node* head = &node->node.children;
            if (!head->next) return false;
            for (list_node* n = head->next; n != head; n = n->next, ++index) {
                inside.push_back(index);
                if (descend(shape_of_link(n))) return true;
                inside.pop_back();
            }
            return false;
        };
        if (!descend(top)) return;
        found = true;
        children = inside;
        // chain_to enters groups but not shapes, so the layer chain ends at the top shape and the
        // rest of the way is in children.
        chain_to(&p->node.children, &top->node, layers);
    });
    return found;
}

// ---- Parsing ----------------------------------------------------------------------------

struct parser {
    const char* at;
    int16_t error = 0;

    // Keeps the first error, so a later failure while unwinding does not hide the cause. It
    // returns false so that callers can return its result directly.
    bool fail(int16_t alert) {
        if (!error) error = alert;
        return false;
    }
    bool eat(char ch) {
        if (*at != ch) return false;
        ++at;
        return true;
    }
    // Reads an unsigned decimal and sets out only on success. A missing digit is a syntax error,
    // while a value above 32767 is an index error.
    bool number(int* out) {
        if (*at < '0' || *at > '9') return fail(alert_path_syntax);
        long v = 0;
        while (*at >= '0' && *at <= '9') {
            v = v * 10 + (*at++ - '0');
            // Testing after each digit stops at 327679 at the latest, so a long run of digits
            // cannot overflow v.
            if (v > 32767) return fail(alert_path_index);
        }
        *out = int(v);
        return true;
    }
    // Needs one "~" and accepts more, so both padded and unpadded strings pass. Anything else
    // before the closing zero is an error.
    bool end() {
        if (!eat('~')) return fail(alert_path_syntax);
        while (*at == '~') ++at;
        return *at == 0 || fail(alert_path_syntax);
    }
};

// Counts from the head on each call and gives null for an index past the end or a list that was
// never linked, where head->next is null.
cruiser* member_at(list_node* head, int index) {
    if (!head->next) return nullptr;
    int i = 0;
    for (list_node* n = head->next; n != head; n = n->next, ++i)
        if (i == index) return item_of(n);
    return nullptr;
}

// What an apply does with each entry.
struct apply_rules {
    bool items_only = false;  // item selection strings: "#", no point parts
    // The item marked "#"; if several are marked, the last one wins.
    cruiser* current = nullptr;
    // Set when a level entry selects an item. Selected child paths and points do not set it, nor
    // do entries with "*".
    bool any = false;
};

bool apply_points(parser& ps, shape_node* s) {
    control_point* pts = shape_points(s);
    const int16_t n = pts ? s->point_count : 0;
    if (std::strncmp(ps.at, "all", 3) == 0) {
        ps.at += 3;
        // "all+" sets both bits, while plain "all" sets the point bit and clears the segment bit.
        // write_points writes only the first form.
        const bool plus = ps.eat('+');
        for (int16_t i = 0; pts && i <= n; ++i)
            pts[i].flags = plus ? (pts[i].flags | both_bits)
                                : ((pts[i].flags | point_selected) & ~uint32_t(point_segment_selected));
    } else {
        int16_t i = 0;
        while (*ps.at >= '0' && *ps.at <= '3') {
            const int digit = *ps.at++ - '0';
            // Digits past the last point name nothing and set nothing.
            if (i < n) {
                // Digits only add bits, so 0 leaves a point as it was. The old point selection
                // must be cleared before the string is applied.
                if (digit & 1) pts[i].flags |= point_selected;
                if (digit & 2) pts[i].flags |= point_segment_selected;
            } else {
                return ps.fail(alert_path_index);
            }
            ++i;
        }
        copy_closing_record(s);
    }
    return ps.eat('}') || ps.fail(alert_path_syntax);
}

bool apply_shape_part(parser& ps, shape_node* s);

bool apply_children(parser& ps, shape_node* s) {
    do {
        while (*ps.at == ' ') ++ps.at;
        int index = 0;
        if (!ps.number(&index)) return false;
        cruiser* child = member_at(&s->node.children, index);
        if (!child) return ps.fail(alert_path_index);
        // No "*" means that the child itself is selected; with "*" only its points or deeper
        // children are.
        if (!ps.eat('*')) child->selected = 1;
        if (!apply_shape_part(ps, as_shape(child))) return false;
    } while (ps.eat(','));
    return ps.eat(']') || ps.fail(alert_path_syntax);
}

// Both parts are optional, but points must precede children. It recurses with apply_children, so
// nesting in the string follows nesting of the paths.
bool apply_shape_part(parser& ps, shape_node* s) {
    if (ps.eat('{') && !apply_points(ps, s)) return false;
    if (ps.eat('[') && !apply_children(ps, s)) return false;
    return true;
}

bool apply_level(parser& ps, list_node* head, apply_rules& rules) {
    if (!ps.eat('(')) return ps.fail(alert_path_syntax);
    // An empty level is accepted although write_level is not asked to write one.
    if (ps.eat(')')) return true;
    do {
        while (*ps.at == ' ') ++ps.at;
        int index = 0;
        if (!ps.number(&index)) return false;
        cruiser* c = member_at(head, index);
        if (!c) return ps.fail(alert_path_index);
        if (!ps.eat('*')) {
            c->selected = 1;
            rules.any = true;
            if (current_picture) invalidate_floater_area(current_picture, c);
        }
        if (rules.items_only && ps.eat('#')) rules.current = c;
        // The next character must suit the item found: a nested level needs a group, and points or
        // children need a shape. A mismatch gives the index alert, as it does when the string
        // meets a document with a different layout. Item selections refuse point parts altogether.
        if (*ps.at == '(') {
            if (c->type != cruiser_group) return ps.fail(alert_path_index);
            if (!apply_level(ps, &c->children, rules)) return false;
        } else if (*ps.at == '{' || *ps.at == '[') {
            if (c->type != cruiser_shape || rules.items_only) return ps.fail(alert_path_index);
            if (!apply_shape_part(ps, as_shape(c))) return false;
        }
    } while (ps.eat(','));
    return ps.eat(')') || ps.fail(alert_path_syntax);
}

// Parses a selection string into the document; alerts on failure.
bool apply_string(const char* text, apply_rules& rules) {
    // Null text becomes an empty string, which lacks even the "~" and so fails as a syntax error.
    parser ps{text ? text : ""};
    picture* p = current_picture;
    bool ok = p != nullptr;
    if (ok && *ps.at != '~') ok = apply_level(ps, &p->node.children, rules);
    if (ok) ok = ps.end();
    // Without a current picture there is no parse error, so the failure is silent.
    if (!ok && ps.error) message_alert(ps.error);
    return ok;
}

// Follows a string that must name exactly one item. In "(2*(0))" the "*" sends it into the group
// at index 2, where entry 0 becomes the result, and each level then eats its own ")". A second
// entry, as in "(1,2)", is a syntax error.
cruiser* lookup_level(parser& ps, list_node* head) {
    if (!ps.eat('(')) return ps.fail(alert_path_syntax), nullptr;
    cruiser* named = nullptr;
    do {
        while (*ps.at == ' ') ++ps.at;
        int index = 0;
        if (!ps.number(&index)) return nullptr;
        cruiser* c = member_at(head, index);
        if (!c) return ps.fail(alert_path_index), nullptr;
        if (ps.eat('*')) {
            if (c->type != cruiser_group) return ps.fail(alert_path_index), nullptr;
            cruiser* inside = lookup_level(ps, &c->children);
            if (!inside) return nullptr;
            if (named) return ps.fail(alert_path_syntax), nullptr;
            named = inside;
        } else {
            if (named) return ps.fail(alert_path_syntax), nullptr;
            named = c;
        }
    } while (ps.eat(','));
    if (!ps.eat(')')) return ps.fail(alert_path_syntax), nullptr;
    return named;
}

// Clears groups and shapes through all their nested children, whether or not a group is open.
// Point flags are untouched; callers clear those separately.
void deselect_items(list_node* head) {
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) {
        cruiser* c = item_of(n);
        c->selected = 0;
        if (c->type == cruiser_group) deselect_items(&c->children);
        if (c->type == cruiser_shape) deselect_items(&c->children);
    }
}

// ---- Records ----------------------------------------------------------------------------

void put(script_session* s, const void* data, uint16_t n, int16_t type) {
    // With a session the bytes go into it; with null they go to the recording. write_path_record
    // chooses its header call by the same test, so header and body end up in the same place.
    if (s) session_put_bytes(s, data, n, type);
    else record_bytes(data, n, type);
}

// Writes the length as a long, then the text as raw bytes. The header's size is 12 more than the
// text, and read_path_record relies on the same 12.
void write_path_record(script_session* s, uint16_t id, bool all_cpts, const std::string& text) {
    const uint32_t length = uint32_t(text.size());
    if (s) emit_header(s, id, all_cpts ? 1 : 0, 12 + length);
    else record_header(id, all_cpts ? 1 : 0, 12 + length);
    put(s, &length, 4, bo_long);
    for (uint32_t at = 0; at < length;) {
        // The byte count of a put is 16 bits wide, so long text goes in parts: 70000 bytes as
        // 32000, 32000 and 6000.
        const uint16_t part = uint16_t(std::min<uint32_t>(length - at, 32000));
        put(s, text.data() + at, part, bo_raw);
        at += part;
    }
}

// Reads the length word and the text of a path record; refuses a length that is not the
// record's.
bool read_path_record(script_session* s, const script_record_header* h, std::string& text) {
    uint32_t length = 0;
    if (session_get_bytes(s, &length, 4, bo_long)) return false;
    // The size test comes first because subtracting 12 from a smaller unsigned length would wrap.
    // Both tests precede the allocation, so a damaged length word cannot ask for more text than
    // the record claims.
    if (!h || h->length < 12 || length != h->length - 12) return false;
    text.assign(length, '\0');
    for (uint32_t at = 0; at < length;) {
        const uint16_t part = uint16_t(std::min<uint32_t>(length - at, 32000));
        if (session_get_bytes(s, text.data() + at, part, bo_raw)) return false;
        at += part;
    }
    return true;
}

// Joins string_data lines until size bytes are gathered. A line may hold any number of bytes but
// at least one, and size 0 reads no line. Blanks before the text are skipped and do not count.
bool parse_path_lines(char** c, uint32_t size, std::string& out) {
    static char buffer[256];
    out.clear();
    while (out.size() < size) {
        if (!expect_keyword_line(c, buffer, "string_data")) return false;
        skip_blanks(c);
        const size_t before = out.size();
        for (char* p = *c; *p && *p != 13 && *p != 10 && out.size() < size; ++p) {
            // The cast matters: with a signed char, bytes from 128 up would be negative and be
            // refused as control characters.
            if (uint8_t(*p) < 32) {
                set_parse_error(22);
                return false;
            }
            out.push_back(*p);
        }
        if (out.size() == before) {
            set_parse_error(parse_value_missing);
            return false;
        }
    }
    return true;
}

// Cuts the text into lines that parse_path_lines can join again; 130 bytes give lines of 64, 64
// and 2. The strings made here hold no blanks, so skipping blanks at a line's start loses nothing
// of them.
void print_path_lines(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += path_line_bytes) {
        std::string line = "  string_data  ";
        line.append(text, at, path_line_bytes);
        line += '\n';
        write_script_text_line(line.c_str());
    }
}

bool path_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint16_t id,
                  const char* keyword, script_handler self) {
    const bool item = id == id_item_selection_path;
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        // The keyword is looked for only in the item command, so in the full command it is left
        // unread and the size argument fails on it.
        const bool all_cpts = item && match_keyword(c, "all_cpts");
        int32_t size = 0;
        if (!read_long_arg(c, "size", &size, 0, int32_t(most_path_size)) || !expect_end_of_line(c)) return false;
        std::string text;
        if (!parse_path_lines(c, uint32_t(size), text)) return false;
        if (text.size() & 1) text += '~';  // records are of even length
        write_path_record(s, id, all_cpts, text);
        return true;
    }
    case op_print:
    case op_play: {
        std::string text;
        if (!read_path_record(s, h, text)) return false;
        // Bit 0 of the header's sub field carries all_cpts, as write_path_record stores it.
        const bool all_cpts = item && h && (h->sub & 1);
        if (op == op_print) {
            char line[96];
            std::snprintf(line, sizeof line, "%s%s size %ld\n", keyword, all_cpts ? " all_cpts" : "", long(text.size()));
            write_script_text_line(line);
            print_path_lines(text);
            return true;
        }
        // The null session sends the record to the recording, with the text exactly as it was
        // read. This happens before applying, so it does not depend on whether the string fits
        // this document.
        write_path_record(nullptr, id, all_cpts, text);
        if (item) apply_item_selection_path(text.c_str(), all_cpts);
        else apply_selection_path(text.c_str());
        return true;
    }
    case op_describe: {
        // The address is taken before the length is read, so it is that of the length word, and
        // the text begins four bytes after it. The text is described in pieces of 20 bytes, so 50
        // bytes give 20, 20 and 10.
        const uint32_t address = session_get_address(s);
        uint32_t length = 0;
        if (session_get_bytes(s, &length, 4, bo_long)) return false;
        if (!describe_param_int32_range(349, address, 1, most_path_size)) return false;
        for (uint32_t at = 0; at < length; at += 20)
            if (!describe_param_string(350, address + 4 + at, std::min<uint32_t>(20, length - at))) return false;
        return true;
    }
    default:
        return true;
    }
}

}  // namespace

// Each index opens a level and all are closed at the end: the chain 2, 0 gives "(2*", "(0" and
// "))", hence "(2*(0))~". An item that is not in the document gives only "~~".
std::string make_item_path(cruiser* item) {
    std::string out;
    picture* p = current_picture;
    // The document's own node is returned without a terminator, because lookup_item_path compares
    // the whole string with "@".
    if (p && item == &p->node) return "@";
    std::vector<int> chain;
    if (p && item && chain_to(&p->node.children, item, chain)) {
        for (size_t i = 0; i < chain.size(); ++i) {
            out += '(' + std::to_string(chain[i]);
            if (i + 1 < chain.size()) out += '*';
        }
        out += std::string(chain.size(), ')');
    }
    finish(out);
    return out;
}

cruiser* lookup_item_path(const char* text) {
    picture* p = current_picture;
    parser ps{text ? text : ""};
    if (p && std::strcmp(ps.at, "@") == 0) return &p->node;
    cruiser* item = nullptr;
    if (!p || *ps.at == '~') {
        ps.fail(alert_path_index);
    } else if ((item = lookup_level(ps, &p->node.children)) != nullptr && !ps.end()) {
        // The item was found but the text after it is wrong, so the result is dropped and the
        // error set by end() is reported.
        item = nullptr;
    } else if (!item && !ps.error) {
        ps.fail(alert_path_index);
    }
    if (!item) message_alert(ps.error ? ps.error : alert_path_index);
    return item;
}

// Layers 2, 0 and child 1 with the numbers 3 and 2 give "/2/0:1;3.2~~". The numbers must not be
// negative if parse_point_path is to read the string, since its number() takes no sign.
std::string make_point_path(shape_node* shape, int16_t a, int16_t b) {
    std::string out;
    std::vector<int> layers, children;
    picture* p = current_picture;
    if (p && shape && point_chain(p, shape, layers, children)) {
        for (int i : layers) out += '/' + std::to_string(i);
        for (int i : children) out += ':' + std::to_string(i);
        char tail[32];
        std::snprintf(tail, sizeof tail, ";%d.%d", a, b);
        out += tail;
    }
    finish(out);
    return out;
}

// Walks down from the document's node one step at a time, then reads the two numbers. The outputs
// are set only on success. The numbers are not compared with the shape's point count, so the
// caller must check them.
bool parse_point_path(const char* text, shape_node** shape, int16_t* a, int16_t* b) {
    picture* p = current_picture;
    parser ps{text ? text : ""};
    cruiser* at = p ? &p->node : nullptr;
    int na = 0, nb = 0;
    bool ok = at != nullptr;
    bool into_children = false;
    while (ok && (*ps.at == '/' || *ps.at == ':')) {
        const char step = *ps.at++;
        int index = 0;
        if (!ps.number(&index)) {
            ok = false;
            break;
        }
        // A "/" step may only leave the document's list or a group, and not after a ":" step,
        // because child paths contain no layers.
        if (step == '/' && (into_children || (at->type != cruiser_group && at != &p->node))) {
            ok = ps.fail(alert_path_index);
            break;
        }
        if (step == ':') {
            if (at->type != cruiser_shape) {
                ok = ps.fail(alert_path_index);
                break;
            }
            into_children = true;
        }
        at = member_at(&at->children, index);
        if (!at) ok = ps.fail(alert_path_index);
    }
    // The walk must end on a shape; a string with no steps, or one that stops at a group, names
    // none.
    if (ok && (at == &p->node || at->type != cruiser_shape)) ok = ps.fail(alert_path_index);
    if (ok) ok = (ps.eat(';') || ps.fail(alert_path_syntax)) && ps.number(&na) && (ps.eat('.') || ps.fail(alert_path_syntax)) &&
                 ps.number(&nb) && ps.end();
    if (!ok) {
        if (ps.error) message_alert(ps.error);
        else if (!p) message_alert(alert_path_index);
        return false;
    }
    *shape = as_shape(at);
    *a = int16_t(na);
    *b = int16_t(nb);
    return true;
}

std::string make_selection_path() { return selection_string(false); }
std::string make_item_selection_path() { return selection_string(true); }

// Points and items are cleared before parsing, so a string that fails partway leaves the entries
// applied up to then, and the old selection is not restored.
bool apply_selection_path(const char* text) {
    picture* p = current_picture;
    if (!p) return false;
    deselect_list_points(&p->node);
    deselect_items(&p->node.children);
    apply_rules rules;
    return apply_string(text, rules);
}

// With all_cpts, the points are cleared first and every point of the selected shapes is selected
// afterwards; without it, point selection is left alone. The steps after parsing also run when the
// string fails, so the picture's state and the controls follow whatever was applied.
bool apply_item_selection_path(const char* text, bool all_cpts) {
    picture* p = current_picture;
    if (!p) return false;
    if (all_cpts) deselect_list_points(&p->node);
    deselect_items(&p->node.children);
    apply_rules rules;
    rules.items_only = true;
    const bool ok = apply_string(text, rules);
    if (rules.current) {
        set_current_cruiser(p, rules.current);
        p->node.bounds = get_cruiser_bounds(rules.current);
        update_selection_window_rect(p);
        // The document keeps the current image floater's two masking bytes, as a pick does.
        const bool image = rules.current->type == cruiser_picture;
        p->item_masking_on = image ? as_picture(rules.current)->item_masking_on : 0;
        p->item_masking_sense = image ? as_picture(rules.current)->item_masking_sense : 0;
    }
    // This must follow apply_string, which sets the selected flags it reads.
    if (all_cpts)
        for_each_shape_in_list(&p->node.children, [](shape_node* s) {
            if (s->node.selected) {
                point_selection().toggle = 0;
                select_shape_points(s);
            }
        });
    if (rules.any) {
        p->node.selected = 1;
        p->selection_floating = 1;
    } else {
        // With no item selected, the current item is dropped as well, even if a "*#" entry has
        // just set it.
        p->node.selected = 0;
        p->selection_floating = 0;
        p->item_masking_on = 0;
        p->item_masking_sense = 0;
        set_current_cruiser(p, nullptr);
    }
    adjust_menus();
    refresh_floater_controls(1);
    scroll_floater_list_to_current();
    return ok;
}

void record_full_selection_path() { write_path_record(nullptr, id_full_selection_path, false, make_selection_path()); }
// The string is made from the selection as it stands now, so call this after the selection has
// changed.
void record_item_selection_path(bool all_cpts) {
    write_path_record(nullptr, id_item_selection_path, all_cpts, make_item_selection_path());
}

// Passes itself as the handler, so that op_register enters this function under its own keyword and
// id.
bool full_selection_path(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return path_command(op, s, h, arg, id_full_selection_path, "full_selection_path", full_selection_path);
}
bool item_selection_path(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return path_command(op, s, h, arg, id_item_selection_path, "item_selection_path", item_selection_path);
}
