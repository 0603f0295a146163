/*
 * Brings an open document to the front by its name, as a script command. Parsing turns a text line
 * into a record holding the name, printing turns the record back into text, and playing looks the
 * name up among the open pictures. Playing and describing read the name through the session, while
 * printing checks the record body itself.
 */
#include "shell/prefs/change_file.h"

#include <cstdio>
#include <cstring>

#include "picture/tiles/picture.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "base/pstrings.h"
#include "shell/windows/document_list.h"

namespace {

constexpr int16_t name_label = 93;

}  // namespace

picture* find_picture_named(const unsigned char* name) {
    // The list is circular with picture_list as its head, so the walk ends on coming back to the
    // head. A null next counts as an empty list.
    if (!picture_list.next) return nullptr;
    for (list_node* n = picture_list.next; n != &picture_list; n = n->next) {
        picture* p = as_picture(reinterpret_cast<cruiser*>(n));
        if (pstr_equal(p->node.name, name)) return p;
    }
    return nullptr;
}

void record_change_file(const unsigned char* name) { record_command_pstring(id_change_file, name); }

bool change_file(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("change_file", change_file);
        register_command(id_change_file, change_file, 2);
        set_command_flags(id_change_file, 1);
        return true;
    case op_parse: {
        unsigned char name[256];
        char** cursor = handler_cursor(arg);
        if (!read_string_arg(cursor, name) || !expect_end_of_line(cursor)) return false;
        emit_command_pstring(s, id_change_file, name);
        return true;
    }
    case op_print: {
        // length includes the 8-byte header; this test also keeps the subtraction below from
        // wrapping around.
        if (!h || h->length < 8) return false;
        unsigned char body[257] = {};
        if (!session_get_record_body(s, *h, body, 256)) return false;
        // The string must lie within the body.
        uint32_t body_size = h->length - 8;
        // The length byte counts too: "abc" needs 4 bytes, so a record length of 12 passes, and a
        // length byte of 4 there would fail.
        if (body_size < 1u || uint32_t(body[0]) + 1u > body_size) return false;
        pascal_to_c_str(body);
        // The longest name, 255 bytes, gives 270 characters and a closing zero, which fits.
        char line[300];
        std::snprintf(line, sizeof line, "change_file \"%s\"\n", reinterpret_cast<char*>(body));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        unsigned char name[256];
        // A nonzero result means the name could not be read.
        if (session_get_pstring(s, name)) return false;
        // A name that matches no open picture is no error: nothing moves, but the command is still
        // recorded and the script goes on.
        if (picture* p = find_picture_named(name)) bring_document_to_front(p);
        record_change_file(name);
        return true;
    }
    case op_describe: {
        // The addresses before and after the read bound the name in the script; their difference
        // is the byte count passed on.
        uint32_t first = session_get_address(s);
        unsigned char name[256];
        if (session_get_pstring(s, name)) return false;
        uint32_t after = session_get_address(s);
        return describe_param_string(name_label, first, after - first);
    }
    default:
        return true;
    }
}
