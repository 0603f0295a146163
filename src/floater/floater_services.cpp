// The least of the floater services until the floaters subsystem lands.
#include "floater/floater_services.h"

#include "picture/tiles/picture.h"

void release_pyramid_image(void*) {}

void resync_current_floater() {}

void update_transformed_picture(picture*) {}

void refresh_floater_controls(int) {}
