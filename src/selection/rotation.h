#pragma once
// Turning the current floater by any angle: three shears (horizontal, vertical, horizontal)
// with linear resampling of each row or column into a new picture that replaces the floater,
// its friskets turned with it. A positive angle turns counter-clockwise on the screen.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "script/handler.h"

struct picture;

struct rotation_state {
    float angle = 0;  // degrees: the dialog's, the command's and the record's
};
rotation_state& rotation();

// One resampled row or column: exactly m destination pixels from n source pixels shifted by
// `offset` pixels, the uncovered ends taking the nearest edge pixel with mask byte 255
// (outside_edge) or 0.
void shear_row(const uint32_t* source, int32_t n, int32_t m, double offset, uint32_t* destination,
               bool outside_edge);
// The turned copy of an image floater, or null (out of memory, cancelled during the first
// pass, or not an image: a shape gets its message). The picture is not changed.
picture* rotate_picture(picture* floater, double radians, uint8_t keep_mask);
// Turns the current floater by rotation().angle, one undo step (kind 8, command 44). False
// when nothing was turned.
bool apply_rotation();
// Menu 168 item 1: floats the selection when it does not float, then the rotate dialog.
void do_rotate();
// Dialog 42: the angle, -180 to 180; true when it turned something.
bool rotate_dialog();

// The dialog's outline preview: four points (x then y, picture pixels), top-left, top-right,
// bottom-right, bottom-left.
struct rotate_quad_points {
    double x[4] = {}, y[4] = {};
};
rotate_quad_points rect_to_quad(const struct Rect& r);
// Each corner turned about the centre by `radians` (the 16.16 sine and cosine).
void rotate_quad(rotate_quad_points* q, double radians, double cx, double cy);
// Inverted 5-by-5 squares at the corners and the outline, in XOR: twice erases.
void draw_quad(picture* p, const rotate_quad_points& q);
// The quad the rotate dialog shows now (tests).
const rotate_quad_points& rotate_preview_quad();

// The rotate and scale dialogs' filter: a press in the content of the current document's
// window answers document_press_item and is kept, local to that window.
constexpr int16_t document_press_item = 100;
// While `redraw` is set, an update of the current document's window redraws the window and
// then calls it, so the dialog's outline stays drawn.
Boolean document_press_filter(DialogPtr dialog, EventRecord* event, int16_t* item);
void set_document_update_routine(void (*redraw)(EventRecord* event));
Point document_press_point();
// A window point on a quad point's handle: from the point's window position less 2 to it
// plus 3 on each axis.
bool quad_corner_hit(picture* p, double x, double y, Point mouse);
// A window point of the document in picture pixels, as doubles.
void window_point_to_image(picture* p, Point window, double* x, double* y);

void record_rotate();
bool rotate_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// Replacing a floater by a new one as one undo step of kind 8 (command `command_id`): the new
// floater takes the old one's place, bounds centred on the old ones (an odd difference going
// bottom and right), its name and attributes.
void replace_floater_centred(picture* document, picture* old_floater, picture* fresh, uint16_t command_id,
                             bool set_masking);
// The same with the new floater's bounds given.
void replace_floater_at(picture* document, picture* old_floater, picture* fresh, const Rect& bounds,
                        uint16_t command_id, bool set_masking);
