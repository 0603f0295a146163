#pragma once
// FSSpecs and the paths scripts record: a path is the file's full path with every
// separator a colon (":home:ann:pictures:photo.RIF"), so that a recorded script names the same
// file wherever it is played.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"

// The volume and directory of the current default directory, with the name.
void file_spec_in_default_dir(FSSpec* spec_out, ConstStr255Param name);
// Every backslash of a length-prefixed string becomes a colon.
void backslashes_to_colons(unsigned char* name);
// A recorded path back to a spec: a colon not followed by a second colon becomes a
// backslash, the text after the last backslash is the name, the part before it the folder
// (volume 0 and directory 0 when that folder does not exist); a plain name is taken in the
// default directory.
void path_to_file_spec(ConstStr255Param path, FSSpec* spec_out);
// The full path of a spec with backslashes (length-prefixed); false when the folder is not
// known or the path does not fit in 255 characters.
bool build_file_path(int16_t volume, int32_t directory, ConstStr255Param name, unsigned char* path_out);
// The same with colons, the form recorded in scripts.
bool file_spec_to_colon_path(const FSSpec& spec, unsigned char* path_out);

// The real path of a spec's file, when it names a regular file (not a folder, device or pipe).
bool spec_names_regular_file(const FSSpec& spec, std::string* real_path = nullptr);
// True when the spec names a regular file inside the folder of a working-directory volume.
bool spec_inside_folder(const FSSpec& spec, int16_t folder_volume);
// True when the spec's file lies inside one of the program's folders.
bool spec_inside_program_folders(const FSSpec& spec);
