/*
 * Wraps the script harness so that each test starts and ends with the brush state reset, and lets
 * tests play text and read back pixels. A script that makes a picture changes current_picture but
 * not `document`. adopt_current_picture then disposes of the old document and puts the new picture
 * in its place.
 */
#include "commands_fixture.h"

#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "pen_fixture.h"

using brush_test::reset_brush;

void brush_script_fixture::SetUp() {
    ScriptHarness::SetUp();
    reset_brush();
    make_picture(8, 8);  // starts the tile manager
}

void brush_script_fixture::TearDown() {
    // The harness knows only `document`, so a picture left by a script is adopted before its
    // teardown runs.
    if (current_picture && current_picture != document) adopt_current_picture();
    ScriptHarness::TearDown();
    reset_brush();
    reset_undo_pool();
}

bool brush_script_fixture::play_text(const std::string& text) {
    bool ok = false;
    script_test::bytes b = compile(text, &ok);
    if (!ok) return false;
    play(b);
    return true;
}

std::vector<uint32_t> brush_script_fixture::canvas() {
    std::vector<uint32_t> out;
    picture* p = current_picture;
    if (!p) return out;
    out.resize(size_t(p->width) * size_t(p->height));
    for (int16_t y = 0; y < p->height; ++y)
        read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
    return out;
}

void brush_script_fixture::adopt_current_picture() {
    if (current_picture == document) return;
    picture* made = current_picture;
    if (document && document->window) {
        // The picture of an earlier `new` goes with its window.
        make_document_current(document, document->port);
        // This call takes no argument, so the old document has to be made current first.
        close_document_window();
    } else {
        current_picture = document;
        free_picture_record(document);
    }
    document = made;
    make_document_current(made, made && made->window ? made->port : nullptr);
}
