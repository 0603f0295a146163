#pragma once
// Resize image from the menu or key: the dialog. Not built yet: nothing is resized.
void resize_image_dialog();
