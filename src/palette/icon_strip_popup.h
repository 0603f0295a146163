#pragma once
// The pop-up menu behind the third icon of a document window's icon strip. The palettes are
// not built yet: the press is noted and nothing is chosen.
struct EventRecord;

void icon_strip_popup(const EventRecord* event);
