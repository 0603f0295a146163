#pragma once
// The current document: its picture (null when no document is current).
struct picture;

extern picture* current_picture;
