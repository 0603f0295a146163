/*
 * Turns description pictures into palette and state records and writes the resources that come of
 * them. A picture's header note finds or creates the records and makes them current in
 * palette_compiler(); the layers' notes are then parsed last to first and build into those
 * records. A palette begun this way is marked changed, and repack_changed_palettes later packs it.
 * Icons, button pieces and backdrop patterns skip the records and go straight into resources.
 * Disposal has a fixed order: objects before their drawer, because a picture shared with a drawer
 * item must be left for the drawer to free.
 */
#include "palette/compiler/palette_documents.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "palette/compiler/palette_description.h"
#include "palette/compiler/palette_packing.h"
#include "palette/model/interface_resources.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_windows.h"
#include "palette/runtime/soft_shading.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/tile_resources.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/resources/resources.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "script/text_args.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/volumes.h"
#include "shell/startup/startup.h"
#include "ui/current_document.h"

namespace {

// Borrowed from the caller of set_compiler_log: it is written to here but not closed. Null means
// no log.
std::FILE* log_file = nullptr;
bool makes_windows = true;
bool defers_output = false;

// Reads a length-prefixed string: byte 0 holds the count and the text starts at byte 1, without a
// terminating zero.
std::string text_of(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Writes a length-prefixed string into a buffer of room bytes and cuts what does not fit. One byte
// goes to the length, so a room of 256 takes at most 255 characters, which is also the most the
// length byte can hold.
void set_title(unsigned char* to, size_t room, const std::string& s) {
    const size_t n = std::min(s.size(), room - 1);
    to[0] = uint8_t(n);
    std::memcpy(to + 1, s.data(), n);
}

// Returns false so that a caller can report and refuse in one statement; the void functions cast
// the result away with return void(...).
bool header_fail(const char* text) {
    compiler_header_error(text);
    return false;
}

bool next_word(char** cursor, char* word) {
    skip_blanks(cursor);
    return parse_word(cursor, word, true);
}

bool next_number(char** cursor, int16_t* out) {
    skip_blanks(cursor);
    return parse_short(cursor, out);
}

// Last to first, as a description is compiled.
template <class F>
void walk_back(list_node* head, F f) {
    // The list is circular with head as its sentinel, so an empty list ends at once. The previous
    // node is read before the call, so f may unlink or free the node it is given.
    for (list_node* n = head->prev; n && n != head;) {
        list_node* previous = n->prev;
        f(reinterpret_cast<cruiser*>(n));
        n = previous;
    }
}

void free_groups(std::vector<radio_group*>& groups) {
    for (radio_group* g : groups) {
        // The entry is cleared only while it still points to this group: a later group with the
        // same instance may have taken it over, and that one must stay registered.
        if (g->instance >= 0 && g->instance < registry_groups && registries().groups[g->instance] == g)
            registries().groups[g->instance] = nullptr;
        // The compiler's open group must not outlive its record, or the next note would build into
        // freed memory.
        if (palette_compiler().group == g) palette_compiler().group = nullptr;
        delete g;
    }
    groups.clear();
}

// The objects with what they own: a picture a drawer item shows on a front button is the
// item's, freed with the drawer.
void free_objects(std::vector<palette_object*>& objects, const drawer_record* drawer) {
    // Nulling a shared handle in the object keeps dispose_compiled_object from freeing it. The
    // drawer's items are read here, so the drawer has to be alive still: call this before
    // dispose_compiled_drawer.
    for (palette_object* o : objects) {
        if (drawer)
            for (const drawer_item* i : drawer->items)
                for (Handle& h : o->pictures)
                    if (h && h == i->picture) h = nullptr;
        dispose_compiled_object(o);
    }
    objects.clear();
}

// A new or replaced resource of a file (the application's by default), left in memory until
// the file is written.
void replace_app_resource(Handle h, ResType type, int16_t id, const char* name, int16_t file = 0) {
    Str255 pname;
    set_title(pname, 256, name);
    // The current resource file is global state. It is switched for the replacement, which looks
    // only in the current file, and put back afterwards for the caller.
    const int16_t previous = CurResFile();
    UseResFile(file ? file : startup().app_resource_file);
    replace_resource(h, type, id, pname, true);
    // Written before it is detached, since a detached handle is no longer a resource that could be
    // written. Afterwards h is plain memory again and the caller disposes of it.
    WriteResource(h);
    DetachResource(h);
    UseResFile(previous);
}

// Ends what a group layer's note opened, once its children have been compiled. Only the first two
// letters of the raw note count, in lower case: rb closes the radio group, bg the button group, dr
// the drawer. A note shorter than two characters closes nothing.
void closing_group(const cruiser* group) {
    palette_compiler_state& c = palette_compiler();
    if (!group->note || group->note[0] < 2) return;
    const char a = char(group->note[1]), b = char(group->note[2]);
    if (a == 'r' && b == 'b' && c.group && c.palette) {
        radio_group* g = c.group;
        const interface_settings& s = interface_resources().settings;
        for (palette_object* o : compiler_objects()) {
            // The group's buttons are a run of consecutive object numbers: with first_object 10
            // and button_count 4, objects 10 to 13 are widened and 14 is skipped.
            if (o->number < g->first_object || o->number >= g->first_object + g->button_count) continue;
            Rect square = o->rect;
            const int16_t inset = int16_t(g->inset & 0xFF);
            // A negative inset grows the rectangle. Only the low byte of the group's inset is
            // used, so 0x0203 widens the button by 3 on each side. The extent then takes in this
            // square and the moved shadow as well.
            InsetRect(&square, int16_t(-inset), int16_t(-inset));
            UnionRect(&o->extent, &square, &o->extent);
            Rect shadow;
            moved_rect_bounds(&o->rect, s.shadow_dh, s.shadow_dv, s.shadow_width, &shadow);
            UnionRect(&o->extent, &shadow, &o->extent);
        }
        // With no open group left, layers that follow the group are no longer taken into it.
        c.group = nullptr;
    } else if (a == 'b' && b == 'g') {
        c.button_group = false;
        c.group_button = nullptr;
    } else if (a == 'd' && b == 'r') {
        c.drawer = nullptr;
    }
}

}  // namespace

void compiler_message(const char* text) {
    if (log_file) std::fprintf(log_file, "%s\n", text);
    text_alert(text);
}

void set_compiler_log(std::FILE* log) { log_file = log; }

bool& compiler_makes_windows() { return makes_windows; }

palette_record* find_palette_by_name(const std::string& title) {
    // Torn-off palettes are passed over, so a description is matched only with the palette proper,
    // even if a torn-off one has the same title.
    for (palette_record* p : palette_list())
        if (p && !p->torn_off && text_of(p->title) == title) return p;
    return nullptr;
}

palette_state* find_state_by_name(palette_record* p, const std::string& name) {
    if (!p) return nullptr;
    for (palette_state* s : p->states)
        if (text_of(s->name) == name) return s;
    return nullptr;
}

// Makes the named palette current, creating it when the name is new. Name and number must agree
// both ways: a known name needs its old number, and a new name needs a free one. keep is 0 for a
// main file and the state's number for a state file. On false the current palette and state are
// unchanged.
bool begin_palette_description(const std::string& name, picture* document, int16_t number, int16_t keep,
                               int16_t closed_height) {
    palette_compiler_state& c = palette_compiler();
    // The number indexes the palette table: only 1 to 7 are palettes.
    if (number < 1 || number >= registry_palettes) return header_fail("palette number out of range");
    palette_record* p = find_palette_by_name(name);
    if (p) {
        if (p->id != number) return header_fail("palette names and numbers don't match");
        // A main file replaces the palette's own objects and groups but leaves its states alone.
        // For a state file keep is not 0, and the palette's own contents survive.
        if (keep == 0) {
            free_objects(p->objects, p->drawer);
            free_groups(p->groups);
            p->width = document->width;
            p->second_height = document->height;
        }
    } else {
        // Both tables are indexed by number, so a number found in either one belongs to another
        // palette and would be overwritten.
        if (palette_table_entry(number) || registries().palettes[number])
            return header_fail("palette names and numbers don't match");
        p = new (std::nothrow) palette_record;
        if (!p) return header_fail("no memory for palette record");
        p->id = number;
        set_title(p->title, sizeof p->title, name);
        p->width = document->width;
        p->second_height = document->height;
        p->first_height = closed_height;
        if (makes_windows) create_palette_window(p);
        add_to_palette_list(p);
        registries().palettes[number] = p;
        set_palette_entry(number, p);
    }
    // Without a state, the following notes build into the palette itself; begin_state_description
    // sets one afterwards when the document describes a state.
    c.state = nullptr;
    c.palette = p;
    p->current_state = keep;
    p->current = nullptr;
    // repack_changed_palettes packs only palettes with this mark.
    p->changed = 1;
    return true;
}

// Makes the named state of the current palette current, emptied if it existed.
// begin_palette_description must have succeeded first, because the palette is used here without a
// null check.
bool begin_state_description(const std::string& name, picture* document, int16_t number, int16_t closed_height) {
    palette_compiler_state& c = palette_compiler();
    palette_record* p = c.palette;
    if (number < 1 || number > 99) return header_fail("state number out of range");
    palette_state* s = find_state_by_name(p, name);
    if (s) {
        if (s->number != number) return header_fail("state replacement number does not match");
        // Objects go first because they are compared with the drawer's items.
        // dispose_compiled_drawer then nulls s->drawer through its reference, so the new
        // description starts without one.
        free_objects(s->objects, s->drawer);
        dispose_compiled_drawer(s->drawer);
        free_groups(s->groups);
    } else {
        // A number belongs to one state in a palette: if state 2 is Big, a document for Small with
        // number 2 is refused, just as Big with number 3 is refused above.
        for (palette_state* other : p->states)
            if (other->number == number) return header_fail("state replacement number does not match");
        s = new (std::nothrow) palette_state;
        if (!s) return header_fail("no memory for state record");
        p->states.push_back(s);
        s->number = number;
        s->width = document->width;
        s->height = document->height;
        s->closed_height = closed_height;
        set_title(s->name, sizeof s->name, name);
    }
    s->palette = p;
    p->current_state = number;
    p->current = s;
    c.state = s;
    return true;
}

// The group's own note is parsed before its children and closing_group runs after them, so a radio
// group, button group or drawer that the note opens is current for exactly the layers inside.
// Nested groups recurse in the same way.
void compile_layer_notes(cruiser* node) {
    walk_back(&node->children, [](cruiser* layer) {
        restore_memory_reserve();
        parse_palette_description(layer);
        if (layer->type == cruiser_group) {
            compile_layer_notes(layer);
            closing_group(layer);
        }
    });
}

// Splits the file name, reads the header from the picture's note, then compiles the layers. A
// wrong header ends the work before a layer is parsed. A picture without a note has no header to
// check, and its layers go into whatever records are current.
void compile_palette_document(picture* document) {
    if (!document || list_is_empty(&document->node.children)) return;
    const std::string file = text_of(document->file_name);
    size_t dot = std::string::npos;
    // The first dot that has text on both sides splits the name: Tools.pMain gives the palette
    // Tools and the suffix pMain, and Tools.Big.2 gives the state Big.2. A leading or a final dot
    // does not count.
    for (size_t i = 1; i + 1 < file.size(); ++i)
        if (file[i] == '.') {
            dot = i;
            break;
        }
    if (dot == std::string::npos) return void(header_fail("filename does not match palette naming rules"));
    const std::string name = file.substr(0, dot), suffix = file.substr(dot + 1);
    char text[256];
    if (note_as_text(&document->node, text)) {
        char* cursor = text;
        char word[64];
        int16_t number = 0, state = 0, closed = 0;
        if (!next_word(&cursor, word) || std::strcmp(word, "PALETTE"))
            return void(header_fail("palette expected in file background note text"));
        if (!next_number(&cursor, &number)) return void(header_fail("palette number expected in file background note text"));
        if (suffix == "pMain") {
            skip_blanks(&cursor);
            if (*cursor) {
                if (!next_word(&cursor, word) || std::strcmp(word, "CLOSED_SIZE"))
                    return void(header_fail("Main type palette file expected in note text"));
                if (!next_number(&cursor, &closed))
                    return void(header_fail("closed_size number expected in file background note text"));
                skip_blanks(&cursor);
                if (*cursor) return void(header_fail("Main type palette file expected in note text"));
            }
            if (!begin_palette_description(name, document, number, 0, closed)) return;
        } else {
            if (!next_word(&cursor, word) || std::strcmp(word, "STATE"))
                return void(header_fail("state expected in file background note text"));
            if (!next_number(&cursor, &state)) return void(header_fail("state number expected in file background note text"));
            // CLOSED_SIZE is optional here, so it is read through a second cursor; the real one
            // moves on only when the word matches. Without it the closed height stays 0.
            char* at = cursor;
            if (next_word(&at, word) && !std::strcmp(word, "CLOSED_SIZE")) {
                cursor = at;
                if (!next_number(&cursor, &closed))
                    return void(header_fail("size of closed palette expected in file background note text"));
            }
            // Checked before begin_palette_description, which would otherwise already have created
            // or changed a palette when begin_state_description refused the number.
            if (state < 1 || state > 99) return void(header_fail("state number out of range"));
            if (!begin_palette_description(name, document, number, state, 0)) return;
            if (!begin_state_description(suffix, document, state, closed)) return;
        }
    }
    // A button group left open by an earlier document must not claim this document's layers.
    palette_compiler().button_group = false;
    compile_layer_notes(&document->node);
    palette_record* p = palette_compiler().palette;
    if (p && p->window) set_palette_state(p, p->current_state, false);
}

// Unlike compile_layer_notes, this neither descends into groups nor calls closing_group, so a
// group or drawer that a note opens stays current after the call.
void compile_current_picture_notes() {
    if (!current_picture) return;
    if (!palette_compiler().palette) return void(compiler_note_error("no palette for object"));
    walk_back(&current_picture->node.children, [](cruiser* layer) {
        restore_memory_reserve();
        parse_palette_description(layer);
    });
    if (palette_record* p = palette_compiler().palette) {
        p->changed = 1;
        if (p->window) set_palette_state(p, p->current_state, false);
    }
}

void compile_icons_picture(picture* document) {
    if (!document || list_is_empty(&document->node.children)) return;
    char text[256];
    char word[64];
    char* cursor = text;
    if (!note_as_text(&document->node, text) || !next_word(&cursor, word) || std::strcmp(word, "ICONS"))
        return void(header_fail("icons expected in icons file background note text"));
    // walk_back cannot be left early, so after an error this flag makes the remaining calls return
    // at once. Icons stored before the error stay stored.
    bool stopped = false;
    walk_back(&document->node.children, [&](cruiser* group) {
        if (stopped) return;
        if (group->type != cruiser_group) {
            stopped = true;
            return void(header_fail("unrecognized non-group at top level of icons file"));
        }
        char t[256];
        char* c = t;
        int16_t n;
        if (!note_as_text(group, t) || !next_word(&c, word) || std::strcmp(word, "IL") || !next_number(&c, &n)) {
            stopped = true;
            return void(header_fail("syntax: IL #"));
        }
        walk_back(&group->children, [&](cruiser* icon) {
            if (stopped) return;
            char it[256];
            char* ic = it;
            int16_t id;
            if (!note_as_text(icon, it) || !next_word(&ic, word) || std::strcmp(word, "I") || !next_number(&ic, &id) ||
                icon->type != cruiser_picture) {
                stopped = true;
                return void(header_fail("syntax: I #"));
            }
            Handle h = quick_pic_from_picture(as_picture(icon));
            if (!h) {
                stopped = true;
                return void(header_fail("not enough memory for pic"));
            }
            replace_app_resource(h, four_cc("QVBI"), id, text_of(icon->name).c_str());
            DisposeHandle(h);
        });
    });
    // Windows are redrawn even after a stop, because some icons may have been replaced by then.
    for (palette_record* p : palette_list())
        if (p && p->window) {
            SetPort(reinterpret_cast<GrafPtr>(p->window));
            InvalRect(&reinterpret_cast<GrafPtr>(p->window)->portRect);
        }
}

void compile_icons_document() { compile_icons_picture(current_picture); }

void save_standard_button_pieces() {
    interface_resources_state& ir = interface_resources();
    // These five pieces must all exist before anything is written. The right and middle shadows
    // are not required: the loop skips them when they are null.
    if (!ir.face_left || !ir.face_right || !ir.face_middle || !ir.narrow_thumb || !ir.shadow_left) return;
    struct piece {
        Handle h;
        ResType type;
        int16_t id;
        const char* name;
    } pieces[] = {{ir.face_left, four_cc("T3BB"), 1, "pstd button left"},
                  {ir.face_right, four_cc("T3BB"), 2, "pstd button right"},
                  {ir.face_middle, four_cc("T3BB"), 3, "pstd button middle"},
                  {ir.narrow_thumb, four_cc("T3BB"), 4, "pstd narrow slider"},
                  {ir.shadow_left, four_cc("T3BS"), 4, "pstd button shadow left"},
                  {ir.shadow_right, four_cc("T3BS"), 5, "pstd button shadow right"},
                  {ir.shadow_middle, four_cc("T3BS"), 6, "pstd button shadow middle"}};
    for (const piece& p : pieces) {
        if (!p.h) continue;
        // The piece stays the interface's: a copy becomes the resource.
        Handle copy = p.h;
        // HandToHand puts a new handle in copy only when it succeeds; on failure copy is still the
        // interface's own handle and must not be disposed of.
        if (HandToHand(&copy) != noErr) continue;
        replace_app_resource(copy, p.type, p.id, p.name);
        DisposeHandle(copy);
    }
    write_compiler_output();
}

namespace {

// The patterns are the user's look: they go to the preferences file when there is one (the
// application's file is read-only), else to the application's file.
void write_look(Handle h, int number) {
    const int16_t prefs = prefs_file().file;
    // 0 makes replace_app_resource choose the application's file. This function owns h and
    // disposes of it, so callers must not use it afterwards.
    replace_app_resource(h, four_cc("T3BP"), int16_t(number), "", prefs > 0 ? prefs : 0);
    DisposeHandle(h);
    if (prefs > 0) update_prefs_file();
    else write_compiler_output();
}

// Builds a resource of a 14-byte header followed by the pixels, one byte each with eight_bit and
// four otherwise: a 64 by 64 pattern takes 14 + 4096 = 4110 bytes or 14 + 16384 = 16398. The
// header holds two flag bytes, two colours at 2 and 6, and the rows and columns at 10 and 12.
void save_pattern(int number) {
    const backdrop_pattern& p = backdrop(number);
    if (!p.picture) return;
    const int16_t rows = quick_pic_rows(p.picture), columns = quick_pic_columns(p.picture);
    const Size pixels = Size(rows) * columns * (p.eight_bit ? 1 : 4);
    Handle h = NewHandle(14 + pixels);
    if (!h) return;
    uint8_t* b = reinterpret_cast<uint8_t*>(*h);
    // Host order: the resource layer turns the header (and 32-bit pixels) big-endian.
    b[0] = p.eight_bit ? 1 : 0;
    b[1] = number == 0 && !p.eight_bit ? 1 : 0;
    std::memcpy(b + 2, &p.first_colour, 4);
    std::memcpy(b + 6, &p.second_colour, 4);
    std::memcpy(b + 10, &rows, 2);
    std::memcpy(b + 12, &columns, 2);
    std::memcpy(b + 14, *p.picture + quick_pic_header_bytes, size_t(pixels));
    write_look(h, number);
}

// The original look is kept under the number plus 1000, so pattern 7 is restored from resource
// 1007. It is detached first, so that write_look can store the handle under the plain number and
// then dispose of it.
void reset_pattern(int number) {
    Handle h = get_resource_with_room(four_cc("T3BP"), int16_t(number + 1000));
    if (!h) return;
    DetachResource(h);
    write_look(h, number);
}

}  // namespace

void save_backdrop_pattern_0() { save_pattern(0); }
void save_backdrop_pattern_7() { save_pattern(7); }
void reset_backdrop_pattern_0() { reset_pattern(0); }
void reset_backdrop_pattern_7() { reset_pattern(7); }

// ppack_palette replaces resources in the current file, hence the switch to the application's
// file. The picture counters are set for each palette just before it is packed, so its pictures
// get numbers from its own range.
bool repack_changed_palettes() {
    const int16_t previous = CurResFile();
    UseResFile(startup().app_resource_file);
    bool all = true;
    for (palette_record* p : palette_list()) {
        if (!p || !p->changed) continue;
        set_picture_counters(p->id);
        if (!ppack_palette(p)) all = false;
        p->changed = 0;
    }
    UseResFile(previous);
    return all;
}

void dispose_compiled_drawer(drawer_record*& d) {
    if (!d) return;
    for (drawer_item* i : d->items) {
        // A picture that has a home file belongs to the Resource Manager and is left to it; -1
        // marks plain memory, which the item owns.
        if (i->picture && HomeResFile(i->picture) == -1) DisposeHandle(i->picture);
        delete i;
    }
    if (d->number >= 0 && d->number < registry_drawers && registries().drawers[d->number] == d)
        registries().drawers[d->number] = nullptr;
    if (palette_compiler().drawer == d) palette_compiler().drawer = nullptr;
    delete d;
    d = nullptr;
}

void dispose_palette_state(palette_state* s) {
    if (!s) return;
    free_objects(s->objects, s->drawer);
    dispose_compiled_drawer(s->drawer);
    free_groups(s->groups);
    if (palette_compiler().state == s) palette_compiler().state = nullptr;
    delete s;
}

void dispose_compiled_palettes() {
    std::vector<palette_record*>& list = palette_list();
    while (!list.empty()) {
        palette_record* p = list.front();
        // The palette leaves the list before it is taken apart, so nothing that walks the list
        // meanwhile can meet a half-freed record.
        list.erase(list.begin());
        if (!p) continue;
        // An open drawer gives back what it shows (its icons are the icon cache's) first.
        if (p->open_drawer && p->window) close_drawer(p, true);
        for (palette_state* s : p->states) dispose_palette_state(s);
        p->states.clear();
        p->current = nullptr;
        free_objects(p->objects, p->drawer);
        dispose_compiled_drawer(p->drawer);
        free_groups(p->groups);
        if (p->id > 0 && p->id < registry_palettes) {
            if (registries().palettes[p->id] == p) registries().palettes[p->id] = nullptr;
            if (palette_table_entry(p->id) == p) set_palette_entry(p->id, nullptr);
        }
        // The window goes before the record, because dispose_palette_window still needs it.
        dispose_palette_window(p);
        delete p;
    }
    reset_palette_compiler_build();
}

// The records are freed first, then the packed resources are removed. A resource that cannot be
// fetched ends the whole removal, including the kinds not reached yet. The file is not written
// here.
void delete_all_palettes() {
    dispose_compiled_palettes();
    const int16_t previous = CurResFile();
    UseResFile(startup().app_resource_file);
    struct kind {
        ResType type;
        const char* message;
    } kinds[] = {{four_cc("T3PA"), "could not delete t3pa resource"},
                 {four_cc("T3P8"), "could not delete t3p8 resource"},
                 {four_cc("T3PC"), "could not delete t3pc resource"}};
    for (const kind& k : kinds) {
        bool stop = false;
        // Counted downwards because removing a resource renumbers those after it; going up would
        // skip some. Loading is switched off around the fetch since the data is not needed.
        for (int16_t i = Count1Resources(k.type); i >= 1; --i) {
            SetResLoad(false);
            Handle h = Get1IndResource(k.type, i);
            SetResLoad(true);
            if (!h) {
                compiler_message(k.message);
                stop = true;
                break;
            }
            RemoveResource(h);
            // RemoveResource only takes the resource out of the file's map; the handle is then
            // ordinary memory and has to be freed here.
            DisposeHandle(h);
        }
        if (stop) break;
    }
    UseResFile(previous);
}

bool open_compiler_output() {
    if (SetResFileWritable(startup().app_resource_file, true) == noErr) return true;
    text_alert("The application's resource file cannot be written: nothing was changed.");
    return false;
}

bool& compiler_defers_output() { return defers_output; }

void write_compiler_output() {
    if (defers_output) return;
    UpdateResFile(startup().app_resource_file);
    flush_volume(startup().default_volume);
}
