#pragma once
// The press on the third icon of a document window's icon strip, its size area: the picture
// size pop-up shows while the button is held.
struct EventRecord;

void icon_strip_popup(const EventRecord* event);
