#pragma once
// File types and creators. Linux files have none, so a file's four-character type comes from
// its extension through the file-type table the program hands over at start-up (compared
// case-insensitively, with the other common spellings .tiff, .jpeg, .jpe and .pict); a file
// whose name says nothing is typed by its contents when it is a picture or a movie. Such a
// file's creator is the table's creator.
//
// A type or creator set with SetFInfo is kept in memory for the session. For a file whose
// extension says nothing, the type is also kept in the extended attribute "user.tessaro.type"
// where the file system allows (silently not, elsewhere), so it is found again next time.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/types.h"

// The Finder information of a file.
struct FInfo {
    OSType fdType;
    OSType fdCreator;
    uint16_t fdFlags;
    Point fdLocation;
    int16_t fdFldr;
};

// One row of the program's file-type table: the type, a three-character extension (shorter
// ones end with a NUL inside the three), and the dialog's filter text.
struct FileTypeRow {
    OSType type;
    char extension[3];
    char description[33];
};
static_assert(sizeof(FileTypeRow) == 40);

// Takes a copy of the table: `count` rows, or fewer when a row of type 0 comes first.
// `creator` is answered as the creator of every file whose type the table gives.
void SetFileTypeTable(const FileTypeRow* rows, size_t count, OSType creator);
// The rows handed over (for the file dialogs).
size_t FileTypeTableSize();
const FileTypeRow* FileTypeTableRow(size_t index);

// The type the table gives a file name's extension, or 0.
OSType file_type_for_name(const std::string& name);
// The table's extension of a type (without the dot), or "" when the table has none.
std::string extension_for_file_type(OSType type);
// The table's extension of a type and the other spellings that name it (for the dialogs'
// filters); empty when the table has none.
std::vector<std::string> extensions_for_file_type(OSType type);
