#pragma once
// The shape settings dialog (Preferences > Shapes): the colouring of newly drawn paths, the
// three marker colours and the marker size, kept in the shape settings record.

// True on OK, when the record was written to the preferences file.
bool shape_settings_dialog();
