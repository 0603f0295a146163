// Folder references to and from paths: round trips, floppy drives and buffers too small.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files/file_paths.h"
#include "ui/folder_refs.h"
#include "support/temp_dir.h"

namespace {

TEST(shell_folder_refs, a_folder_round_trips_and_bad_paths_give_nothing) {
    test_support::TempDir dir;
    const std::string folder = dir.file("pictures");
    std::filesystem::create_directories(folder);
    folder_ref ref;
    path_to_directory_ref(folder.c_str(), &ref);
    ASSERT_NE(ref.volume, 0);
    unsigned char path[256];
    ASSERT_TRUE(directory_ref_to_path(ref, path, sizeof path));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path + 1), path[0]),
              std::filesystem::canonical(folder).string() + "/");
    // Too small a buffer: refused, left empty.
    EXPECT_FALSE(directory_ref_to_path(ref, path, 8));
    EXPECT_EQ(path[0], 0);
    // The file path of a name in the folder, and a buffer one byte short.
    const unsigned char name[] = "\x05" "a.rif";
    char full[512];
    ASSERT_TRUE(build_file_path(name, int16_t(-ref.volume), int32_t(ref.directory), full, sizeof full));
    const std::string want = std::filesystem::canonical(folder).string() + "/a.rif";
    EXPECT_EQ(std::string(full), want);
    EXPECT_FALSE(build_file_path(name, int16_t(-ref.volume), int32_t(ref.directory), full, want.size()));

    for (const char* bad : {"", "A:\\pictures", "b:/x", "/no/such/folder/here"}) {
        folder_ref r{7, 3};
        path_to_directory_ref(bad, &r);
        EXPECT_EQ(r.volume, 0) << bad;
        EXPECT_EQ(r.directory, 0u) << bad;
    }
    EXPECT_FALSE(directory_ref_to_path(folder_ref{}, path, sizeof path));
}

}  // namespace
