// The palette compiler: layer notes to records, description and icons documents, repacking
// and deleting the palettes.
#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "palette/compiler/palette_packing.h"
#include "platform/core/bytes.h"

namespace {

using namespace compiler_test;

// These tests skip the document header. current_palette() opens a palette directly, then a note
// goes either to parse_palette_description on its own or, with its whole tree, through
// compile_layer_notes. Results are read from the palette's lists and from the shared registries.
class palette_compiler_notes : public compiler_fixture {};

// Null for an empty list as well as for two or more objects, so the ASSERT_NE that follows a call
// also proves that the note built exactly one object.
palette_object* only_object(palette_record* p) { return p->objects.size() == 1 ? p->objects[0] : nullptr; }

TEST_F(palette_compiler_notes, slider_values_are_16_16_in_either_case) {
    // The four numbers after SI are minimum, maximum, step and instance. The first three are
    // stored times 65536: 1.5 becomes 98304 and 0.25 becomes 16384. The instance stays a plain
    // integer and picks the slot in registries().sliders.
    for (const char* note : {"O 1 SL NR SI 0 1.5 0.25 3", "o 1 sl nr si 0 1.5 0.25 3"}) {
        palette_record* p = current_palette();
        // This second document has an empty note and only serves as the owner of the layer; the
        // palette being filled is the one current_palette() opened.
        picture* d = document("Notes.pMain", "");
        parse_palette_description(layer(&d->node, note, Rect{10, 10, 30, 110}, "Size"));
        palette_object* o = only_object(p);
        ASSERT_NE(o, nullptr) << note;
        EXPECT_EQ(o->kind, 8);
        EXPECT_EQ(o->minimum, 0);
        EXPECT_EQ(o->maximum, 98304);
        EXPECT_EQ(o->step, 16384);
        EXPECT_EQ(o->instance, 3);
        EXPECT_EQ(registries().sliders[3], o);
        EXPECT_EQ(o->flags & object_clickable, 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(o->label + 1), o->label[0]), "Size");
        EXPECT_TRUE(messages().empty()) << messages().front();
        // Drops the palette and its slider, so the lower-case note has to build and register its
        // own object rather than pass on the one left by the upper-case note.
        delete_all_palettes();
    }
}

// Each row is a note with one mistake, the kind of layer that carries it and the one message
// expected. Some notes are wrong only for their carrier: "F" and "O 1 R" are refused here because
// they stand on a group.
TEST_F(palette_compiler_notes, refused_notes_build_nothing_and_say_why) {
    struct row {
        const char* note;
        bool on_group;
        const char* message;
    } rows[] = {
        {"O 1 TX NR TI 74", false, "text instance number out of range"},
        {"O 1 TX R NR", false, "multiple r/nr commands present"},
        {"O 1 TX NR ZAP", false, "command not recognized"},
        {"O 1 TX NR KEEP", false, "command not recognized"},
        {"F", true, "group can't be flat color"},
        {"O 1 R", true, "group can't be an object"},
        {"O 1 MENUBAR R MBHEADINGS 6 1 2 3 4 5 6", false, "too many/few menu bar headings"},
        {"O 1 MENUBAR R MBHEADINGS 0", false, "too many/few menu bar headings"},
        {"O 1 R MBOFFSET 4", false, "mboffset keyword found outside menubar definition"},
        {"RS 5 NR", false, "shadow dependence added before object"},
        {"O 1 TX TI 3", false, "either r or nr must be present"},
        {"TX NR", false, "missing object number"},
        {"O 1 O 2 TX NR", false, "object number multiply defined"},
        {"O 1 SL NR SI 0 40000 1 3", false, "slider value out of range"},
        {"O 1 SL NR SI 0 1", false, "slider info: step value expected"},
        {"O 1 UR NR", false, "unknown rectangular object"},
        {"DR 14 STATE 0 FRONT 5 MAXROWS 2 PITCH 36", false, "drawer number out of range"},
        {"DR 2 STATE 0 FRONT 5 MAXROWS 2 PITCH 36 WIDE", false, "illegal identifier in drawer definition"},
        {"DR 2 FRONT 5", false,
         "syntax: DR # STATE # FRONT # MAXROWS # PITCH # [TITLED #] [TEAROFF] [LIBRARY #] [LIBRARYL #] "
         "[LIBRARYW #] [POPUPW #]"},
        {"RB 3", false, "Syntax: RB RCP #"},
        {"RB RCP 45", false, "radio button group instance number out of range"},
        {"IG SX", false, "SE or SH expected after IG"},
        {"7", false, "identifier expected"},
    };
    for (const row& r : rows) {
        // The log gathers messages until it is cleared. Without this, the comparison with a single
        // message below would fail from the second row on.
        alert_log_clear();
        palette_record* p = current_palette();
        picture* d = document("Notes.pMain", "");
        cruiser* l = r.on_group ? group(&d->node, r.note) : layer(&d->node, r.note, Rect{0, 0, 10, 10});
        parse_palette_description(l);
        // Comparing the whole list, not searching it, shows that a refused note gives one message
        // and no follow-on errors.
        EXPECT_EQ(messages(), std::vector<std::string>{r.message}) << r.note;
        // Objects, groups and the drawer are all checked because the rows break off at different
        // points, some after a valid object number or drawer number has already been read.
        EXPECT_TRUE(p->objects.empty()) << r.note;
        EXPECT_TRUE(p->groups.empty()) << r.note;
        EXPECT_EQ(p->drawer, nullptr) << r.note;
        delete_all_palettes();
    }
    // The counter is zeroed in SetUp and not between rows, so it must equal the number of rows:
    // one error for each refused note.
    EXPECT_EQ(palette_compiler().note_errors, int(std::size(rows)));
}

// LOOK and QUIET are skipped without a message, whereas ZAP and KEEP in the table above are
// refused. TI 5 stands after them to show that reading goes on: the text still lands in slot 5.
TEST_F(palette_compiler_notes, unknown_words_of_l_and_q_are_passed_over) {
    palette_record* p = current_palette();
    picture* d = document("Notes.pMain", "");
    parse_palette_description(layer(&d->node, "O 4 TX NR LOOK QUIET TI 5", Rect{0, 0, 10, 40}));
    ASSERT_NE(only_object(p), nullptr);
    EXPECT_EQ(only_object(p)->kind, 11);
    EXPECT_EQ(registries().texts[5], only_object(p));
    EXPECT_TRUE(messages().empty());
}

// MI sets the instance of a masked object, and this note builds a text. The keyword is accepted
// without a message but has no effect: the instance stays -1, and slot 3 stays empty in both
// registries.
TEST_F(palette_compiler_notes, an_instance_binds_only_the_kind_of_its_keyword) {
    palette_record* p = current_palette();
    picture* d = document("Notes.pMain", "");
    parse_palette_description(layer(&d->node, "O 4 TX NR MI 3", Rect{0, 0, 10, 40}));
    ASSERT_NE(only_object(p), nullptr);
    EXPECT_EQ(only_object(p)->instance, -1);
    EXPECT_EQ(registries().masked[3], nullptr);
    EXPECT_EQ(registries().texts[3], nullptr);
}

TEST_F(palette_compiler_notes, a_push_button_must_fit_its_pieces) {
    palette_test::load_face_pieces();  // 20 high, end pieces 4 wide
    // Matches the height of the loaded pieces, so the 20-high layers below agree with it and only
    // their widths differ.
    palette_compiler().standard_button_height = 20;
    palette_record* p = current_palette();
    picture* d = document("Notes.pMain", "");
    // The layer is 20 high as required but 7 wide, one less than the two 4-wide end pieces need.
    // The refusal comes with the height message all the same.
    parse_palette_description(layer(&d->node, "O 1 SPB R PBI 2", Rect{0, 0, 20, 7}));
    EXPECT_EQ(messages(), std::vector<std::string>{"standard button height mismatch"});
    EXPECT_TRUE(p->objects.empty());
    alert_log_clear();
    // 8 wide is the smallest width that holds both end pieces, 4 + 4, so this note is accepted.
    parse_palette_description(layer(&d->node, "O 1 SPB R PBI 2", Rect{10, 10, 30, 18}));
    palette_object* o = only_object(p);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(registries().push_buttons[2], o);
    // The built picture is larger than the layer by 4 on every side: 20 + 8 rows and 8 + 8
    // columns.
    EXPECT_EQ(quick_pic_rows(o->pictures[1]), 28);
    EXPECT_EQ(quick_pic_columns(o->pictures[1]), 16);
    // Grown by 4 and moved 2 right and down; the extent takes it in.
    EXPECT_EQ(o->rect3, (Rect{8, 8, 36, 24}));
    EXPECT_EQ(o->extent, (Rect{8, 8, 36, 24}));
}

// PSP -1 is a legal value meaning no popup is bound: the object is still built, but it is counted
// as unbound and is not clickable despite its R. An instance past the range, such as 23, is an
// error instead.
TEST_F(palette_compiler_notes, an_unbound_popup_is_counted_and_its_note_ends) {
    palette_record* p = current_palette();
    picture* d = document("Notes.pMain", "");
    parse_palette_description(layer(&d->node, "O 2 PN R PSP -1 HILITE 4", Rect{0, 0, 16, 60}));
    palette_object* o = only_object(p);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, 9);
    EXPECT_EQ(palette_build_counts_now().unbound_popups, 1);
    EXPECT_EQ(o->flags & object_clickable, 0u);
    // HILITE 4 comes after PSP -1 in the note and is never applied, so the field keeps -1.
    // Keywords that must take effect have to stand before an unbound PSP.
    EXPECT_EQ(o->hilite_set, -1);
    parse_palette_description(layer(&d->node, "O 3 PN R PSP 23", Rect{0, 0, 16, 60}));
    // The log was not cleared after the first note, so this single message also shows that the
    // unbound popup raised none.
    EXPECT_EQ(messages(), std::vector<std::string>{"popup instance number out of range"});
}

// The shadow and square layers name only button 1, yet both buttons end up with room for them. The
// extents are worked out for the whole group, from its inset and shadow, rather than from each
// button's own layers.
TEST_F(palette_compiler_notes, radio_buttons_closed_by_their_group_cover_square_and_shadow) {
    palette_record* p = current_palette();
    picture* d = document("Brushes.pMain", "");
    cruiser* g = group(&d->node, "rb rcp 22");
    // In the order they are compiled: the button, its shadow, its square, the next button.
    layer(g, "O 1 UR R", Rect{10, 10, 34, 34});
    layer(g, "RS 1 NR", Rect{10, 10, 34, 34});
    layer(g, "SEL 1 NR", Rect{8, 8, 36, 36});
    layer(g, "O 2 UR R", Rect{10, 40, 34, 64});
    // Walks the whole tree, so the group's note opens the radio group, its children join it, and
    // leaving the group closes it.
    compile_layer_notes(&d->node);
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(p->groups.size(), 1u);
    radio_group* rg = p->groups[0];
    EXPECT_EQ(registries().groups[22], rg);
    EXPECT_EQ(rg->first_object, 1);
    EXPECT_EQ(rg->button_count, 2);
    // The square at 8, 8, 36, 36 lies 2 outside the button at 10, 10, 34, 34. Only the low byte of
    // the field is compared.
    EXPECT_EQ(rg->inset & 0xFF, 2);
    EXPECT_EQ(rg->chosen_index, 0);
    ASSERT_EQ(p->objects.size(), 2u);
    // New objects go to the front of the palette's list, so the button compiled first is the last
    // entry. The group's chosen_index and the buttons' choice count the other way, from 0 in
    // compiled order.
    palette_object* first = p->objects[1];
    palette_object* second = p->objects[0];
    EXPECT_EQ(rg->chosen_button, first);
    EXPECT_EQ(first->kind, 2);
    EXPECT_EQ(first->raised, 1);
    EXPECT_EQ(first->highlighted, 1);
    EXPECT_EQ(second->choice, 1);
    // Square: inset 2 out; shadow: moved 3, 3 and grown by 3.
    EXPECT_EQ(first->extent, (Rect{8, 8, 40, 40}));
    // From the button at 10, 40, 34, 64, the square gives 8, 38, 36, 66 and the shadow 10, 40, 40,
    // 70; the extent is the union of the two.
    EXPECT_EQ(second->extent, (Rect{8, 38, 40, 70}));
    // A group left open here would take in the buttons of the next note, so closing must clear it.
    EXPECT_EQ(palette_compiler().group, nullptr);
}

// Both layers carry object number 2. Inside a bg group that is not a duplicate: OFF supplies
// pictures[0] and ON pictures[1] of a single object, and the instance comes from BI on the group's
// note rather than from the layers.
TEST_F(palette_compiler_notes, a_button_group_builds_one_two_state_button_from_its_pictures) {
    palette_record* p = current_palette();
    picture* d = document("Brushes.pMain", "");
    cruiser* g = group(&d->node, "bg BI 11");
    layer(g, "O 2 UR R OFF", Rect{18, 176, 34, 192}, "", 0x00111111);
    layer(g, "O 2 UR R ON", Rect{18, 176, 34, 192}, "", 0x00222222);
    compile_layer_notes(&d->node);
    EXPECT_TRUE(messages().empty()) << messages().front();
    palette_object* o = only_object(p);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, 6);
    EXPECT_EQ(o->instance, 11);
    EXPECT_EQ(registries().two_state[11], o);
    ASSERT_NE(o->pictures[0], nullptr);
    ASSERT_NE(o->pictures[1], nullptr);
    // The mask drops the top byte of the pixel, leaving just the layer's colour to compare.
    EXPECT_EQ(quick_pic_pixels(o->pictures[0])[0] & 0xFFFFFF, 0x111111u);
    EXPECT_EQ(quick_pic_pixels(o->pictures[1])[0] & 0xFFFFFF, 0x222222u);
    EXPECT_FALSE(palette_compiler().button_group);
}

// The drawer's parts are found by nesting: the DO layer gives its frame, the rb group inside it
// becomes its button group and the bg group its toggle. None of them names the drawer.
TEST_F(palette_compiler_notes, a_drawer_takes_its_frame_group_and_toggle) {
    palette_record* p = current_palette(2, "Brushes");
    picture* d = document("Brushes.pMain", "");
    cruiser* g = group(&d->node, "dr 2 STATE 0 FRONT 5 MAXROWS 2 PITCH 36 TEAROFF LIBRARY 4");
    layer(g, "O 1 DO NR", Rect{2, 2, 54, 198});
    cruiser* buttons = group(g, "rb RCP 4");
    layer(buttons, "O 3 UR R", Rect{10, 8, 42, 40});
    cruiser* toggle = group(g, "bg BI 12");
    layer(toggle, "O 2 UR R OFF", Rect{18, 176, 34, 192});
    compile_layer_notes(&d->node);
    EXPECT_TRUE(messages().empty()) << messages().front();
    drawer_record* dr = p->drawer;
    ASSERT_NE(dr, nullptr);
    EXPECT_EQ(registries().drawers[2], dr);
    // MAXROWS times PITCH plus a fixed 40: 2 * 36 + 40 = 112.
    EXPECT_EQ(dr->drawer_height, 2 * 36 + 40);
    EXPECT_EQ(dr->options, drawer_tear_off | drawer_has_library);
    EXPECT_EQ(dr->library_id, 4);
    // The note has no TITLED, and -1 stands for no title.
    EXPECT_EQ(dr->title_id, -1);
    // The frame lies 2 inside the DO layer on each side: 2, 2, 54, 198 becomes 4, 4, 52, 196.
    EXPECT_EQ(dr->frames[0], (Rect{4, 4, 52, 196}));
    ASSERT_NE(dr->group, nullptr);
    EXPECT_EQ(dr->group->instance, 4);
    ASSERT_NE(dr->toggle_button, nullptr);
    EXPECT_EQ(dr->toggle_button->number, 2);
    EXPECT_EQ(palette_compiler().drawer, nullptr);
}

// IN and RO name object 1 before any layer has built it, so they wait in the compiler's pending
// list. Building the object takes them from there, and the list must be empty afterwards.
TEST_F(palette_compiler_notes, parts_given_before_their_object_are_attached_when_it_is_built) {
    palette_record* p = current_palette();
    picture* d = document("Colour.pMain", "");
    cruiser* l1 = layer(&d->node, "IN 1 NR", Rect{50, 50, 60, 60}, "", 0x00ABCDEF);
    cruiser* l2 = layer(&d->node, "RO 1 NR", Rect{0, 0, 5, 70});
    cruiser* l3 = layer(&d->node, "O 1 M R MI 1 FB DRAWSHADOW", Rect{10, 10, 30, 40});
    cruiser* l4 = layer(&d->node, "O 2 TX NR HICOLOR 1 2 3", Rect{70, 10, 80, 40});
    for (cruiser* l : {l1, l2, l3, l4}) parse_palette_description(l);
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(p->objects.size(), 2u);
    palette_object* m = p->objects[1];
    EXPECT_EQ(m->kind, 1);
    EXPECT_EQ(registries().masked[1], m);
    // The indicator and second-rectangle flags come from the waiting IN and RO parts, not from the
    // object's own note. The whole word is compared, so an extra flag fails the test too.
    EXPECT_EQ(m->flags, object_indicator | object_second_rect | object_clickable | 0x04000000u | object_under_layer);
    EXPECT_EQ(m->rect3, (Rect{50, 50, 60, 60}));
    EXPECT_EQ(m->rect2, (Rect{0, 0, 5, 70}));
    // The union of the object at 10, 10, 30, 40, the IN layer at 50, 50, 60, 60 and the RO layer
    // at 0, 0, 5, 70.
    EXPECT_EQ(m->extent, (Rect{0, 0, 60, 70}));
    ASSERT_NE(m->pictures[1], nullptr);
    EXPECT_EQ(quick_pic_pixels(m->pictures[1])[0] & 0xFFFFFF, 0xABCDEFu);
    // HICOLOR takes three numbers and packs them one byte each, the first one highest.
    EXPECT_EQ(p->objects[0]->colour, 0x010203u);
    EXPECT_TRUE(palette_compiler().pending.empty());
}

}  // namespace

namespace {

using namespace compiler_test;

// These tests compile whole documents, where the file name and the background note must agree
// before a layer is read. Header mistakes have their own counter, apart from the one for layer
// notes.
class palette_compiler_documents : public compiler_fixture {
protected:
    std::string title_of(palette_record* p) { return std::string(reinterpret_cast<const char*>(p->title + 1), p->title[0]); }
};

// The part of the file name before the dot names the palette. The ending pMain describes the
// palette itself; another ending, here Size, names a state to add to a palette that is already
// known.
TEST_F(palette_compiler_documents, a_main_file_makes_its_palette_and_a_state_file_adds_a_state) {
    picture* main = document("Brushes.pMain", "PALETTE 3 CLOSED_SIZE 20", 120, 90);
    layer(&main->node, "O 1 TX NR", Rect{2, 2, 12, 60}, "Brushes");
    compile_palette_document(main);
    EXPECT_TRUE(messages().empty()) << messages().front();
    palette_record* p = find_palette_by_name("Brushes");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, 3);
    EXPECT_EQ(title_of(p), "Brushes");
    // CLOSED_SIZE gives the first height, while the width and second height are the document's own
    // 120 by 90.
    EXPECT_EQ(p->first_height, 20);
    EXPECT_EQ(p->width, 120);
    EXPECT_EQ(p->second_height, 90);
    EXPECT_EQ(palette_table_entry(3), p);
    EXPECT_EQ(p->changed, 1);
    EXPECT_EQ(find_palette_by_name("brushes"), nullptr);  // exact names

    picture* size = document("Brushes.Size", "PALETTE 3 STATE 2", 120, 140);
    layer(&size->node, "O 1 TX NR", Rect{2, 2, 12, 60}, "Size");
    compile_palette_document(size);
    EXPECT_TRUE(messages().empty()) << messages().front();
    palette_state* s = find_state_by_name(p, "Size");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->number, 2);
    // A state takes its height from its own document, 140 here against the palette's 90.
    EXPECT_EQ(s->height, 140);
    EXPECT_EQ(s->objects.size(), 1u);
    EXPECT_EQ(p->objects.size(), 1u);  // the palette's own objects stay
    EXPECT_EQ(p->current_state, 2);
    EXPECT_EQ(p->current, s);
}

TEST_F(palette_compiler_documents, refused_headers_compile_nothing) {
    struct row {
        const char* file;
        const char* note;
        const char* message;
    } rows[] = {
        {"Brushes.pMain", "PALETTE 3 CLOSED_SIZE 20 X", "Main type palette file expected in note text"},
        {"Brushes", "PALETTE 3", "filename does not match palette naming rules"},
        {"Brushes.", "PALETTE 3", "filename does not match palette naming rules"},
        {"Brushes.pMain", "PALLET 3", "palette expected in file background note text"},
        {"Brushes.pMain", "PALETTE", "palette number expected in file background note text"},
        {"Brushes.pMain", "PALETTE 3 CLOSED_SIZE", "closed_size number expected in file background note text"},
        {"Brushes.Size", "PALETTE 3 STAT 2", "state expected in file background note text"},
        {"Brushes.Size", "PALETTE 3 STATE", "state number expected in file background note text"},
        {"Brushes.Size", "PALETTE 3 STATE 2 CLOSED_SIZE", "size of closed palette expected in file background note text"},
        {"Brushes.pMain", "PALETTE 9", "palette number out of range"},
        {"Brushes.pMain", "PALETTE 0", "palette number out of range"},
        {"Brushes.Size", "PALETTE 3 STATE 100", "state number out of range"},
    };
    for (const row& r : rows) {
        alert_log_clear();
        picture* d = document(r.file, r.note);
        // A valid layer, so an empty palette list below is due to the header alone and shows that
        // the layers were not compiled.
        layer(&d->node, "O 1 TX NR", Rect{2, 2, 12, 60});
        compile_palette_document(d);
        EXPECT_EQ(messages(), std::vector<std::string>{r.message}) << r.file << " " << r.note;
        // Even the rows whose mistake comes after a good palette number leave nothing behind: the
        // header is checked in full before a palette is made.
        EXPECT_TRUE(palette_list().empty()) << r.note;
    }
    EXPECT_EQ(palette_compiler().header_errors, int(std::size(rows)));
    EXPECT_EQ(palette_compiler().note_errors, 0);
}

// Name and number must identify the same palette. The second document repeats the name with number
// 4, so it is refused whole: its object 2 is not added and palette 3 keeps object 1.
TEST_F(palette_compiler_documents, a_known_name_with_another_number_is_refused) {
    picture* a = document("Brushes.pMain", "PALETTE 3");
    layer(&a->node, "O 1 TX NR", Rect{2, 2, 12, 60});
    compile_palette_document(a);
    picture* b = document("Brushes.pMain", "PALETTE 4");
    layer(&b->node, "O 2 TX NR", Rect{2, 2, 12, 60});
    compile_palette_document(b);
    EXPECT_EQ(messages(), std::vector<std::string>{"palette names and numbers don't match"});
    ASSERT_EQ(palette_list().size(), 1u);
    EXPECT_EQ(palette_list()[0]->objects.size(), 1u);
    EXPECT_EQ(palette_list()[0]->objects[0]->number, 1);
}

TEST_F(palette_compiler_documents, an_icons_file_writes_one_icon_per_layer) {
    picture* d = document("Icons.icons", "ICONS");
    cruiser* g = group(&d->node, "IL 2");
    layer(g, "I 301", Rect{0, 0, 8, 8}, "Second", 0x00020202);
    layer(g, "I 300", Rect{0, 0, 8, 8}, "First", 0x00010101);
    compile_icons_picture(d);
    EXPECT_TRUE(messages().empty()) << messages().front();
    for (int16_t id : {300, 301}) {
        // Looks only in the current resource file, which the fixture has set to its own empty
        // file, so a handle found here was written by this compile.
        Handle h = Get1Resource(four_cc("QVBI"), id);
        ASSERT_NE(h, nullptr) << id;
        Str255 name;
        GetResInfo(h, nullptr, nullptr, name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), id == 300 ? "First" : "Second");
        EXPECT_EQ(quick_pic_pixels(h)[0] & 0xFFFFFF, id == 300 ? 0x010101u : 0x020202u);
        EXPECT_EQ(quick_pic_rows(h), 8);
        ReleaseResource(h);
    }
    picture* bad = document("Icons.icons", "ICONS");
    layer(&bad->node, "I 302", Rect{0, 0, 8, 8});
    compile_icons_picture(bad);
    EXPECT_EQ(messages(), std::vector<std::string>{"unrecognized non-group at top level of icons file"});
    // The refused layer leaves no resource either.
    EXPECT_EQ(Get1Resource(four_cc("QVBI"), 302), nullptr);
}

// Both passes use the same name and number, so the second replaces the contents of the first: two
// objects, not four, and one resource of each type after packing.
TEST_F(palette_compiler_documents, a_palette_compiled_twice_is_packed_once) {
    for (int pass = 0; pass < 2; ++pass) {
        picture* d = document("Brushes.pMain", "PALETTE 3");
        cruiser* g = group(&d->node, "rb RCP 22");
        layer(g, "O 1 UR R", Rect{4, 4, 20, 20});
        layer(&d->node, "O 2 S NR", Rect{30, 4, 40, 14});
        compile_palette_document(d);
    }
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(palette_list().size(), 1u);
    EXPECT_EQ(palette_list()[0]->objects.size(), 2u);
    EXPECT_TRUE(repack_changed_palettes());
    // Compiling marks a palette as changed, and a successful repack clears the mark.
    EXPECT_EQ(palette_list()[0]->changed, 0);
    EXPECT_EQ(Count1Resources(four_cc("T3PA")), 1);
    EXPECT_EQ(Count1Resources(four_cc("T3PC")), 1);
    EXPECT_EQ(Count1Resources(four_cc("T3P8")), 1);
    EXPECT_NE(Get1Resource(four_cc("T3PC"), 300), nullptr);
    EXPECT_NE(Get1Resource(four_cc("T3P8"), 1300), nullptr);
    // Packed palettes come back as the compiler made them.
    Handle packed = Get1Resource(four_cc("T3PA"), 3);
    ASSERT_NE(packed, nullptr);
    // Rebuilds the palette from the resource bytes alone, so its objects and its group instance
    // can be compared with what was compiled.
    palette_record* built = build_palette(reinterpret_cast<const uint8_t*>(*packed), size_t(GetHandleSize(packed)), false);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->objects.size(), 2u);
    EXPECT_EQ(built->groups.size(), 1u);
    EXPECT_EQ(built->groups[0]->instance, 22);
    // The test owns this copy. It leaves the registries first, while its records still exist, so
    // that no slot is left pointing at freed memory; then the records go, and the palette last.
    unregister_palette(built);
    dispose_palette_records(built);
    delete built;

    // Deleting reaches further than memory: the packed resources of all three types go from the
    // file as well, as the counts below show.
    delete_all_palettes();
    EXPECT_TRUE(palette_list().empty());
    EXPECT_EQ(registries().groups[22], nullptr);
    for (ResType type : {four_cc("T3PA"), four_cc("T3PC"), four_cc("T3P8")}) EXPECT_EQ(Count1Resources(type), 0);
}

// Unlike compile_layer_notes, this command does not go into groups, so object 5 is not built. It
// also reads no header: the document's name and empty note would be refused by
// compile_palette_document.
TEST_F(palette_compiler_documents, compile_notes_parses_the_top_level_of_the_current_picture) {
    palette_record* p = current_palette();
    picture* d = document("Anything", "");
    cruiser* g = group(&d->node, "");
    layer(g, "O 5 TX NR", Rect{0, 0, 10, 10});
    layer(&d->node, "O 1 TX NR", Rect{0, 0, 10, 10});
    layer(&d->node, "O 2 TX NR", Rect{0, 0, 10, 10});
    current_picture = d;
    compile_current_picture_notes();
    // Reset before the checks, since a failed ASSERT returns at once and would leave the global
    // pointing at a document that TearDown frees.
    current_picture = nullptr;
    EXPECT_TRUE(messages().empty()) << messages().front();
    ASSERT_EQ(p->objects.size(), 2u);
    EXPECT_EQ(p->objects[0]->number, 2);  // each goes to the front of the list
    EXPECT_EQ(p->objects[1]->number, 1);
}

}  // namespace
