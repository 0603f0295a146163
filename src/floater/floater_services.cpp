// The least of the floater services until the floaters subsystem lands.
#include "floater/floater_services.h"

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "selection/floater_adjuster.h"
#include "shell/commands/menu_enabling.h"
#include "shell/services/geometry.h"
#include "shell/windows/current_document.h"

void release_pyramid_image(void*) {}

void resync_current_floater() {
    picture* p = current_picture;
    if (!p) return;
    cruiser* front = nullptr;
    if (get_selected_items_rect(nullptr, nullptr, &front) && front) {
        p->node.selected = 1;
        p->selection_floating = 1;
        p->current_cruiser = front;
        p->node.bounds = front->bounds;
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
    } else {
        p->node.selected = 0;
        p->selection_floating = 0;
        p->current_cruiser = nullptr;
        p->item_masking_on = 0;
        p->item_masking_sense = 0;
    }
    refresh_floater_controls(1);
    adjust_menus();
}

void update_floater_selection() {
    if (current_picture) clear_floater_selection(&current_picture->node);
    refresh_floater_controls(0);
}

void update_transformed_picture(picture*) {}

void refresh_floater_controls(int) {}
