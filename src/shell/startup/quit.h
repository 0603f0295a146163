#pragma once
// Quitting: the documents, the ring, the background recording, the preferences, the scratch file
// and the tablet are put away before the program ends.

// True when the program may end (also when it has quit already), false when quitting is
// refused (the quit item is disabled, a movie plays, the mosaic dialog is up) or cancelled.
bool do_quit();
