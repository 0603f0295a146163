/*
 * Turns a stored script into the rows of an outline list and changes the open and selected bits
 * kept in its record headers. One walk serves every query: it opens a session, steps from record
 * to record by the length in each header, and lets the describe functions number the rows and hand
 * them to a visitor. The visitors count, find, select or deselect. While a walk runs, its session
 * sits in the shared state, so a visitor can rewrite a header through that same session; outside a
 * walk, a rewrite opens and closes a session of its own.
 */
#include "script/script_list.h"

#include <cstdio>
#include <cstring>

#include "script/library.h"
#include "script/neighbours.h"
#include "script/paged_session.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/script_file.h"
#include "script/script_list_commands.h"
#include "script/script_list_window.h"
#include "script/session.h"
#include "ui/alerts.h"

namespace {

// Shared by the walk and its visitors: a visitor ends the walk by setting stop, and rewrite_header
// borrows the session found here.
script_list_state state;

constexpr uint16_t id_group_start = 1;
constexpr uint16_t id_group_end = 3;
constexpr uint16_t id_long_setting = 5;
constexpr uint16_t id_short_setting = 6;
// Highest index the walk uses in the shown table; both places that raise the level test against it
// first.
constexpr uint16_t deepest_level = 31;

// Header rewrites go to the row's address, so rows of other kinds must be kept away from them.
bool is_record_row(const param_descriptor& d) { return d.kind == 0 || d.kind == 18; }

// The chosen script is the one the background recording writes into.
bool chosen_is_recording(int16_t script) {
    const script_session* bg = sessions().background_session;
    return bg && bg->kind == session_kind_paged && bg->paged_file == paged_script_library() &&
           bg->script_number == script;
}

bool make_row(uint16_t id, const script_record_header& h, uint32_t address, uint32_t size) {
    const bool open = (h.sub & header_open_bit) != 0, selected = (h.sub & header_selected_bit) != 0;
    // For a setting, the low byte of sub is the setting number, not a set of flags.
    if (id == id_long_setting || id == id_short_setting)
        return describe_param_kind18(int16_t(h.sub & 0xFF), address, id == id_long_setting, open, selected);
    return describe_param_kind0(int16_t(id), address, size, (h.sub & 1) != 0, open, selected);
}

// The group's end record: its address, or where the search failed.
uint32_t group_end(script_session* s, uint32_t from) {
    // The search starts on the group's own start record and steps over it by its length. It moves
    // the session, so the caller has to set the address again.
    uint32_t at = from;
    for (;;) {
        if (!session_address(s, at)) return at;
        script_record_header h;
        if (session_get_header(s, &h) != 0) return at;
        if (h.id == id_group_end) return at;
        // A zero length would keep the search on the same record for ever.
        if (h.length < 8) return at;
        at += h.length;
    }
}

// Describes records from the session's current address on. A plain break ends the list with the
// rows found so far, while setting stop makes walk_script_list return list_walk_stopped instead of
// a count.
void walk(script_session* s, int16_t script) {
    describe_state& d = describing();
    // While the chosen script is being recorded into, records at or past the limit are left out; a
    // limit of zero or less means no limit.
    const bool limited = chosen_is_recording(script) && state.limit > 0;
    while (!state.stop) {
        uint32_t a = session_get_address(s);
        if (limited && a >= uint32_t(state.limit)) break;
        script_record_header h;
        uint16_t r = session_get_header(s, &h);
        if (r == read_bad_header) state.stop = true;
        if (r != 0) break;
        if (h.length < 8) {  // a record must hold its own header, else the walk cannot go on
            state.stop = true;
            break;
        }
        script_handler handler = nullptr;
        if (h.id == id_long_setting || h.id == id_short_setting) {
            const setting_slot* slot = setting_slot_of(h.sub & 0xFF);
            // A long setting needs a slot of value kind 1 and a short one kind 0; a mismatch ends
            // the walk without an alert.
            if (!slot || slot->value_kind != (h.id == id_long_setting ? 1 : 0)) break;
            if (!slot->handler) {
                text_alert(h.id == id_long_setting ? "Illegal long parameter change number"
                                                   : "Illegal short parameter change number");
                break;
            }
            handler = slot->handler;
            make_row(h.id, h, a, h.id == id_long_setting ? 12 : 10);
        } else if (h.id == id_group_start) {
            uint32_t end = group_end(s, a);
            // A closed group is one row spanning everything through its 8-byte end record. With
            // the start at 100 and the end record at 140, the size is 140 + 8 - 100 = 48 and the
            // walk goes on at 148.
            if (!(h.sub & header_open_bit)) {
                make_row(h.id, h, a, end + 8 - a);
                if (!session_address(s, end + 8)) break;
                continue;
            }
            if (!session_address(s, a + 8)) break;
            make_row(h.id, h, a, 8);
            if (d.level >= deepest_level) {
                state.stop = true;
                break;
            }
            // The level stays raised across later turns of the loop, until the group's end record
            // lowers it.
            ++d.level;
            d.shown[d.level] = 1;
            continue;
        } else {
            const command_slot* slot = command_slot_of(h.id);
            if (!slot || !slot->handler) {
                text_alert("Illegal token number");
                break;
            }
            handler = slot->handler;
            if (d.level < sizeof d.shown && d.shown[d.level]) make_row(h.id, h, a, h.length);
            // The end record's row is made before the level drops, so it is listed at the level of
            // the group's contents. The test against 0 keeps the unsigned level from wrapping.
            if (h.id == id_group_end && d.level > 0) --d.level;
        }
        if (state.stop) break;
        if (d.level >= deepest_level) {
            state.stop = true;
            break;
        }
        // The record's parameters are described one level below it, and only when its open bit is
        // set; a closed record adds just its own row.
        ++d.level;
        d.shown[d.level] = (h.sub & header_open_bit) ? 1 : 0;
        if (h.sub & header_open_bit) {
            if (!handler(op_describe, s, &h, nullptr, 0)) {
                text_alert("Error parsing binary script during script list generation");
                break;
            }
        }
        --d.level;
        // The next record is found from this one's start and length, wherever the handler left the
        // session.
        if (!session_address(s, a + h.length)) break;
    }
}

// Rewrites one header bit of the record at `address`: set, clear or flip. `errors` gives the
// first of the five alert texts' numbers.
void rewrite_header(uint32_t address, uint16_t bit, int how, int errors) {
    // The text carries the first number plus the step: with errors = 11, a failed read (step 2)
    // shows "error 13".
    auto fail = [&](int step) {
        char text[32];
        std::snprintf(text, sizeof text, "error %d", errors + step);
        text_alert(text);
    };
    script_session* s = state.session;
    bool own = false;
    uint32_t stood = 0;
    // Inside a walk the walk's session is used, which must have been opened writable; its address
    // is noted so it can be put back.
    if (s) {
        stood = session_get_address(s);
    } else {
        if (state.chosen_script == no_chosen_script) return;
        s = open_chosen_script(true);
        if (!s) {
            fail(0);
            return;
        }
        own = true;
    }
    script_record_header h;
    if (!session_address(s, address)) {
        fail(1);
    } else if (session_get_bytes(s, &h, 8, bo_header) != 0) {
        // The address is set a second time because the header must be written back over the very
        // bytes just read.
        fail(2);
    } else if (!session_address(s, address)) {
        fail(3);
    } else {
        if (how > 0) h.sub |= bit;
        else if (how < 0) h.sub &= uint16_t(~bit);
        else h.sub ^= bit;
        session_put_bytes(s, &h, 8, bo_header);
        if (s->flags & session_closed) fail(4);
    }
    if (own) {
        close_list_session(s);
    } else {
        // The walk still has to read on from where it stood, even when the rewrite failed.
        session_address(s, stood);
    }
}

struct find_row {
    int row;
    param_descriptor found;
    bool got;
    uint32_t record_address;
};

bool find_visitor(const param_descriptor& d, int row, void* context) {
    auto* f = static_cast<find_row*>(context);
    // Follows the latest kind 0 row, so a parameter row beneath a record yields that record's
    // address.
    if (d.kind == 0) f->record_address = d.address;
    if (row == f->row) {
        f->found = d;
        f->got = true;
        script_list().stop = true;
    }
    return true;
}

}  // namespace

script_list_state& script_list() { return state; }

void reset_script_list() { state = script_list_state{}; }

// Returns the number of rows, 0 if the session cannot be opened, or list_walk_stopped if the walk
// was cut short. The describe state, session and stop flag are saved and put back, so a walk may
// be started from within another one's visitor.
int32_t walk_script_list(int16_t script, list_visitor visitor, void* context, uint16_t start_level, bool writable) {
    script_session* s = open_script_session(uint16_t(script_library().kind), script, 1, nullptr);
    if (!s) return 0;
    if (writable) s->flags |= session_writable;
    describe_state saved_describing = describing();
    script_session* saved_session = state.session;
    const bool saved_stop = state.stop;
    describe_state& d = describing();
    d = describe_state{};
    // The starting level is capped at 31 and marked as shown, else the outermost command records
    // would get no rows.
    d.level = uint16_t(start_level < deepest_level ? start_level : deepest_level);
    d.shown[d.level] = 1;
    d.callback = visitor;
    d.context = context;
    state.session = s;
    state.stop = false;
    walk(s, script);
    const bool stopped = state.stop;
    const int32_t rows = d.row;
    close_list_session(s);
    state.session = saved_session;
    state.stop = saved_stop;
    describing() = saved_describing;
    return stopped ? list_walk_stopped : rows;
}

// Gives null when no script is chosen or the open fails. The caller owns the session and must end
// it with close_list_session, which is what writes out changes.
script_session* open_chosen_script(bool writable) {
    if (state.chosen_script == no_chosen_script) return nullptr;
    script_session* s = open_script_session(uint16_t(script_library().kind), int16_t(state.chosen_script), 1, nullptr);
    if (s && writable) s->flags |= session_writable;
    return s;
}

void close_list_session(script_session* s) {
    if (!s) return;
    if ((s->flags & session_writable) && s->kind == session_kind_paged) {
        // The data page goes out before the file's header area, and both before the session is
        // closed and disposed of.
        script_session_flush_page(s);
        if (auto* f = static_cast<script_file*>(s->paged_file)) write_script_file_header(f);
    }
    session_close(s);
    dispose_script_session(s);
}

// No visitor is needed, as the count comes from the describe state; a stopped walk gives
// list_walk_stopped rather than a partial count.
int32_t count_script_list_rows() {
    if (state.chosen_script == no_chosen_script) return 0;
    return walk_script_list(int16_t(state.chosen_script), nullptr, nullptr, 0, false);
}

// Gives 0 when no kind 0 row was met.
uint32_t script_list_record_address(int row) {
    find_row f{row, {}, false, 0};
    if (state.chosen_script != no_chosen_script)
        walk_script_list(int16_t(state.chosen_script), find_visitor, &f, 1, false);
    return f.record_address;
}

bool get_script_list_row(int row, param_descriptor* out) {
    find_row f{row, {}, false, 0};
    if (state.chosen_script == no_chosen_script) return false;
    walk_script_list(int16_t(state.chosen_script), find_visitor, &f, 1, false);
    if (f.got && out) *out = f.found;
    return f.got;
}

// Both ends of the range are included. Rows already selected outside it stay selected.
void select_script_list_rows(int first, int last) {
    if (state.chosen_script == no_chosen_script) return;
    struct range { int first, last; } r{first, last};
    walk_script_list(
        int16_t(state.chosen_script),
        [](const param_descriptor& d, int row, void* c) {
            auto* r = static_cast<range*>(c);
            if (is_record_row(d) && row >= r->first && row <= r->last)
                rewrite_header(d.address, header_selected_bit, 1, 11);
            return true;
        },
        &r, 1, true);
}

// With nothing selected the outputs are still filled in, as 0, -1 and 0; any of the three pointers
// may be null.
bool get_script_list_selection(int* count, int* first_row, uint32_t* first_address) {
    struct summary { int count = 0, first = -1; uint32_t address = 0; } s;
    if (state.chosen_script != no_chosen_script)
        walk_script_list(
            int16_t(state.chosen_script),
            [](const param_descriptor& d, int row, void* c) {
                auto* s = static_cast<summary*>(c);
                if (d.flags & 2) {
                    if (s->count++ == 0) {
                        s->first = row;
                        s->address = d.address;
                    }
                }
                return true;
            },
            &s, 1, false);
    if (count) *count = s.count;
    if (first_row) *first_row = s.first;
    if (first_address) *first_address = s.address;
    return s.count > 0;
}

void deselect_script_list_rows(int row_count) {
    if (state.chosen_script == no_chosen_script) return;
    walk_script_list(
        int16_t(state.chosen_script),
        [](const param_descriptor& d, int row, void* c) {
            if (!is_record_row(d) || !(d.flags & 2)) return true;
            rewrite_header(d.address, header_selected_bit, -1, 15);
            // The descriptor was made before the header was rewritten and still has the selected
            // flag, so a corrected copy is drawn.
            param_descriptor now = d;
            now.flags = uint16_t(now.flags & ~2);
            redraw_script_list_row(row, *static_cast<int*>(c), now);
            return true;
        },
        &row_count, 1, true);
}

void do_select_all_script_entries() {
    if (state.chosen_script == no_chosen_script) return;
    walk_script_list(
        int16_t(state.chosen_script),
        [](const param_descriptor& d, int, void*) {
            if (is_record_row(d)) rewrite_header(d.address, header_selected_bit, 1, 11);
            return true;
        },
        nullptr, 1, true);
    // Runs after the walk has closed its session, when the new bits have already been written out.
    update_script_controls(true);
}

// Opening or closing a record changes how many rows it yields, so row numbers below it found
// earlier no longer hold.
void toggle_script_list_row(const param_descriptor& row) {
    if (is_record_row(row)) rewrite_header(row.address, header_open_bit, 0, 1);
}

void select_script_list_row(const param_descriptor& row) {
    if (is_record_row(row)) rewrite_header(row.address, header_selected_bit, 1, 11);
}
