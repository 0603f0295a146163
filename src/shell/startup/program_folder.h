#pragma once
// The user's program folder (the home folder), seeded on first start from the default files
// installed beside the executable.

// Creates the home folder when missing and copies into it each default file that it lacks
// (the main support file and the default libraries, named by string list 3 of the
// application's resources) from the application folder, with its file type and creator.
// Files already there are left alone. The number of files copied, or -1 when the folder
// cannot be made.
int seed_program_folder();
