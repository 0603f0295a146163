/*
 * Converts palette records between packed big-endian bytes and the in-memory structs, and checks a
 * packed palette before anything is built from it. The *_fields templates name a record's fields
 * in stored order; the swap_* functions run them with a reader and the write_* functions with a
 * writer, so one edit changes both directions. The packed stream holds the palette record, its
 * groups, its drawer with items and its objects, then the states, each followed by its own lists
 * in that same order. The checking walk picks counts out by raw offset, so those offsets must be
 * kept in step with the field lists.
 */
#include "palette/model/palette_bytes.h"

namespace {

// Indexed by kind, header included. Kind 1 is the 124-byte header, three 6-byte pictures, an
// 8-byte rectangle and a 2-byte word: 124 + 18 + 8 + 2 = 152. An entry must equal what
// header_fields and kind_fields consume for that kind, or the checking walk and the real reads
// drift apart.
constexpr int16_t stored_sizes[palette_kind_count + 1] = {
    0,   152, 140, 130, 124, 124, 158, 136, 148, 172, 128, 132, 142, 124,
    124, 124, 124, 134, 134, 130, 126, 130, 140, 130, 134, 124, 148,
};

// Walks groups, a drawer with its items and objects; false with the reason.
bool check_lists(be::Reader& in, int16_t groups, int16_t has_drawer, int16_t objects, const char** error) {
    // The sign has to be tested before the casts to size_t below, where -1 would become a huge
    // length.
    if (groups < 0 || objects < 0) return (*error = "palette with a negative count"), false;
    if (!in.skip(size_t(groups) * stored_group_size)) return (*error = "damaged radio button group"), false;
    if (has_drawer) {
        if (!in.has(stored_drawer_size)) return (*error = "damaged drawer"), false;
        const uint8_t* d = in.here();
        // drawer_fields puts number at 0, number_on_front at 2 and the item count at 50.
        const int16_t number = int16_t(be::get16(d)), front = int16_t(be::get16(d + 2)), items = int16_t(be::get16(d + 50));
        if (number < -1 || number > 13) return (*error = "drawer number out of range"), false;
        if (front < 1) return (*error = "drawer without front buttons"), false;
        if (items < 0) return (*error = "damaged drawer"), false;
        if (!in.skip(stored_drawer_size) || !in.skip(size_t(items) * stored_item_size))
            return (*error = "damaged drawer item"), false;
    }
    for (int16_t i = 0; i < objects; ++i) {
        if (!in.has(stored_header_size)) return (*error = "damaged palette object"), false;
        // Two 4-byte pointers and the 2-byte number come first, 8 + 2 = 10, so the kind can be
        // read before the object's full size is known.
        const uint16_t kind = be::get16(in.here() + 10);
        const int16_t size = kind_stored_size(kind);
        if (size == 0) return (*error = "palette object of unknown kind"), false;
        if (!in.has(size_t(size))) return (*error = "damaged palette object"), false;
        // The header takes 124 bytes, then instance and run_words[0] take 4, which puts
        // state_count at 128. The size test above covers this read, since kind 22 stores 140
        // bytes.
        if (kind == 22 && int16_t(be::get16(in.here() + 128)) < 2)
            return (*error = "narrow slider with fewer than 2 states"), false;
        in.skip(size_t(size));
    }
    return true;
}

// The start shared by all kinds: 28 bytes up to the first rectangle, four 8-byte rectangles and a
// 64-byte label, 28 + 32 + 64 = 124. Inserting a field here moves the kind word and the kind's own
// fields.
template <class F, class O>
void header_fields(F& f, O& o) {
    f.pointer();
    f.pointer();
    f.i16(o.number);
    f.u16(o.kind);
    f.u32(o.flags);
    f.pointer();  // palette
    f.pointer();  // state
    f.i16(o.state_number);
    f.i16(o.hilite_set);
    f.rect(o.rect);
    f.rect(o.extent);
    f.rect(o.rect2);
    f.rect(o.rect3);
    f.bytes(o.label, 64);
}

// The kind's own fields from offset 124; false for a kind outside 1-26.
template <class F, class O>
bool kind_fields(F& f, O& o) {
    constexpr auto colour = picture_type::colour;
    // The kind must already be in o, so header_fields has to run first when reading.
    switch (o.kind) {
        case 1:
            f.picture(o.pictures[0], o.picture_ids[0], colour);
            f.picture(o.pictures[1], o.picture_ids[1], colour);
            f.rect(o.emphasis_rect);
            f.picture(o.pictures[2], o.picture_ids[2], colour);
            f.i16(o.instance);
            return true;
        case 2:
            f.picture(o.pictures[0], o.picture_ids[0], colour);
            f.u8(o.raised);
            f.u8(o.highlighted);
            f.u8(o.in_use);
            f.u8(o.pressed);
            f.i16(o.choice);
            f.pointer();  // group
            return true;
        case 3:
        case 19:
            // The type matters to the writer, which hands it to write_picture; the reader ignores
            // it.
            f.picture(o.pictures[0], o.picture_ids[0], o.kind == 3 ? picture_type::eight_bit : colour);
            return true;
        // These kinds are the header alone, hence their stored size of 124.
        case 4: case 5: case 13: case 14: case 15: case 16: case 25:
            return true;
        case 6:
            for (int i = 0; i < 4; ++i) f.picture(o.pictures[i], o.picture_ids[i], colour);
            f.u8(o.on);
            f.u8(o.raised);
            f.u8(o.highlighted);
            f.u8(o.dimmed);
            f.u8(o.pressed);
            f.u8(o.spare[0]);
            f.i16(o.frame_width);
            f.i16(o.instance);
            return true;
        case 7:
            // Six bytes are taken although no picture is saved. The writer puts (0, -1) here, not
            // the (0xFFFFFFFF, -1) of an empty ordinary picture field.
            f.unstored_picture(o.pictures[0], o.picture_ids[0]);
            f.i16(o.instance);
            f.u8(o.raised);
            f.u8(o.spare[0]);
            f.u8(o.dimmed);
            f.u8(o.spare[1]);
            return true;
        case 8:
            f.pointer();  // dialog slider
            f.i32(o.value);
            f.i16(o.instance);
            f.u8(o.spare[0]);
            f.u8(o.spare[1]);
            f.i32(o.minimum);
            f.i32(o.maximum);
            f.i32(o.step);
            return true;
        case 9:
            // next, dialog, items and rectangles, menu, menu id, one u32, six bytes
            f.pointer();
            f.pointer();
            // popup is indexed by distance from the start of the kind's own fields: two pointers
            // cover 0-7, these bytes 8-27, the next pointer 28-31. Reading leaves the pointer
            // spans of popup untouched, and writing stores zeros for them.
            f.bytes(o.popup + 8, 20);
            f.pointer();
            f.bytes(o.popup + 32, 2);
            f.pointer();
            f.bytes(o.popup + 38, 6);
            f.i16(o.instance);
            f.u8(o.spare[0]);
            f.u8(o.spare[1]);
            return true;
        case 10:
            f.pointer();
            return true;
        case 11:
            f.u8(o.alternate_font);
            f.u8(o.spare[0]);
            f.i16(o.instance);
            f.u32(o.colour);
            return true;
        case 12:
            f.unstored_picture(o.pictures[0], o.picture_ids[0]);
            f.unstored_picture(o.pictures[1], o.picture_ids[1]);
            f.u8(o.up);
            f.u8(o.dimmed);
            f.u8(o.tinted);
            f.u8(o.spare[0]);
            f.i16(o.instance);
            return true;
        case 17:
            f.picture(o.pictures[0], o.picture_ids[0], colour);
            f.u8(o.dimmed);
            f.u8(o.pressed);
            f.i16(o.instance);
            return true;
        case 18:
            f.u32(o.colour);
            f.u32(o.second_colour);
            f.i16(o.split);
            return true;
        case 20:
            f.i16(o.instance);
            return true;
        case 21:
            f.i16(o.instance);
            f.pointer();  // control
            return true;
        case 22:
            f.i16(o.instance);
            f.i16(o.run_words[0]);
            f.i16(o.state_count);
            f.i16(o.run_words[1]);
            f.i16(o.run_words[2]);
            f.i16(o.hilite_vertical);
            f.i16(o.hilite_horizontal);
            f.u8(o.dragging);
            f.u8(o.spare[0]);
            return true;
        case 23:
            f.u8(o.checked);
            f.u8(o.dimmed);
            f.u8(o.pressed);
            f.u8(o.spare[0]);
            f.i16(o.instance);
            return true;
        case 24:
            f.u8(o.spare[0]);
            f.u8(o.chosen);
            f.u8(o.dimmed);
            f.u8(o.pressed);
            f.i16(o.choice);
            f.pointer();  // group
            return true;
        case 26:
            f.i16(o.bar_offset);
            f.i16(o.bar_pitch);
            f.i16(o.heading_count);
            // The array's length decides the stored size. Of the 148 - 124 = 24 bytes, three words
            // and two longs take 14, so the headings must fill exactly 10.
            for (auto& h : o.headings) f.i16(h);
            f.u32(o.bar_words[0]);
            f.u32(o.bar_words[1]);
            return true;
        default:
            return false;
    }
}

// Two pointers, 8 bytes in all; the list's count follows as a separate field wherever this is
// called.
void list_head(palette_field_reader& f) {
    f.pointer();
    f.pointer();
}
void list_head(palette_field_writer& f) {
    f.pointer();
    f.pointer();
}

}  // namespace

int16_t kind_stored_size(int kind) {
    // Zero doubles as the failure value: check_lists reports it as an unknown kind.
    return kind >= 1 && kind <= palette_kind_count ? stored_sizes[kind] : 0;
}

bool check_packed_palette(const uint8_t* data, size_t size, const char** error) {
    be::Reader in(data, size);
    if (!in.has(stored_palette_size)) return (*error = "damaged palette record"), false;
    const int16_t id = int16_t(be::get16(data + 8));
    if (id < 1 || id > 7) return (*error = "palette number out of range"), false;
    // Positions as record_fields lays them out: objects at 30, states at 40, groups at 50,
    // has_drawer at 136. The size test above must come first, because these reads go straight to
    // data.
    const int16_t objects = int16_t(be::get16(data + 30)), states = int16_t(be::get16(data + 40)),
                  groups = int16_t(be::get16(data + 50)), has_drawer = int16_t(be::get16(data + 136));
    if (states < 0) return (*error = "palette with a negative count"), false;
    in.skip(stored_palette_size);
    if (!check_lists(in, groups, has_drawer, objects, error)) return false;
    for (int16_t i = 0; i < states; ++i) {
        if (!in.has(stored_state_size)) return (*error = "damaged palette state"), false;
        const uint8_t* s = in.here();
        // Taken through s before the reader moves on; the state's lists start right after its 112
        // bytes.
        const int16_t sg = int16_t(be::get16(s + 18)), so = int16_t(be::get16(s + 28)), sd = int16_t(be::get16(s + 108));
        in.skip(stored_state_size);
        if (!check_lists(in, sg, sd, so, error)) return false;
    }
    // Bytes left over after the last state are accepted.
    return true;
}

namespace {

// Counts go through c, not the record: on reading they tell the caller how many stored records
// follow, on writing the caller supplies them.
template <class F, class P, class C>
void record_fields(F& f, P& p, C& c) {
    f.pointer();
    f.pointer();
    f.i16(p.id);
    f.u8(p.changed);
    f.u8(p.torn_off);
    f.bytes(p.bytes_a, 2);
    f.u8(p.height_flag);
    f.u8(p.byte_b);
    f.i16(p.word);
    f.u32(p.pointer_word);
    list_head(f);
    f.i16(c.objects);
    list_head(f);
    f.i16(c.states);
    list_head(f);
    f.i16(c.groups);
    f.i16(p.current_state);
    f.pointer();
    f.pointer();
    f.bytes(p.title, 64);
    f.i16(p.width);
    f.i16(p.first_height);
    f.i16(p.second_height);
    f.pointer();
    f.i16(c.has_drawer);
}

// Groups come before objects here (counts at 18 and 28), the reverse of the palette record, and
// check_packed_palette relies on that.
template <class F, class S, class C>
void state_fields(F& f, S& s, C& c) {
    f.pointer();
    f.pointer();
    f.i16(s.number);
    list_head(f);
    f.i16(c.groups);
    list_head(f);
    f.i16(c.objects);
    f.pointer();
    f.bytes(s.name, 64);
    f.i16(s.width);
    f.i16(s.closed_height);
    f.i16(s.height);
    f.pointer();
    f.i16(c.has_drawer);
    f.u8(s.closed);
    f.u8(s.spare);
}

}  // namespace

// Failure is looked at once, after the whole list, because reads past the end yield zeros. On
// false the record may be partly filled and should not be used.
bool swap_palette_record(be::Reader& in, palette_record* p, stored_counts* c) {
    palette_field_reader f{in};
    record_fields(f, *p, *c);
    return !in.failed();
}

void write_palette_record(palette_field_writer& f, const palette_record& p, const stored_counts& c) {
    record_fields(f, p, c);
}

bool swap_palette_state(be::Reader& in, palette_state* s, stored_counts* c) {
    palette_field_reader f{in};
    state_fields(f, *s, *c);
    return !in.failed();
}

void write_palette_state(palette_field_writer& f, const palette_state& s, const stored_counts& c) {
    state_fields(f, s, c);
}

namespace {
template <class F, class G>
void group_fields(F& f, G& g) {
    f.pointer();
    f.pointer();
    f.i16(g.chosen_index);
    f.i16(g.first_object);
    f.i16(g.button_count);
    f.u16(g.inset);
    f.pointer();
    f.i16(g.instance);
}

// items is a reference into stored_counts when reading and the caller's own number when writing,
// since the drawer's count is not one of the fields taken from d.
template <class F, class D, class N>
void drawer_fields(F& f, D& d, N& items) {
    f.i16(d.number);
    f.i16(d.number_on_front);
    f.i16(d.maximum_rows);
    f.i16(d.rows);
    f.i16(d.drawer_height);
    f.i16(d.pitch);
    f.u8(d.open);
    f.u8(d.options);
    f.i16(d.run_words[0]);
    f.i16(d.run_words[1]);
    f.u32(d.run_long);
    f.rect(d.frames[0]);
    f.rect(d.frames[1]);
    f.pointer();
    list_head(f);
    f.i16(items);
    f.pointer();
    f.pointer();
    f.pointer();
    f.i16(d.state_number);
    f.i16(d.library_id);
    f.i16(d.title_id);
    f.i16(d.library_left);
    f.i16(d.library_width);
    f.i16(d.popup_width);
}

// Two pointers and 12 bytes of small fields put the picture at offset 20, with its id at 24.
template <class F, class I>
void item_fields(F& f, I& i) {
    f.pointer();
    f.pointer();
    f.i16(i.words_a[0]);
    f.i16(i.words_a[1]);
    f.bytes(i.bytes_a, 4);
    f.i16(i.words_b[0]);
    f.i16(i.words_b[1]);
    f.picture(i.picture, i.picture_id, picture_type::colour);
    f.bytes(i.bytes_b, 8);
    f.i16(i.word_c);
    for (auto& w : i.words_d) f.i16(w);
    f.bytes(i.text, 32);
    f.pointer();
    f.pointer();
    f.pointer();
}
}  // namespace

bool swap_radio_group(be::Reader& in, radio_group* g) {
    palette_field_reader f{in};
    group_fields(f, *g);
    return !in.failed();
}
void write_radio_group(palette_field_writer& f, const radio_group& g) { group_fields(f, g); }

bool swap_drawer_record(be::Reader& in, drawer_record* d, stored_counts* c) {
    palette_field_reader f{in};
    drawer_fields(f, *d, c->items);
    return !in.failed();
}
void write_drawer_record(palette_field_writer& f, const drawer_record& d, int16_t items) {
    drawer_fields(f, d, items);
}

bool swap_drawer_item(be::Reader& in, drawer_item* i) {
    palette_field_reader f{in};
    item_fields(f, *i);
    return !in.failed();
}
void write_drawer_item(palette_field_writer& f, const drawer_item& i) {
    const unsigned char* saved = f.name;
    unsigned char name[33];  // the item text names its picture
    // text is a length byte and up to 31 characters in 32 bytes, so a length byte of 200 is cut to
    // 31 to keep the copy inside it.
    size_t n = i.text[0] < 31 ? i.text[0] : 31;
    name[0] = uint8_t(n);
    for (size_t k = 0; k < n; ++k) name[k + 1] = i.text[k + 1];
    f.name = name;
    item_fields(f, i);
    // The writer outlives the local name array, so the earlier pointer must be back before
    // returning.
    f.name = saved;
}

bool swap_palette_object(be::Reader& in, palette_object* o) {
    palette_field_reader f{in};
    header_fields(f, *o);
    // The header is tested for running out first, so the switch on kind does not act on a header
    // that was cut short.
    if (in.failed() || !kind_fields(f, *o)) return false;
    return !in.failed();
}

void write_palette_object(palette_field_writer& f, const palette_object& o) {
    const unsigned char* saved = f.name;
    // Pictures met in kind_fields are passed to write_picture under this label; the caller's name
    // returns afterwards.
    f.name = o.label;
    header_fields(f, o);
    kind_fields(f, o);
    f.name = saved;
}
