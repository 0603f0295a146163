#pragma once
// Document actions the shell shares between its commands.
struct picture;

// Alert 69 (Close, Cancel) before a document is closed; true when the close may go on.
bool confirm_close(picture* p);
