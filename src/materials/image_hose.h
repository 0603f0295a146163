#pragma once
// The nozzle the image-hose brush sprays. Nozzles are not built yet: there is never a current
// nozzle, and preparing one is noted.
struct picture;

picture* current_nozzle();
// Makes the current nozzle ready for the image-hose brush.
void prepare_image_hose();
