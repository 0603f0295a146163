// Only the platform layer includes Qt, pixman, FreeType, fontconfig and the POSIX headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool forbidden(const std::string& header) {
    static const char* const prefixes[] = {"Q", "pixman", "ft2build", "freetype", "fontconfig",
                                           "unistd.h", "sys/", "pthread.h", "dlfcn.h", "fcntl.h",
                                           "arpa/", "netinet/", "netdb.h", "dirent.h", "poll.h"};
    for (const char* p : prefixes)
        if (header.rfind(p, 0) == 0) return true;
    return false;
}

// The <...> headers a source line includes, or "" for other lines.
std::string system_include(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    size_t open = line.find('<', i), close = line.find('>', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

TEST(platform_layering, SystemLibrariesAreIncludedOnlyUnderThePlatformFolder) {
    EXPECT_TRUE(forbidden(system_include("#include <QtWidgets/QMenuBar>")));
    EXPECT_TRUE(forbidden(system_include("  #  include <sys/socket.h>")));
    EXPECT_FALSE(forbidden(system_include("#include <vector>")));
    EXPECT_FALSE(forbidden(system_include("#include \"platform/qt/qt_host.h\"")));

    fs::path src = fs::path(TESSARO_FIXTURES).parent_path().parent_path() / "src";
    ASSERT_TRUE(fs::is_directory(src / "platform")) << src;
    std::vector<std::string> offenders;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        fs::path rel = fs::relative(entry.path(), src);
        if (*rel.begin() == "platform") continue;
        std::string ext = rel.extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::string header = system_include(line);
            if (!header.empty() && forbidden(header)) offenders.push_back(rel.string() + ": " + header);
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders.front();
}

}  // namespace
