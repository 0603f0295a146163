// Packed palettes: the stored bytes of every record and object kind, the pictures written
// beside them, and start-up's refusal of damaged palettes.
#include <gtest/gtest.h>

#include "palette/compiler/palette_packing.h"
#include "palette/model/palette_builder.h"
#include "palette/model/palette_bytes.h"
#include "palette/model/palette_location_record.h"
#include "palette/model/palette_locations.h"
#include "palette_fixture.h"
#include "platform/core/bytes.h"
#include "platform/resources/resources.h"
#include "support/temp_dir.h"

namespace {

using namespace palette_test;

// Packs palettes built in memory, checks the stored bytes at known offsets, and builds palettes
// back from those bytes. The round trip starts from a palette holding every object kind, and the
// damage test alters single fields of the same bytes to see each one refused. Offsets add up from
// fixed record sizes: 138 bytes for the palette, 22 for a group, 76 for a drawer, 94 for a drawer
// item, 112 for a state, and a size of its own for each object kind. Built objects, groups and
// drawers enter registries shared by the whole program, so tests look there too, and must know
// what was registered before.
class palette_packing : public palette_fixture {};

// One object of every kind with its own fields set to telling values, a group over its radio
// buttons, a drawer with two items and a state with one more group.
palette_record* every_kind_palette() {
    auto* p = new palette_record;
    p->id = 4;
    name(p->title, "Every Kind");
    p->width = 300;
    p->first_height = 20;
    p->second_height = 250;
    p->current_state = 1;
    // The helper takes the number of the group's first object, how many objects it covers, and the
    // number it is registered under. This one covers object 2 alone and is later found as group 7.
    p->groups.push_back(group(2, 1, 7));
    p->groups.push_back(group(24, 1, -1));
    p->groups.back()->inset = group_text_buttons;
    p->drawer = new drawer_record;
    p->drawer->number = 2;
    p->drawer->number_on_front = 1;
    p->drawer->maximum_rows = p->drawer->rows = 2;
    p->drawer->pitch = 36;
    p->drawer->library_id = 4;
    p->drawer->frames[0] = Rect{1, 2, 3, 4};
    for (int16_t k = 0; k < 2; ++k) {
        auto* i = new drawer_item;
        i->words_a[1] = int16_t(k + 1);
        i->words_b[1] = k;
        i->bytes_a[2] = uint8_t(k == 0);
        name(i->text, k ? "second" : "first");
        p->drawer->items.push_back(i);
    }
    // Object number and kind are the same here and the list starts at 0, so kind k sits at
    // objects[k - 1]: objects[17] is kind 18 and objects[25] is kind 26. The tests below rely on
    // this order.
    for (uint16_t kind = 1; kind <= 26; ++kind) {
        const int16_t top = int16_t(kind * 8);
        palette_object* o = object(kind, int16_t(kind), Rect{top, 10, int16_t(top + 20), 60});
        // The kind is stored in the byte above the low flags, so kind 26 adds 0x1A00.
        o->flags = object_clickable | (kind << 8);
        // Runs through all three values: kind 1 gives 0, kind 2 gives 1 and kind 3 gives -1, so a
        // negative value is packed as well.
        o->hilite_set = int16_t(kind % 3 - 1);
        o->extent = Rect{int16_t(top - 2), 8, int16_t(top + 24), 64};
        o->rect2 = Rect{1, int16_t(kind), 3, 4};
        o->rect3 = Rect{5, 6, int16_t(kind), 8};
        name(o->label, "label");
        o->choice = 0;
        o->colour = 0x123456;
        o->second_colour = 0x654321;
        o->split = 17;
        o->state_count = 5;
        o->hilite_vertical = 3;
        o->hilite_horizontal = 9;
        o->minimum = 0;
        // The maximum is 100 steps of 0x10000 and the value lies half way, at 50 steps.
        o->maximum = 0x640000;
        o->step = 0x10000;
        o->value = 0x320000;
        o->heading_count = 2;
        o->headings[0] = 17;
        o->headings[1] = 23;
        o->bar_offset = 4;
        o->bar_pitch = 40;
        o->popup[8] = 0x7F;
        o->frame_width = 2;
        o->alternate_font = 1;
        // These kinds share instance 3 without clashing because the registry is asked by kind and
        // instance together, as in registered_object(8, 3).
        if (kind == 1 || kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 11 || kind == 12 ||
            kind == 20 || kind == 21 || kind == 22 || kind == 23 || kind == 17)
            o->instance = 3;
        p->objects.push_back(o);
    }
    palette_state* s = state(p, 1, 200, 120);
    s->closed_height = 30;
    name(s->name, "First");
    // Object numbers start again inside a state, so this group covers the state's own objects 1
    // and 2, not the palette's.
    s->groups.push_back(group(1, 2, 9));
    s->objects.push_back(object(2, 1, Rect{0, 0, 10, 10}));
    s->objects.push_back(object(2, 2, Rect{0, 10, 10, 20}));
    for (palette_object* o : s->objects) o->state_number = 1;
    return p;
}

std::vector<uint8_t> bytes_of(palette_record* p) { return pack_palette_bytes(p); }

TEST_F(palette_packing, an_empty_palette_is_its_record_alone) {
    palette_record p;
    p.id = 1;
    EXPECT_EQ(bytes_of(&p).size(), 138u);
}

TEST_F(palette_packing, pack_then_build_gives_every_record_and_kind_back) {
    // The palette contains a push button, kind 12, which cannot be built until the standard pieces
    // are loaded.
    load_face_pieces();
    palette_record* p = keep(every_kind_palette());
    const std::vector<uint8_t> packed = bytes_of(p);
    // 138, two groups, the drawer with two items, the 26 objects; the state with its group
    // and two radio buttons.
    ASSERT_EQ(packed.size(), size_t(138 + 2 * 22 + 76 + 2 * 94 + 3512 + 112 + 22 + 2 * 140));
    palette_record* q = keep(build_palette(packed.data(), packed.size(), false));
    ASSERT_NE(q, nullptr) << (texts().empty() ? "" : texts().back());
    // Packing the rebuilt palette must give the same bytes. A field lost in both packings would
    // still compare equal, which is why single fields are checked against their set values below.
    EXPECT_EQ(bytes_of(q), packed);
    ASSERT_EQ(q->objects.size(), 26u);
    ASSERT_EQ(q->states.size(), 1u);
    EXPECT_EQ(q->objects[17]->colour, 0x123456u);
    EXPECT_EQ(q->objects[21]->state_count, 5);
    EXPECT_EQ(q->objects[25]->headings[1], 23);
    // The first byte of the text is its length: 6 for "second".
    EXPECT_EQ(q->drawer->items[1]->text[0], 6);
    EXPECT_EQ(q->states[0]->closed_height, 30);
    // Bound by number: the registries hold the rebuilt objects.
    EXPECT_EQ(registered_object(8, 3), q->objects[7]);
    EXPECT_EQ(registered_group(7), q->groups[0]);
    EXPECT_EQ(registered_drawer(2), q->drawer);
    EXPECT_EQ(q->objects[1]->group, q->groups[0]);
    EXPECT_EQ(q->drawer->group, nullptr);  // no group starts at object 3
}

TEST_F(palette_packing, pictures_are_stored_as_their_ids_or_not_at_all) {
    palette_record p;
    p.id = 1;
    p.groups.push_back(group(1, 2, -1));
    p.objects.push_back(object(2, 1, Rect{0, 0, 10, 10}));
    p.objects.push_back(object(7, 2, Rect{0, 0, 10, 10}));
    p.objects.back()->pictures[0] = new_quick_pic(10, 10);  // a rect program's own picture
    const std::vector<uint8_t> b = bytes_of(&p);
    // The objects start at 160 and 300. Within each, a four-byte picture field lies at 124 and the
    // two-byte picture id at 128, so the reads below fall at 284 and 288, then at 424 and 428.
    const size_t first = 138 + 22, second = first + 140;
    EXPECT_EQ(be::get32(&b[first + 124]), 0xFFFFFFFFu);
    EXPECT_EQ(int16_t(be::get16(&b[first + 128])), -1);
    EXPECT_EQ(be::get32(&b[second + 124]), 0u);
    EXPECT_EQ(int16_t(be::get16(&b[second + 128])), -1);
    // This palette lives on the stack and its parts were made by hand, so the picture, objects and
    // groups are freed here. Clearing the lists leaves no pointers to freed memory in the record.
    DisposeHandle(p.objects.back()->pictures[0]);
    p.objects.back()->pictures[0] = nullptr;
    for (palette_object* o : p.objects) delete o;
    for (radio_group* g : p.groups) delete g;
    p.objects.clear();
    p.groups.clear();
}

// Palette 3 numbers its new pictures from 300 ('T3PC') and 1300 ('T3P8') at every packing,
// replacing the earlier ones; push-button pictures never reach the file.
TEST_F(palette_packing, palette_three_numbers_its_pictures_the_same_every_time) {
    test_support::TempDir dir;
    const std::string path = dir.file("pack.rsr");
    ASSERT_EQ(CreateResFileAtPath(path), noErr);
    const int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // The packer writes to the current resource file, and the Count1 and Get1 calls below read
    // from it, so the new file must be current before the first pass.
    UseResFile(ref);
    load_face_pieces();
    palette_record p;
    p.id = 3;
    name(p.title, "Colour");
    p.groups.push_back(group(1, 2, -1));
    for (int16_t n = 1; n <= 2; ++n) {
        p.objects.push_back(object(2, n, Rect{0, 0, 4, 4}));
        p.objects.back()->pictures[0] = new_quick_pic(4, 4);
    }
    p.objects.push_back(object(3, 3, Rect{0, 0, 4, 4}));
    p.objects.back()->pictures[0] = new_quick_pic8(4, 4);
    p.objects.push_back(object(12, 4, Rect{0, 0, 20, 30}));
    p.objects.back()->pictures[0] = new_quick_pic(20, 30);
    for (int pass = 0; pass < 2; ++pass) {
        // The counters are set again for each pass so that the second one reuses 300, 301 and
        // 1300. Counts that stay at 2 and 1 show that the earlier pictures were replaced rather
        // than joined by new ones.
        set_picture_counters(3);
        ppack_palette(&p);
        EXPECT_EQ(Count1Resources(four_cc("T3PC")), 2) << pass;
        EXPECT_EQ(Count1Resources(four_cc("T3P8")), 1) << pass;
        EXPECT_NE(Get1Resource(four_cc("T3PC"), 300), nullptr);
        EXPECT_NE(Get1Resource(four_cc("T3PC"), 301), nullptr);
        EXPECT_NE(Get1Resource(four_cc("T3P8"), 1300), nullptr);
        Handle packed = Get1Resource(four_cc("T3PA"), 3);
        ASSERT_NE(packed, nullptr);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*packed);
        // The objects start at 160, 300, 440 and 570, the third being only 130 bytes long, so
        // their picture ids are at 288, 428, 568 and 698.
        EXPECT_EQ(int16_t(be::get16(b + 138 + 22 + 128)), 300);
        EXPECT_EQ(int16_t(be::get16(b + 138 + 22 + 140 + 128)), 301);
        EXPECT_EQ(int16_t(be::get16(b + 138 + 22 + 280 + 128)), 1300);
        EXPECT_EQ(int16_t(be::get16(b + 138 + 22 + 280 + 130 + 128)), -1);  // the push button's face
        ReleaseResource(packed);
    }
    EXPECT_EQ(p.objects[0]->picture_ids[0], -1);  // the in-memory id stays unallocated
    CloseResFile(ref);
    // The pictures are still the objects' own handles after the file is closed, separate from the
    // stored resources, so they are disposed of here before their objects.
    for (palette_object* o : p.objects) {
        for (Handle& h : o->pictures)
            if (h) DisposeHandle(h);
        delete o;
    }
    for (radio_group* g : p.groups) delete g;
    p.objects.clear();
    p.groups.clear();
}

// Sizing and writing each report the unknown kind. Both must leave it out, or the buffer length,
// the object count at offset 30 and the records written would disagree.
TEST_F(palette_packing, an_unknown_kind_is_told_and_left_out) {
    palette_record p;
    p.id = 1;
    p.objects.push_back(object(27, 1, Rect{0, 0, 4, 4}));
    const std::vector<uint8_t> b = bytes_of(&p);
    EXPECT_EQ(b.size(), 138u);
    EXPECT_EQ(be::get16(&b[30]), 0);  // not counted either
    EXPECT_TRUE(shown("palette_object_size: unknown object type"));
    EXPECT_TRUE(shown("pack_palette_obj: unknown object type"));
    delete p.objects[0];
    p.objects.clear();
}

// A palette resource is trusted by nobody: each damage refuses the palette with a message,
// and nothing stays registered.
TEST_F(palette_packing, damaged_palettes_are_refused) {
    load_face_pieces();
    palette_record* good = keep(every_kind_palette());
    const std::vector<uint8_t> packed = bytes_of(good);
    // The registries must not hold the good palette's parts, or the checks for null after each
    // damaged build would find those instead.
    unregister_palette(good);
    const size_t first_object = 138 + 2 * 22 + 76 + 2 * 94;
    // An offset of SIZE_MAX shortens the bytes to cut, and an offset of 0 stands for the narrow
    // slider's state count, whose place is worked out below. Any other offset is used as it is,
    // with value written there as two big-endian bytes.
    struct damage {
        const char* what;
        size_t offset;  // SIZE_MAX: cut the bytes here instead
        uint16_t value;
        size_t cut;
    } cases[] = {
        {"records past the end", SIZE_MAX, 0, packed.size() - 7},
        {"a kind outside 1-26", first_object + 10, 27, 0},
        {"a kind of 0", first_object + 10, 0, 0},
        {"a negative object count", 30, 0xFFFF, 0},
        {"a negative group count", 50, 0x8000, 0},
        {"palette id 8", 8, 8, 0},
        {"palette id 0", 8, 0, 0},
        {"drawer number 14", 138 + 44, 14, 0},
        {"drawer number -2", 138 + 44, 0xFFFE, 0},
        {"no front buttons", 138 + 44 + 2, 0, 0},
        {"a negative item count", 138 + 44 + 50, 0xFFFF, 0},
        {"a narrow slider of one state", 0, 1, 0},
    };
    // Adding the stored sizes of kinds 1 to 21 gives the start of kind 22. Its state count, 128
    // bytes further on, is changed from 5 to 1.
    size_t narrow = first_object;
    for (uint16_t kind = 1; kind < 22; ++kind) narrow += kind_stored_size(kind);
    for (damage d : cases) {
        SCOPED_TRACE(d.what);
        // Each case starts from a fresh copy, so only one damage is present at a time.
        std::vector<uint8_t> b = packed;
        if (d.offset == SIZE_MAX) {
            b.resize(d.cut);
        } else {
            const size_t at = d.offset ? d.offset : narrow + 128;
            be::put16(&b[at], d.value);
        }
        alert_log_clear();
        EXPECT_EQ(build_palette(b.data(), b.size(), false), nullptr);
        EXPECT_FALSE(texts().empty());
        // Nothing may stay behind even when the damage comes late: the shortened bytes end inside
        // the state's last radio button, well after group 7, slider 3 and drawer 2.
        EXPECT_EQ(registered_group(7), nullptr);
        EXPECT_EQ(registered_object(8, 3), nullptr);
        EXPECT_EQ(registered_drawer(2), nullptr);
    }
}

TEST_F(palette_packing, build_messages_go_on_or_stop_as_they_should) {
    // A missing picture is told and tolerated; a second slider 3 takes the slot.
    palette_record p;
    p.id = 2;
    p.objects.push_back(object(17, 1, Rect{0, 0, 4, 4}));
    p.objects.back()->picture_ids[0] = 4321;
    p.objects.back()->pictures[0] = nullptr;
    for (int16_t n = 2; n <= 3; ++n) {
        p.objects.push_back(object(8, n, Rect{10, 0, 24, 100}, 3));
        p.objects.back()->maximum = 0x10000;
    }
    std::vector<uint8_t> b = bytes_of(&p);
    // The stored id of the missing picture (the packer keeps an id it is not given a handle for).
    be::put32(&b[138 + 124], 0);
    // There are no groups, so the first object starts right at 138 and its picture id is at 266.
    be::put16(&b[138 + 128], 4321);
    palette_record* q = keep(build_palette(b.data(), b.size(), false));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(shown("T3PC loaded failed, id = 4321"));
    EXPECT_TRUE(shown("slider ptr duplication"));
    // Both sliders ask for instance 3. The later one, objects[2], holds the slot, and the palette
    // is still built.
    EXPECT_EQ(registered_object(8, 3), q->objects[2]);
    EXPECT_EQ(q->objects[0]->pictures[0], nullptr);

    // Without the standard pieces a push button cannot be made.
    palette_record r;
    // This part depends on load_face_pieces() not having been called in this test; the first
    // palette builds without it because it has no push button.
    r.id = 5;
    r.objects.push_back(object(12, 1, Rect{0, 0, 20, 40}));
    std::vector<uint8_t> c = bytes_of(&r);
    alert_log_clear();
    EXPECT_EQ(build_palette(c.data(), c.size(), false), nullptr);
    EXPECT_TRUE(shown("standard button pieces haven't been loaded"));
    for (palette_record* rec : {&p, &r}) {
        for (palette_object* o : rec->objects) delete o;
        rec->objects.clear();
    }
}

}  // namespace

namespace {

// A state saved closed (closed with its zoom box) is built closed at the next start; one saved
// open stays open.
TEST_F(palette_packing, a_state_saved_closed_is_built_closed) {
    auto* p = keep(new palette_record);
    p->id = 5;
    // Both states are packed with the same sizes, so only the location record made below can tell
    // the closed one from the open one.
    for (int16_t n : {2, 3}) state(p, n, 200, 62)->closed_height = 20;
    const std::vector<uint8_t> packed = bytes_of(p);
    // A reference to the program's own handle: assigning through it swaps in the test's record,
    // which build_palette then consults.
    Handle& record = palette_locations_record();
    const Handle kept = record;
    record = NewHandleClear(palette_locations_header + 2 * palette_location_entry_size);
    location_record_put(record, 0, palette_locations_stored_version);
    location_record_put(record, 2, 2);
    for (int16_t n : {2, 3}) {
        palette_location e;
        e.id = 5;
        e.state = n;
        e.closed = n == 2 ? 1 : 0;
        // States 2 and 3 go to entries 0 and 1, filling the count of 2 written above; only state 2
        // is marked closed.
        write_location_entry(record, int16_t(n - 2), e);
    }
    palette_record* q = keep(build_palette(packed.data(), packed.size(), false));
    DisposeHandle(record);
    // The program's record is put back before the assertions, since a failed ASSERT leaves the
    // test at once and would otherwise leave a disposed handle in place.
    record = kept;
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->states.size(), 2u);
    EXPECT_EQ(q->states[0]->closed, 1);
    EXPECT_EQ(q->states[1]->closed, 0);
}

}  // namespace
