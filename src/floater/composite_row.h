#pragma once
// Rows of a document as it is displayed, for readers that take pixels "as seen" (cloning).
#include <cstdint>

struct picture;

// count pixels of row y from column x of the picture's canvas with the visible floaters over
// it. The floater layer does not composite floaters into rows yet: the row is the canvas's.
// A span outside the picture's tiles is left as it was.
void composite_document_row(picture* p, int16_t y, int16_t x, int16_t count, uint32_t* buffer);

// The scratch row the compositor may use (a caller's buffer, at least as wide as any row it
// asks for); null: none.
void set_composite_scratch_row(uint32_t* row);
uint32_t* composite_scratch_row();
// Forgets the scratch row.
void free_composite_row();
