/*
 * Gives callers a mode they can use whatever the byte holds.
 */
#include "selection/frisket_draw.h"

#include "picture/tiles/picture.h"

uint8_t frisket_draw_mode(const picture* p) {
    if (!p || p->frisket_draw_mode > 2) return 0;
    return p->frisket_draw_mode;
}
