/*
 * Connects the colour set to script recording, the posterize effect and the palette buttons. The
 * New and Open buttons change the set first and record the command afterwards. The handlers take a
 * script line the same way: op_parse turns text into a record, op_play applies a record and
 * records it anew, and op_print and op_describe read it without touching the set. Both routes work
 * on the set that color_set() returns, and put_rgb_name gives recorded and parsed entries the same
 * byte layout.
 */
#include "colour/colour_set_commands.h"

#include <cstdio>
#include <cstring>

#include "colour/colour_records.h"
#include "colour/colour_set_window.h"
#include "colour/current_colors.h"
#include "effects/effect_frame.h"
#include "materials/paper_library.h"
#include "palette/runtime/palette_tables.h"
#include "platform/draw/colour_tables.h"
#include "platform/text/strings.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/text_files.h"
#include "shell/startup/startup.h"

namespace {

constexpr uint16_t new_color_set_id = 118, add_color_id = 119, open_color_set_id = 122,
                   color_set_square_store_id = 133;
constexpr int16_t posterize_message = 168;
constexpr int16_t new_set_button = 9, open_set_button = 10, save_set_button = 12;
constexpr ResType set_type = 0x50435354;  // 'PCST'
constexpr int16_t kNoMemory = 11;

// ---- record pieces -------------------------------------------------------------------------

void put_rgb_name(uint32_t rgb, ConstStr255Param name, void (*put)(const void*, uint16_t, int16_t, void*),
                  void* to) {
    // The copy clears the top byte and gives put an address to read from. Colour then name is the
    // order in which the play code reads them back.
    const uint32_t c = rgb & 0xFFFFFF;
    put(&c, 4, bo_long, to);
    const padded_name n(name);
    put(n.bytes, n.size, bo_raw, to);
}

// Two sinks with one signature, so that put_rgb_name can write to the recording or to a session.
// This one ignores its last argument, which is why its callers pass null.
void to_recording(const void* d, uint16_t n, int16_t type, void*) { record_bytes(d, n, type); }
void to_session(const void* d, uint16_t n, int16_t type, void* s) {
    session_put_bytes(static_cast<script_session*>(s), d, n, type);
}

// Takes red, green and blue in that fixed order, each 0 to 255, and packs them: 255, 128, 0
// becomes 0xFF8000. When a part is missing or out of range, *rgb keeps its old value.
bool read_rgb_arg(char** c, uint32_t* rgb) {
    int16_t r = 0, g = 0, b = 0;
    if (!read_short_arg(c, "red", &r, 0, 255) || !read_short_arg(c, "green", &g, 0, 255) ||
        !read_short_arg(c, "blue", &b, 0, 255))
        return false;
    *rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    return true;
}

// A name over 30 characters is refused here, not cut. The buffer has been filled by then, so after
// a false result its contents should not be used.
bool read_name_arg(char** c, Str255 name) {
    return expect_keyword(c, "name") && read_string_arg(c, name) && name[0] <= color_set_name_length;
}

// A file a script names must be a plain name in the user's folder.
bool played_file_name(ConstStr255Param name) {
    if (plain_library_file_name(name)) return true;
    ParamText(nullptr, nullptr, nullptr, name);
    message_alert(14);
    return false;
}

int16_t user_volume() { return startup().default_volume; }

bool play_new_color_set(ConstStr255Param name) {
    // An empty name skips the file-name check, so a script can start a set without a name;
    // play_open_color_set makes no such exception. Neither function asks to save the current set,
    // as the buttons do.
    if (name[0] && !played_file_name(name)) return false;
    start_new_color_set(name);
    record_name_command(new_color_set_id, name);
    return true;
}

bool play_open_color_set(ConstStr255Param name) {
    if (!played_file_name(name)) return false;
    // The loader returns no result, so the command is recorded even if the file was missing or
    // damaged and the set came out empty.
    load_color_set_file(1, name, user_volume());
    record_name_command(open_color_set_id, name);
    return true;
}

// ---- posterize with the set ----------------------------------------------------------------

void posterize_rule(uint32_t* row, int32_t count, const void*) { posterize_row_to_set(row, count); }

// Serves both the menu and the played command. The command is recorded at the very end, so an
// empty set, a cancelled choice of area, a refused undo or an unfinished pass leaves no record.
void run_posterize_with_set() {
    if (color_set().entries.empty()) {
        text_alert("The colour set is empty: add colours to it before posterizing with it.");
        return;
    }
    effect_area area;
    if (!choose_effect_area(&area)) return;
    // The undo has to begin before the pass writes its first pixel; if it cannot, the picture is
    // left as it was.
    if (!begin_effect_undo(area, posterize_using_color_set_id, false)) {
        adjust_menus();
        return;
    }
    effect_pass pass;
    pass.target = area.target;
    pass.rect = area.rect;
    pass.through_mask = area.through_mask;
    pass.message = posterize_message;
    pass.rule = posterize_rule;
    if (run_effect_pass(pass) != effect_pass_result::done) {
        adjust_menus();
        return;
    }
    finish_effect(area, false);
    record_command(posterize_using_color_set_id);
}

// ---- palette buttons -----------------------------------------------------------------------

bool ask_set_file(bool new_file, file_reply* reply) {
    Str255 prompt;
    if (new_file) {
        // The first byte is the length, 0x1a for 26 characters. Copying 27 bytes takes in that
        // byte and leaves out the C string's closing zero.
        std::memcpy(prompt, "\x1aName of the new colour set", 27);
        const unsigned char untitled[] = "\x0fUntitled Colours";
        return ask_save_file(prompt, untitled, reply);
    }
    text_files_state& files = text_files();
    // The type filter lives in state shared through text_files(), so it is set again before each
    // open dialog.
    files.types[0] = set_type;
    files.types[1] = 0;
    files.creator = 0;
    std::memcpy(prompt, "\x15Open which colour set", 22);
    return ask_open_file(prompt, reply);
}

}  // namespace

void record_add_color(uint32_t rgb, ConstStr255Param name) {
    const padded_name n(name);
    // The header goes out first and carries the full length, so the name is padded beforehand just
    // to learn its size. The 4 is the colour; the sum must match what put_rgb_name writes.
    record_header(add_color_id, 0, uint32_t(script_header_size + 4 + n.size));
    put_rgb_name(rgb, name, to_recording, nullptr);
}

void record_color_set_square_store(int16_t index, uint32_t rgb, ConstStr255Param name) {
    const padded_name n(name);
    record_header(color_set_square_store_id, 0, uint32_t(script_header_size + 2 + 4 + n.size));
    record_bytes(&index, 2, bo_short);
    put_rgb_name(rgb, name, to_recording, nullptr);
}

void posterize_row_to_set(uint32_t* row, int32_t count) {
    const std::vector<color_set_entry>& entries = color_set().entries;
    // For an empty set the search answers index -1, which must not reach the entries[] access
    // below.
    if (entries.empty()) return;
    // Pictures hold runs of one colour: the last answer serves again.
    uint32_t last_in = ~row[0], last_out = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t c = row[i] & 0x00FFFFFFu;
        // The first pixel is always looked up, because last_in starts as its complement:
        // 0x00112233 starts it at 0xFFEEDDCC, which cannot equal c. After that, only a change of
        // colour costs a search.
        if (c != last_in) {
            last_in = c;
            int16_t index = 0;
            find_nearest_color_set_entry(c, nullptr, &index, nullptr);
            last_out = entries[size_t(index)].rgb;
        }
        // The top byte stays the pixel's own: 0x80123456 matched to 0x00102030 becomes 0x80102030.
        // This relies on entries having a zero top byte, since last_out is or-ed in whole.
        row[i] = (row[i] & 0xFF000000u) | last_out;
    }
}

void posterize_with_color_set() { run_posterize_with_set(); }

void new_color_set_button() {
    // The save question comes before the file dialog, so cancelling either one leaves the current
    // set in place.
    if (!confirm_save_color_set()) return;
    file_reply reply;
    if (!ask_set_file(true, &reply)) return;
    start_new_color_set(reply.name);
    // Must follow start_new_color_set, which sets the new set up for the user's folder; this line
    // redirects it to the folder chosen in the dialog.
    color_set().volume = reply.volume;
    record_name_command(new_color_set_id, reply.name);
}

void open_color_set_button() {
    if (!confirm_save_color_set()) return;
    file_reply reply;
    if (!ask_set_file(false, &reply)) return;
    load_color_set_file(1, reply.name, reply.volume);
    // The record holds only the name, so playing it looks in the user's folder, whatever folder
    // was picked here.
    record_name_command(open_color_set_id, reply.name);
}

void save_color_set_button() { save_color_set_file(); }

void bind_colour_set_buttons() {
    palette_binding_tables& t = binding_tables();
    t.push_button_action[new_set_button] = new_color_set_button;
    t.push_button_action[open_set_button] = open_color_set_button;
    t.push_button_action[save_set_button] = save_color_set_button;
}

// Builds each table in a local vector, so the set in use is not touched. The first failure ends
// the run, and a file already written by then stays.
void colour_palettes_to_colour_sets() {
    struct table {
        int16_t id;
        const char* name;
    };
    for (const table& t : {table{8, "System Colours"}, table{40, "Grey Colours"}}) {
        CTabHandle c = GetCTable(t.id);
        if (!c) {
            message_alert(kNoMemory);
            return;
        }
        std::vector<color_set_entry> entries;
        const int n = ctab_count(c);
        for (int i = 0; i < n && i < color_set_capacity; ++i) {
            color_set_entry e;
            e.rgb = ctab_colour(c, uint8_t(i));
            // Each entry is named by its colour, as the set window's annotations show it.
            char name[16];
            std::snprintf(name, sizeof name, "#%06X", unsigned(e.rgb));
            // Leading zeros keep the usual name at seven characters: 0x0000FF gives "#0000FF".
            // Even a full 32-bit value takes only nine, which fits both the buffer and the name
            // field.
            e.name[0] = uint8_t(std::strlen(name));
            std::memcpy(e.name + 1, name, e.name[0]);
            entries.push_back(e);
        }
        // The colours have been copied into entries by now, so the table can go before the file is
        // written.
        DisposeCTable(c);
        Str255 file;
        file[0] = uint8_t(std::strlen(t.name));
        std::memcpy(file + 1, t.name, file[0]);
        if (!write_color_set_file(file, user_volume(), entries)) {
            const std::string text = std::string("The colour-set file \"") + t.name + "\" could not be written.";
            text_alert(text.c_str());
            return;
        }
    }
}

bool new_color_set_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return name_command(op, s, h, arg, "new_color_set", new_color_set_id, 1, new_color_set_command,
                        play_new_color_set);
}

bool open_color_set_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return name_command(op, s, h, arg, "open_color_set", open_color_set_id, 513, open_color_set_command,
                        play_open_color_set);
}

bool add_color_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("add_color", add_color_command);
        register_command(add_color_id, add_color_command, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        uint32_t rgb = 0;
        Str255 name{};
        // The whole line is read before anything is emitted, so a faulty line leaves no partial
        // record in the session.
        if (!read_rgb_arg(c, &rgb) || !read_name_arg(c, name) || !expect_end_of_line(c)) return false;
        const padded_name n(name);
        emit_header(s, add_color_id, 0, uint32_t(script_header_size + 4 + n.size));
        put_rgb_name(rgb, name, to_session, s);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        uint32_t rgb = 0;
        Str255 name{};
        // After the header come at least 4 bytes of colour and 2 of name. The check also keeps the
        // name length computed below from going negative.
        if (!h || h->length < script_header_size + 6) return false;
        // Taken before the reads, so that op_describe reports on the colour, the record's first
        // field.
        const uint32_t address = session_get_address(s);
        // The two readers report in opposite ways: session_get_bytes is nonzero on failure,
        // read_padded_name false.
        if (session_get_bytes(s, &rgb, 4, bo_long) || !read_padded_name(s, h->length - script_header_size - 4, name) ||
            name[0] > color_set_name_length)
            return false;
        rgb &= 0xFFFFFF;
        if (op == op_describe) return describe_param_color(388, address);
        if (op == op_print) {
            char text[256], line[360];
            name_to_text(name, text);
            std::snprintf(line, sizeof line, "add_color red %d green %d blue %d name \"%s\"\n", int(rgb >> 16),
                          int((rgb >> 8) & 0xFF), int(rgb & 0xFF), text);
            write_script_text_line(line);
            return true;
        }
        // Passing the count as the index asks for an append. A full set gets its alert there, and
        // nothing is recorded.
        if (!store_color_set_entry(int(color_set().entries.size()), rgb, name)) return false;
        colour_set_window_changed();
        record_add_color(rgb, name);
        return true;
    }
    default:
        return true;
    }
}

bool color_set_square_store_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("color_set_square_store", color_set_square_store_command);
        register_command(color_set_square_store_id, color_set_square_store_command, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t index = 0;
        uint32_t rgb = 0;
        Str255 name{};
        if (!read_short_arg(c, "index", &index, 0, color_set_capacity - 1) || !read_rgb_arg(c, &rgb) ||
            !read_name_arg(c, name) || !expect_end_of_line(c))
            return false;
        const padded_name n(name);
        emit_header(s, color_set_square_store_id, 0, uint32_t(script_header_size + 6 + n.size));
        session_put_bytes(s, &index, 2, bo_short);
        put_rgb_name(rgb, name, to_session, s);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        int16_t index = 0;
        uint32_t rgb = 0;
        Str255 name{};
        // The minimum is 2 bytes of index, 4 of colour and 2 of name.
        if (!h || h->length < script_header_size + 8) return false;
        const uint32_t address = session_get_address(s);
        if (session_get_bytes(s, &index, 2, bo_short) || session_get_bytes(s, &rgb, 4, bo_long) ||
            !read_padded_name(s, h->length - script_header_size - 6, name) || name[0] > color_set_name_length)
            return false;
        rgb &= 0xFFFFFF;
        if (op == op_describe) return describe_param_int16_range(389, address, 0, color_set_capacity - 1);
        if (op == op_print) {
            char text[256], line[400];
            name_to_text(name, text);
            std::snprintf(line, sizeof line,
                          "color_set_square_store index %d red %d green %d blue %d name \"%s\"\n", int(index),
                          int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), text);
            write_script_text_line(line);
            return true;
        }
        // Parsing only limits the index to 0 to 255; whether it fits the set is known at play.
        // With 10 entries, index 10 appends and 11 is refused after an alert.
        if (!store_color_set_entry(index, rgb, name)) return false;
        colour_set_window_changed();
        record_color_set_square_store(index, rgb, name);
        return true;
    }
    default:
        return true;
    }
}

bool posterize_using_color_set_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "posterize_using_color_set", posterize_using_color_set_id, 2,
                        posterize_using_color_set_command, "posterize_using_color_set\n", run_posterize_with_set);
}
