#pragma once
// Canvas size: margins added round the current document, the current floater or every image
// floater of the current group, from the canvas menu (margins asked) or from scripts.
#include <cstdint>

struct cruiser;
struct script_session;
struct script_record_header;

// Margins in pixels; `given` false asks them in the canvas-size dialog. Nothing without a
// document, with a shape as the current node, or on a frame stack without a floating
// selection; wet paint on the document gives message 330 and nothing else.
void resize_canvas(bool given, int16_t top, int16_t left, int16_t bottom, int16_t right);
// Every image floater of the group and of its subgroups gets the margins; the group's bounds
// follow.
void enlarge_group_canvas(cruiser* group, int16_t top, int16_t left, int16_t bottom, int16_t right);
void record_canvas_size(int16_t top, int16_t left, int16_t bottom, int16_t right);
bool canvas_size_script_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
