#pragma once
// The paper library as scripts and the drawer see it: the library name pairs, opening a
// library from the drawer, storing new papers (made here or carried by a script), and the
// "texture" record of a paper choice. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct script_session;

struct paper_library_state {
    int16_t last_folder = 0;  // the folder the open dialog used last for papers
};
paper_library_state& paper_library();
void reset_paper_library();

// The form written into scripts: a pair's file entry becomes its script entry.
void paper_library_script_name(ConstStr255Param name, Str255 out);
// The file form: a pair's script entry becomes its file entry, and a name without an
// extension gets ".PAP".
void paper_library_file_name(ConstStr255Param name, Str255 out);

// True when a name from a script or a peer names a plain file in the library folder.
bool plain_library_file_name(ConstStr255Param name);

// The paper drawer's open button: asks for a paper library and makes it current.
void do_open_paper_library();

// The paper drawer's choice of the named paper: made current at scale 1.0, not inverted, and
// (unless suppressed) recorded as "texture" with the previous paper to go back to.
void select_paper_item(ConstStr255Param name);

// Stores a new paper record (host order, the caller's no more) in the current library under
// the name; a held name asks caution alert 97 first, whose second answer keeps the old paper.
void save_paper_to_library(Handle record, ConstStr255Param name);

// Stores a paper that came with a script in the named library (made when missing), unless
// the library holds a paper of that name already. With `check_only` nothing is created or
// written: the answer says whether the library holds the paper. The record stays the caller's.
bool store_paper_in_library(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param paper,
                            Handle record);

// Records the choice of a paper as "texture" (a ring peer that lacks it gets "paper_body"
// first). The previous names (null for none) are what a refused transfer goes back to.
void record_texture(ConstStr255Param library, ConstStr255Param paper, const unsigned char* previous_paper,
                    const unsigned char* previous_library, int16_t previous_volume);
// The same "texture" record written straight into one session (the session snapshot).
void write_texture_record(script_session* s, ConstStr255Param library, ConstStr255Param paper);

// The script commands "texture" (command 8) and "paper_body" (command 165).
struct script_record_header;
bool texture_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool paper_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
