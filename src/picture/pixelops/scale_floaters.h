#pragma once
// Scaling floaters and enlarging canvases. A scaled image floater is a new picture of the new
// size, resampled from the old one, put in the old one's place (undo kind 11 puts the old one
// back); a group scales its members about its centre. A canvas grows (or a floater's shrinks
// at the bottom and right) by margins, the new area in the paper colour with mask byte 255,
// and what lives in picture coordinates moves by the top and left margins.
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"

struct cruiser;
struct picture;
struct undo_record;

constexpr uint16_t scale_floaters_command = 78;
constexpr uint16_t canvas_size_command = 135;

// On a kind-11 record's node entries: `a` is the floater that goes back on undo, `b` the one
// in the tree now.
struct floater_swap_entry {
    list_node links{};
    cruiser* a = nullptr;
    cruiser* b = nullptr;
};

// The new floater takes the old one's place in the tree; the old one goes to the record's
// removed pictures with a swap entry that puts it back (false when the entry cannot be made).
bool swap_in_floater(picture* old_floater, picture* fresh, undo_record* r);
// What a replacement floater takes over from the one it replaces (name, note, methods,
// opacity, masking, mask border); not its friskets or bounds.
void take_over_floater(picture* to, picture* from);
// When the old floater was the document's current node and the new one is selected, the new
// one becomes current, with the working rectangle.
void hand_over_current_floater(picture* doc, picture* old_floater, picture* fresh);

// The scale dialog (162) for a node of the current document: the remembered percentage, then
// the node scaled as one undo step. True when something was scaled.
bool scale_floaters_dialog(cruiser* node);
// Scales a node by scale (16.16) into the record: an image floater about the centre of the
// group it is scaled with (its own centre on its own), a group's members about the group's.
// A floater whose new side would fall below 1 or pass 32,767, or that cannot be made or
// resampled, stays as it was. Shapes stay as they are.
void scale_floater(cruiser* node, Fixed scale, undo_record* record);
// The remembered percentage (100 at first).
int16_t scale_floaters_percentage();
void reset_scale_floaters();

// The margins dialog (163) for a picture: a document (or a group) takes margins of 0 or more;
// a floater may lose rows and columns at the bottom and right down to a side of 0. True with
// the margins on OK.
bool canvas_size_dialog(picture* target, int16_t* top, int16_t* left, int16_t* bottom, int16_t* right);
// Replaces a floater of the current document by a copy enlarged by the margins, on the
// current document's newest undo record. A document is enlarged in place, as its own undo
// step: a new picture record would carry over undo records whose tiles lie at the old
// positions. False, with nothing changed, when a side would pass 32,767 (or fall below 0) or
// memory runs short.
bool enlarge_canvas(picture* p, int16_t top, int16_t left, int16_t bottom, int16_t right);
// Enlarges a document's canvas in place as an undo step of kind 24; false, with nothing
// changed, for margins that take a side past 32,767 or below 1, or when memory runs short.
bool enlarge_document_canvas(picture* p, int16_t top, int16_t left, int16_t bottom, int16_t right);

// A floater's mask-border distance: the least of 1000.0 and the distances from its edges to
// the union of its friskets' bounds (groups by their members; with mask_only, those rendered
// into the mask), but not below its lower limit.
void fit_mask_border(picture* floater, bool mask_only);

// Undo kind 11: each entry's two floaters change places in the tree.
void apply_floater_swap_undo(undo_record* r);
// What moves with a canvas-size change by (dv, dh): the working rectangle, the top-level
// nodes, the marked friskets, the annotations and the zoom centre.
void move_canvas_contents(picture* p, int16_t dv, int16_t dh);
