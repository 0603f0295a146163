#pragma once
// The mosaic's overlays in the document window.
struct picture;
struct mosaic_tile;

// The outline of every selected tile in red, over the picture's window (its port current).
void draw_mosaic_tile_outlines(picture* p);
void draw_selected_tile(picture* p, const mosaic_tile* t);
