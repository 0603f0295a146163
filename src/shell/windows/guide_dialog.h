#pragma once
// The guide dialog: one guide's position in the ruler unit, its colour and lock, the colour
// for every guide, and deleting them all.
struct picture;
struct guide;

// Dialog 142 for a guide of the picture (vertical: an x position). OK stores the position,
// colour and lock, re-sorting the guide; true when the guides changed.
bool guide_dialog(picture* p, guide* g, bool vertical);
