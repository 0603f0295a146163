/*
 * Handles the records that describe a script session (times, artist, instructions, reference
 * rectangle, random seed, view angle, version mark) and the command that plays one session inside
 * another. Parsing turns a text line into a binary record through the put helpers; printing,
 * playing and describing read the fields back in the same order. Those three start just after the
 * header and must consume the fields exactly, or the next record would be read from the wrong
 * place. The write functions at the end produce the same records directly, and a null session
 * there means the scripts being recorded.
 */
#include "script/header_commands.h"

#include <cstdio>
#include <cstring>

#include "platform/text/strings.h"
#include "platform/time/date_time.h"
#include "script/library.h"
#include "script/neighbours.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/selection_state.h"
#include "base/random.h"

namespace {

// Into one session, or to every recording script.
void put(script_session* session, const void* data, uint16_t n, int16_t type) {
    if (session) session_put_bytes(session, data, n, type);
    else record_bytes(data, n, type);
}

// The length counts the whole record, these 8 bytes included, and must be even. It is written
// before the fields, so the caller has to know their full size in advance.
void put_header(script_session* session, uint16_t id, uint16_t sub, uint32_t length) {
    script_record_header h;
    h.id = id;
    h.sub = sub;
    h.length = length;
    put(session, &h, sizeof h, bo_header);
}

// Stores the length byte and the characters, padded to an even size. "inks" takes 1 + 4 = 5 bytes
// and one pad byte, so the record is 8 + 6 = 14 long; "ink" takes 4 bytes, needs no pad and gives
// 12. The length in the header has to agree with the pad rule below.
void put_pstring(script_session* session, uint16_t id, const unsigned char* s) {
    put_header(session, id, 0, 8 + padded_pstring_size(s));
    put(session, s, uint16_t(1 + s[0]), bo_raw);
    if ((1u + s[0]) & 1u) {
        uint8_t pad = 0;
        put(session, &pad, 1, bo_raw);
    }
}

// The record is 8 + 7 * 2 = 22 bytes. The order of the words is the stored format: printing
// rebuilds the date from the same positions, and describing numbers its labels by them.
void put_date_time(script_session* session, uint16_t id, const date_time_record& d) {
    int16_t words[7] = {d.year, d.month, d.day, d.hour, d.minute, d.second, d.day_of_week};
    put_header(session, id, 0, 22);
    put(session, words, sizeof words, bo_short);
}

// Copied by name, so the layouts of the system's record and date_time_record need not match.
date_time_record now() {
    DateTimeRec t{};
    GetTime(&t);
    date_time_record d;
    d.year = t.year;
    d.month = t.month;
    d.day = t.day;
    d.hour = t.hour;
    d.minute = t.minute;
    d.second = t.second;
    d.day_of_week = t.dayOfWeek;
    return d;
}


void print_quoted(const char* keyword, const unsigned char* s) {
    std::string line = std::string(keyword) + " \"" + pstring_to_std(s) + "\"\n";
    write_script_text_line(line.c_str());
}

// The date-time commands, start_time and end_time.
bool date_time_command(uint16_t id, const char* keyword, int16_t label, int16_t op, script_session* s, void* arg) {
    switch (op) {
    case op_register:
        // Both commands run through this one body, so the id chooses which outer handler is
        // registered. Registering the wrong one would make text lines write the other command's
        // record.
        register_keyword(keyword, id == id_start_time ? start_time : end_time);
        register_command(id, id == id_start_time ? start_time : end_time, 257);
        return true;
    case op_parse: {
        date_time_record d;
        char** cursor = handler_cursor(arg);
        // The record is written only once the date and the line end are both accepted, so a
        // rejected line adds nothing to the session.
        if (!read_date_time_arg(cursor, &d) || !expect_end_of_line(cursor)) return false;
        put_date_time(s, id, d);
        return true;
    }
    case op_print: {
        int16_t w[7];
        if (session_get_bytes(s, w, sizeof w, bo_short)) return false;
        date_time_record d{w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
        unsigned char text[256];
        format_date_time_text(d, text);
        std::string line = std::string(keyword) + " " + pstring_to_std(text) + "\n";
        write_script_text_line(line.c_str());
        return true;
    }
    case op_play:
        // The times do not affect playback. The 14 bytes of the seven words are still stepped
        // over, so that the session stands at the next record.
        return session_get_bytes(s, nullptr, 14, bo_short) == 0;
    case op_describe:
        for (int i = 0; i < 7; ++i) {
            // The address must be taken before the read that moves past the field. The labels run
            // on from the first one: with 237 the year has 237 and the day of the week 243.
            uint32_t address = session_get_address(s);
            if (!describe_param_int16(int16_t(label + i), address, 0)) return false;
            if (session_get_bytes(s, nullptr, 2, bo_short)) return false;
        }
        return true;
    default:
        return true;
    }
}

// The commands whose only field is a padded string.
bool string_command(uint16_t id, const char* keyword, script_handler self, uint16_t requirements, int16_t label,
                    int16_t op, script_session* s, void* arg) {
    switch (op) {
    case op_register:
        // The caller passes itself as self, so the registered handler is the outer command with
        // its own id and keyword, not this shared body.
        register_keyword(keyword, self);
        register_command(id, self, requirements);
        return true;
    case op_parse: {
        unsigned char text[256];
        char** cursor = handler_cursor(arg);
        // The buffer holds a length byte and up to 255 characters, the most a length-prefixed
        // string can have.
        if (!read_string_arg(cursor, text) || !expect_end_of_line(cursor)) return false;
        put_pstring(s, id, text);
        return true;
    }
    case op_print: {
        unsigned char text[256];
        if (session_get_pstring(s, text)) return false;
        print_quoted(keyword, text);
        return true;
    }
    case op_play: {
        unsigned char text[256];
        // Playing has no effect beyond reading past the string; a failed read stops the playback.
        return session_get_pstring(s, text) == 0;
    }
    case op_describe: {
        // Taken before the read, which is needed to learn the string's length. The size passed on
        // is the padded one, that is, the room the string really has in the record.
        uint32_t address = session_get_address(s);
        unsigned char text[256];
        if (session_get_pstring(s, text)) return false;
        return describe_param_string(label, address, padded_pstring_size(text));
    }
    default:
        return true;
    }
}

}  // namespace

bool start_time(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return date_time_command(id_start_time, "start_time", 237, op, s, arg);
}

bool end_time(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return date_time_command(id_end_time, "end_time", 237, op, s, arg);
}

bool artist_name(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return string_command(id_artist_name, "artist_name", artist_name, 257, 244, op, s, arg);
}

bool instruction_string(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return string_command(id_instruction_string, "instruction_string", instruction_string, 1, 247, op, s, arg);
}

bool playback_session(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t v) {
    // Playing is the one operation that differs from a plain string command, so the rest goes to
    // the shared body.
    if (op != op_play) return string_command(id_playback_session, "playback_session", playback_session, 513, 245, op, s, arg);
    (void)h;
    (void)v;
    unsigned char name[256];
    if (session_get_pstring(s, name)) return false;
    // Sessions can name each other or themselves, so the nesting depth is checked before another
    // playback starts. At the limit the user gets an alert, and false stops the playback that
    // asked.
    if (playback_depth() >= playback_nesting_max) {
        message_alert(557);
        return false;
    }
    playback_record* parent = handler_playback(arg);
    // Stored sessions are found in the current library: kind 0 by the name of their first
    // chunk (the paged script file is not available here).
    if (script_library().kind != 0) return true;
    // A name that is not in the library is skipped: returning true lets the outer session go on
    // with its next record.
    int16_t id = find_library_script(name);
    if (id < 0) return true;
    // The inner session takes over the source of the playback that runs it; without one it counts
    // as played from the library.
    start_playback(id, parent ? parent->source : uint16_t(playback_from_library));
    return true;
}

bool playback_reference_rectangle(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    static const char* const names[4] = {"top", "left", "bottom", "right"};
    switch (op) {
    case op_register:
        register_keyword("playback_reference_rectangle", playback_reference_rectangle);
        register_command(id_playback_reference_rectangle, playback_reference_rectangle, 258);
        return true;
    case op_parse: {
        int16_t v[4];
        char** cursor = handler_cursor(arg);
        // The names array gives both the words expected in the text and the stored order, top,
        // left, bottom, right. Four words make the record 8 + 8 = 16 bytes.
        for (int i = 0; i < 4; ++i)
            if (!read_short_arg(cursor, names[i], &v[i], -32767, 32767)) return false;
        if (!expect_end_of_line(cursor)) return false;
        put_header(s, id_playback_reference_rectangle, 0, 16);
        put(s, v, sizeof v, bo_short);
        return true;
    }
    case op_print: {
        int16_t v[4];
        if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
        char line[160];
        std::snprintf(line, sizeof line, "playback_reference_rectangle top %d left %d bottom %d right %d\n", v[0],
                      v[1], v[2], v[3]);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int16_t v[4];
        if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
        Rect recorded{v[0], v[1], v[2], v[3]};
        playback_record* r = handler_playback(arg);
        bool first = false, second = false;
        // Points are mapped from the recorded rectangle to the current picture's bounds only when
        // there is a picture and its selection kind reports the first flag set and the second
        // clear. Otherwise the map is cleared, so that a mapping set by an earlier record does not
        // stay in force.
        if (r) {
            if (current_picture && get_selection_kind(current_picture, &first, &second) && first && !second)
                set_point_mapping(r, recorded, current_picture->node.bounds);
            else
                r->map = 0;
        }
        // Recordings get the rectangle as it was read, not the current picture's bounds, and they
        // get it whether or not a mapping was set.
        write_reference_rectangle(nullptr, recorded);
        return true;
    }
    case op_describe:
        for (int i = 0; i < 4; ++i) {
            // The labels 82 to 85 follow the stored order of the four words, so reordering the
            // fields would put the wrong label on them.
            uint32_t address = session_get_address(s);
            if (!describe_param_int16(int16_t(82 + i), address, 0)) return false;
            if (session_get_bytes(s, nullptr, 2, bo_short)) return false;
        }
        return true;
    default:
        return true;
    }
}

bool start_random(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("start_random", start_random);
        register_command(id_start_random, start_random, 257);
        return true;
    case op_parse: {
        int32_t seed;
        char** cursor = handler_cursor(arg);
        if (!read_long_arg(cursor, nullptr, &seed, 1, 0) || !expect_end_of_line(cursor)) return false;
        // 8 header bytes and a 4-byte seed. The seed is written and read with the same byte-order
        // type throughout this handler and in write_start_random; changing it in one place would
        // make the records unreadable in the others.
        put_header(s, id_start_random, 0, 12);
        put(s, &seed, 4, bo_fixed);
        return true;
    }
    case op_print: {
        int32_t seed;
        if (session_get_bytes(s, &seed, 4, bo_fixed)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "start_random %ld\n", long(seed));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int32_t seed;
        if (session_get_bytes(s, &seed, 4, bo_fixed)) return false;
        // Setting the generator here makes the random choices of the following commands repeat
        // those of the recording. The same seed is then written to the recording scripts, so that
        // a script recorded from this playback can repeat them too.
        random_set_state(seed);
        put_header(nullptr, id_start_random, 0, 12);
        put(nullptr, &seed, 4, bo_fixed);
        return true;
    }
    case op_describe: {
        uint32_t address = session_get_address(s);
        if (!describe_param_int32_range(246, address, 1, 0)) return false;
        return session_get_bytes(s, nullptr, 4, bo_fixed) == 0;
    }
    default:
        return true;
    }
}

bool is_tessaro_3(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("is_tessaro_3", is_tessaro_3);
        register_command(id_is_tessaro_3, is_tessaro_3, 257);
        return true;
    // The command has no fields: its record is a bare header, so printing and playing read nothing
    // from the session, and describing falls through to the default.
    case op_parse:
        emit_command(s, id_is_tessaro_3);
        return true;
    case op_print:
        write_script_text_line("is_tessaro_3\n");
        return true;
    case op_play:
        // Marks the running playback, when there is one; the mark belongs to that playback's
        // record and not to the program as a whole. The command is recorded again in either case.
        if (playback_record* r = handler_playback(arg)) r->is_tessaro_3 = 1;
        record_command(id_is_tessaro_3);
        return true;
    default:
        return true;
    }
}

// The view rotation, a 16.16 angle in radians: written and read as a plain decimal number of
// radians, which reads back to the same 16.16 value.
bool view_rot_angle(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("view_rot_angle", view_rot_angle);
        register_command(id_view_rot_angle, view_rot_angle, 2);
        return true;
    case op_parse: {
        int32_t angle;
        char** cursor = handler_cursor(arg);
        if (!read_fixed_arg(cursor, nullptr, &angle, 1, 0) || !expect_end_of_line(cursor)) return false;
        put_header(s, id_view_rot_angle, 0, 12);
        put(s, &angle, 4, bo_fixed);
        return true;
    }
    case op_print: {
        int32_t angle;
        if (session_get_bytes(s, &angle, 4, bo_fixed)) return false;
        char line[64];
        // Dividing by 65536 turns the 16.16 value into radians: a quarter turn, 102944, prints as
        // 1.570801. One step of the stored value is about 0.000015, so six decimals are enough to
        // keep neighbouring angles apart.
        std::snprintf(line, sizeof line, "view_rot_angle %.6f\n", angle / 65536.0);
        write_script_text_line(line);
        return true;
    }
    // The angle is read past without turning the view.
    case op_play:
        return session_get_bytes(s, nullptr, 4, bo_fixed) == 0;
    case op_describe: {
        // The factor below is worked out in 64 bits because 180 shifted by 32 does not fit in 32.
        // One shift of 16 makes 180 a 16.16 number, and the second makes up for dividing by pi,
        // itself in 16.16. The result is 3754925, about 57.2956 degrees to a radian.
        uint32_t address = session_get_address(s);
        // Shown in degrees: the editor's factor is 180/pi in 16.16 (pi = 205,888).
        if (!describe_param_fixed_range(248, address, 0, int32_t((int64_t(180) << 32) / 205888), 0)) return false;
        return session_get_bytes(s, nullptr, 4, bo_fixed) == 0;
    }
    default:
        return true;
    }
}

void record_playback_session(const unsigned char* name) { record_command_pstring(id_playback_session, name); }

// The time is read at the moment of the call, so this belongs where the session really begins, and
// write_end_time where it ends. A null session sends the record to the recording scripts.
void write_start_time(script_session* session) { put_date_time(session, id_start_time, now()); }
void write_end_time(script_session* session) { put_date_time(session, id_end_time, now()); }

// The artist string is length-prefixed; its first byte decides how much is read from it.
void write_artist_name(script_session* session, const unsigned char* artist) {
    put_pstring(session, id_artist_name, artist);
}

void write_reference_rectangle(script_session* session, const Rect& r) {
    // The fields are listed one by one because the record's order, top, left, bottom, right, is
    // what the play branch uses to rebuild the rectangle.
    int16_t v[4] = {r.top, r.left, r.bottom, r.right};
    put_header(session, id_playback_reference_rectangle, 0, 16);
    put(session, v, sizeof v, bo_short);
}

// Has to be written ahead of the commands that use random numbers, since playing the record sets
// the generator for what follows it.
void write_start_random(script_session* session) {
    int32_t seed = random_get_seed();
    put_header(session, id_start_random, 0, 12);
    put(session, &seed, 4, bo_fixed);
}

// A null session needs its own branch here, because the record does not go through put, which
// makes that choice for the other writers.
void write_is_tessaro_3(script_session* session) {
    if (session) emit_command(session, id_is_tessaro_3);
    else record_command(id_is_tessaro_3);
}
