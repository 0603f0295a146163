// What the library items fuzz build leaves out: alerts and strings, the document list and
// windows, undo, the wet layer, mosaics, shapes, pyramids, the nozzle note, colour sampling
// for icons and the frisket chunk (which its own target reads). Pictures are freed plainly.
#include <cstdint>

#include "base/lists.h"
#include "brush/stroke/dab_laying.h"
#include "floater/composite_row.h"
#include "floater/floater_services.h"
#include "materials/image_hose.h"
#include "materials/library_openers.h"
#include "mosaic/mosaic_tiles.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "shape/frisket_chunk.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/text_files.h"
#include "ui/volumes.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"

// Lets library items be read, drawn as icons and deleted without the rest of the program, by
// answering each outside call with a fixed value, an empty result or nothing at all. The picture
// calls are the exception: they do real allocation and release. The state accessors hand out
// objects that live as long as the process, so what one input writes there is still present for
// the next.
BlendNoiseState blend_noise_ring;
picture* current_picture = nullptr;

// A zero length byte is all an empty Pascal string needs; the bytes after it are left as they
// were.
void GetIndString(unsigned char* out, int16_t, int16_t) { out[0] = 0; }
void NumToString(int32_t, unsigned char* out) { out[0] = 0; }
void ParamText(ConstStr255Param, ConstStr255Param, ConstStr255Param, ConstStr255Param) {}
int16_t text_alert(const char*) { return 1; }
int16_t message_alert(int16_t) { return 1; }
int16_t note_alert_centered(int16_t) { return 1; }
OSErr flush_volume(int16_t) { return 0; }
void set_text_memory_keeper(const text_memory_keeper&) {}

library_openers_state& library_openers() {
    // Built on the first call and shared by later ones, so callers may keep the reference and see
    // each other's changes.
    static library_openers_state s;
    return s;
}
image_hose_state& image_hose() {
    static image_hose_state s;
    return s;
}
document_window_state& document_windows() {
    static document_window_state s;
    return s;
}
// Reports failure without writing the description, so a caller has nothing to read from it.
bool parse_nozzle_description(const unsigned char*, const picture*, nozzle_description*) { return false; }
void format_nozzle_description(const nozzle_description&, unsigned char* note) { note[0] = 0; }

// The file record is ignored; the size and the rows_follow flag go straight through, height before
// width.
picture* new_document_picture(int16_t height, int16_t width, const document_file_record*, bool rows_follow) {
    return new_picture(height, width, rows_follow);
}
void free_picture_record(picture* p) {
    if (!p) return;
    // The note hangs from the node inside the picture record, so it has to be freed while that
    // record still exists.
    free_note_text(&p->node);
    release_picture(p);
}
uint32_t get_picture_pixel(picture*, int16_t, int16_t) { return 0x00FFFFFF; }
uint32_t sample_color_at(picture*, int16_t, int16_t, Fixed) { return 0x00FFFFFF; }
uint32_t group_color_at(cruiser*, int32_t, int32_t) { return 0x00FFFFFF; }
void invalidate_image_rect(picture*, const Rect*) {}
// With no newest record and nothing to free, a caller trying to regain memory from undo is told at
// once that there is none.
undo_record* newest_undo_record(picture*) { return nullptr; }
bool undo_free_oldest() { return false; }
void prepare_wet_tile(picture*, int32_t, int32_t, bool) {}
void free_picture_mosaic(picture*) {}
void release_pyramid_image(void*) {}
void shape_node_dispose(cruiser*) {}

Handle pack_frisket_chunk(const list_node*, uint16_t, bool) { return nullptr; }
// Succeeds without looking at the bytes or adding to the list, so frisket data does not decide
// whether an item is accepted.
bool unpack_frisket_chunk(list_node*, const uint8_t*, size_t, bool, const unsigned char*) { return true; }
// Resetting the head without visiting any nodes is enough because the unpacking above never links
// one in.
void dispose_frisket_list(list_node* head) { list_init(head); }
