#pragma once
// Distort: the current image floater, shape or group of shapes mapped onto any convex
// four-cornered figure by a projective mapping. An image floater is resampled into a new
// floater that takes its place (undo kind 8); shapes have every anchor and control moved.
// The figure is set by dragging eight handles over the document window, or comes from a
// played `distort` record.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"
#include "script/handler.h"

struct cruiser;
struct frisket;
struct picture;

constexpr uint16_t distort_command_id = 43;

// The working record of one distortion; its 33 doubles are the record's double block.
struct distort_quad {
    cruiser* source = nullptr;
    // The images of the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1): x then y of each.
    double quad1[8]{};
    // The images of its edge midpoints (0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5).
    double quad2[8]{};
    // x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1): a, d, g, b, e, h, c, f.
    double forward[8]{};
    // The adjoint rows (m11 W, m12 H, m13), (m21 W, m22 H, m23), (m31 W, m32 H, m33).
    double inverse[9]{};
};

// The source's width and height: an image floater's pixels, a shape's or group's bounds.
void distort_source_size(const cruiser* source, double* width, double* height);
// Fills the forward and inverse mapping from quad1 and the source's size. False (the mapping
// left unusable) for a degenerate figure: corners on one line, or not finite.
bool compute_quad_mapping(distort_quad* quad);
void compute_edge_midpoints(distort_quad* quad);
void distort_forward(const distort_quad& quad, double u, double v, double* x, double* y);

// Resamples the source floater into `destination` through the inverse mapping (nine samples a
// pixel when oversampled); the mask byte resampled too with keep_mask, else made from the
// mapped friskets. False without a row buffer (nothing drawn).
bool render_distorted_floater(distort_quad* quad, picture* destination, bool oversampled, bool keep_mask);
// One frisket's points (holes and curves too) through the forward mapping of (x / W, y / H).
void distort_frisket(frisket* f, const distort_quad& quad, double width, double height);

// Applies the quad to the current node of the current document, one undo step. False, with
// an alert where the user should know, when nothing was changed.
bool apply_distort(distort_quad* quad, bool oversampled);
void record_distort(const distort_quad& quad, bool oversampled);
bool distort(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);

// Menu 168 item 3: floats the selection when no floater is, then the handles' session.
void distort_menu_command();
// The session with dialog 63: true when it ended with OK and the distortion applied.
bool distort_dialog();
// The outline and the eight handles in XOR over the document window (drawn twice: erased).
void draw_distort_feedback(picture* document, distort_quad* quad);
// Whether the window point lies on the handle at (x, y) in document pixels.
bool hit_quad_handle(picture* document, double x, double y, Point mouse);
// The figure the session shows now (tests).
const distort_quad& distort_session_quad();
