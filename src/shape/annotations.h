#pragma once
// Colour annotations: a line from a sample point of a picture to a label point, labelled with
// the name of the current colour set's entry nearest to the colour shown at the sample ("*"
// appended when not exact). They belong to the document or an image floater (points relative
// to its top-left), are drawn over the document, read from the native file's 'ANNO' section,
// made in the annotate dialog and recorded as `annotation`.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct picture;
struct annotation_record;
struct script_session;
struct script_record_header;

constexpr uint16_t id_annotation = 87;
constexpr int16_t annotate_dialog_id = 119;
constexpr int16_t annotations_menu_id = 140;
constexpr int32_t anno_record_bytes = 40;

struct annotation_state {
    annotation_record* selected = nullptr;  // while the annotate dialog runs
    picture* selected_owner = nullptr;
};
annotation_state& annotations();

// Source and destination in the document's image pixels; nothing unless the target is a picture.
void new_annotation(picture* document, picture* target, Point source, Point destination);
void annotation_rect(picture* document, picture* owner, const annotation_record* a, Rect* out);
// The text box of an annotation from its window points, for a text `width` pixels wide.
Rect annotation_text_box(Point source, Point destination, int16_t width);
void draw_annotations(picture* document, picture* p);
bool has_annotations(picture* p);
void annotation_bounds(picture* document, picture* p, Rect* out);
annotation_record* find_annotation_at(picture* document, picture* node, Point window, picture** owner);
// One record per 40 bytes of the section (trailing bytes ignored); stops when memory fails.
void read_annotations(picture* p, Handle section);
void relabel_annotation(picture* document, picture* owner, annotation_record* a, uint32_t colour);
bool copy_annotations(picture* destination, const picture* source);

// Menu 140: item 1 shows or hides them, item 2 runs the annotate dialog.
void toggle_annotations_shown();
void set_annotations_item_text();
void annotate_command();

bool annotation(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
