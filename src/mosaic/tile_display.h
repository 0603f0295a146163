#pragma once
// The mosaic's overlays in the document window.
struct picture;
struct mosaic_tile;

// The outline of every selected tile in red, over the picture's window (its port current).
void draw_mosaic_tile_outlines(picture* p);
// One tile's outline in red, or in the grout colour (the port current).
void draw_selected_tile(picture* p, const mosaic_tile* t);
void draw_unselected_tile(picture* p, const mosaic_tile* t);
// Every grout outline, or every tile outline, in exclusive or over the picture's window.
void draw_grout_outlines(picture* p);
void draw_tile_outlines(picture* p);
