/*
 * Wraps each compiler command between opening the output and writing it. When open_compiler_output
 * fails, the command returns before any compiling or deleting. The full rebuild adds a
 * deferred-output stage and ends the program on success.
 */
#include "palette/palette_maintenance.h"

#include "document/commands/batch_compile.h"
#include "network/ring_session.h"
#include "palette/compiler/palette_description.h"
#include "palette/compiler/palette_documents.h"
#include "picture/tiles/scratch_file.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/startup.h"

void compile_palette_description() {
    if (!open_compiler_output()) return;
    compile_current_picture_notes();
    write_compiler_output();
}

void load_icons_file() {
    if (!open_compiler_output()) return;
    compile_icons_document();
    write_compiler_output();
}

void compile_file_list() {
    if (!open_compiler_output()) return;
    reset_palette_compiler_build();
    batch_compile_file_list();
    write_compiler_output();
}

bool pack_all_palettes() {
    if (!open_compiler_output()) return false;
    reset_palette_compiler_build();
    // Set before the palettes are deleted, so that deletion, compiling and packing all run with
    // output deferred.
    compiler_defers_output() = true;
    delete_all_palettes();
    batch_compile_file_list_logged();
    const bool packed = repack_changed_palettes();
    // Cleared before the result is tested, so neither exit leaves the flag set.
    compiler_defers_output() = false;
    if (!packed) {
        // Nothing of the run reaches the file: it keeps the interface it had.
        SetResFileWritable(startup().app_resource_file, false);
        text_alert("A palette could not be packed: the interface file was left as it was.");
        return false;
    }
    // The output is written before the scratch file and the ring session are shut down and the
    // quit message is posted.
    write_compiler_output();
    close_scratch_file();
    stop_ring_session();
    post_quit_message();
    return true;
}
