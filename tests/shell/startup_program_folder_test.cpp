// Seeding the user's program folder from the default files beside the executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/startup/program_folder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing copy differs from its
// default, which is never empty.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets an application folder holding the resource file and one small default file per
// entry of kSeededNames. names keeps the order of that table, so names[i] belongs to
// kSeededNames[i].
class shell_startup : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        const std::string built = env ? env : TESSARO_BUILD_DIR;
        // An application folder of its own: the resources and the default files.
        fs::create_directories(app());
        fs::copy_file(built + "/TESSARO4.RSR", app() + "/TESSARO4.RSR");
        int16_t ref = OpenResFileAtPath(app() + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(ref, 0);
        // GetIndString looks in the current resource file, so this one is made current before the
        // names are read.
        UseResFile(ref);
        for (int16_t item : kSeededNames) {
            Str255 name;
            GetIndString(name, 3, item);
            // The first byte of a Pascal string is its length; zero means the list has no such
            // name.
            ASSERT_GT(name[0], 0) << item;
            names.push_back(pstring_to_std(name));
            // The item number makes each file's text different, so a copy under the wrong name
            // shows. The temporary stream closes at the end of the statement, which puts the text
            // on disk.
            std::ofstream(app() + "/" + names.back()) << "default " << item;
        }
        home_path = dir.file("user") + "/tessaro";
    }
    void TearDown() override {
        ResetResourceManager();
        ResetFileManager();
        ForgetProgramFolders();
    }
    std::string app() const { return dir.file("app"); }
    void use_home() { SetProgramFolders(home_path, app(), dir.file("cache")); }

    test_support::TempDir dir;
    std::vector<std::string> names;
    std::string home_path;
};

TEST_F(shell_startup, FirstStartCopiesEveryDefaultFile) {
    // The folders are named before the home folder exists; seeding makes it.
    use_home();
    fs::remove_all(home_path);
    ASSERT_FALSE(fs::exists(home_path));
    EXPECT_EQ(seed_program_folder(), int(std::size(kSeededNames)));
    ASSERT_TRUE(fs::is_directory(home_path));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(contents(home_path + "/" + names[i]), contents(app() + "/" + names[i]))
            << names[i];
    EXPECT_EQ(seed_program_folder(), 0);  // nothing missing the second time
}

TEST_F(shell_startup, FilesTheUserHasAreKept) {
    use_home();
    // An ofstream makes no folders, so this write relies on home_path existing after use_home().
    std::ofstream(home_path + "/" + names[1]) << "the user's own brushes";
    fs::remove(app() + "/" + names[5]);  // a default that was not installed
    // Two are not copied: names[1] is already there and names[5] has no source.
    EXPECT_EQ(seed_program_folder(), int(std::size(kSeededNames)) - 2);
    EXPECT_EQ(contents(home_path + "/" + names[1]), "the user's own brushes");
    EXPECT_FALSE(fs::exists(home_path + "/" + names[5]));
    // The first entry of kSeededNames is item 8, hence this text.
    EXPECT_EQ(contents(home_path + "/" + names[0]), "default 8");
    for (const auto& entry : fs::directory_iterator(home_path))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

}  // namespace
