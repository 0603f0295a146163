#include "shape/shape_keys.h"

#include "shell/services/stand_in_log.h"

bool shape_points_edited(uint16_t) { return false; }
void shape_key_home() { note_stand_in("shape_key_home"); }
void shape_key_end() { note_stand_in("shape_key_end"); }
void shape_key_page_up() { note_stand_in("shape_key_page_up"); }
void shape_key_page_down() { note_stand_in("shape_key_page_down"); }
void finish_pen_path() { note_stand_in("finish_pen_path"); }
void delete_selected_control_points(int16_t flag) {
    note_stand_in("delete_selected_control_points", {flag});
}
bool delete_back_control_point() {
    note_stand_in("delete_back_control_point");
    return false;
}
void nudge_shapes(Fixed dh, Fixed dv) {
    note_stand_in("nudge_shapes", {dh, dv});
}
