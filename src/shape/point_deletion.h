#pragma once
// Deleting selected control points: joining the neighbours (the subtract tool) or severing the
// path (the delete key, Edit > Clear), and the delete back of the pen. A shape left without
// points goes, and so does a group left without members; each is one undo step and a record.
#include <cstdint>

struct cruiser;
struct shape_node;
struct script_session;
struct script_record_header;

constexpr uint16_t id_delete_back = 192;
constexpr uint16_t id_delete_control_points = 197;

// Mode 0 joins the neighbours of each deleted point, 1 severs the path there.
void delete_selected_control_points(int16_t mode);
// The deletion alone, in the undo record begun by the caller, without a record.
void delete_selected_points(int16_t mode);
// Removes the selected end point of the current path; false when there is none.
bool delete_back_control_point();

// Takes an item out of its list into the newest undo record (or frees it when there is none).
void remove_item_for_undo(cruiser* item);
// Resizes the point block to n + 1 records (n at least 0); false when it cannot.
bool resize_points(shape_node* s, int16_t n);

bool delete_back(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool delete_control_points(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
