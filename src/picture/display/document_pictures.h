#pragma once
// Document pictures: the release used for documents.
struct picture;

// Frees a picture record with everything a document holds: its canvas, wet and third layers,
// its layer tree, its undo and redo records, then the record through release_picture. Null is
// ignored.
void free_picture_record(picture* p);
