#pragma once
// The table of the file types the program knows, with their extensions and the open dialog's
// filter texts, and the routines that name and check files by it.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_types.h"

constexpr int file_type_rows = 39;

// The 39 rows and the closing row of type 0 (extension "???").
extern FileTypeRow file_type_table[file_type_rows + 1];

// Fills the text columns from strings 4096 + 2i (extension) and 4097 + 2i (description) and
// hands the table to the platform's file dialogs and type lookup.
void install_file_type_table();

// Gives a length-prefixed name the extension of `type` (in place, never past 63 characters);
// true when the name changed. A name that has an extension keeps it unless `force`.
bool add_file_extension(unsigned char* name, OSType type, bool force);
// True with the file's type when it can be opened for reading; false after alert 18 (too many
// files open) or 347 (the name as ^1 and ^3).
bool get_file_type_checked(const FSSpec& spec, OSType* type_out);
// Alert 18 or 347 for a failed open of `name`.
void report_open_failure(OSErr err, ConstStr255Param name);
