// Only the platform layer includes Qt, pixman, FreeType, fontconfig, SANE and the POSIX headers; the
// floors of the tree include only downwards: src/platform includes only itself, src/base only
// itself and the platform.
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
                                           "arpa/", "netinet/", "netdb.h", "dirent.h", "poll.h", "sane/",
                                           "sodium"};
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

// The "..." header a source line includes, or "" for other lines.
std::string quoted_include(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    size_t open = line.find('"', i), close = line.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

// Whether a file under src/ (its first folder given) may include a header of src/.
bool include_allowed(const std::string& floor, const std::string& header) {
    auto under = [&](const char* folder) { return header.rfind(folder, 0) == 0; };
    if (floor == "platform") return under("platform/");
    if (floor == "base") return under("platform/") || under("base/");
    return true;
}

std::vector<fs::path> sources_under(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
    return files;
}

fs::path source_root() { return fs::path(TESSARO_FIXTURES).parent_path().parent_path() / "src"; }

TEST(platform_layering, FloorsIncludeOnlyDownwards) {
    struct Case {
        const char* floor;
        const char* line;
        bool allowed;
    } cases[] = {
        {"base", "#include \"base/lists.h\"", true},
        {"base", "#include \"platform/core/types.h\"", true},
        {"base", "#include \"shell/services/alerts.h\"", false},
        {"base", " #  include \"picture/tiles/picture.h\"", false},
        {"base", "#include \"lists.h\"", false},
        {"platform", "#include \"platform/core/memory.h\"", true},
        {"platform", "#include \"base/fixed_math.h\"", false},
        {"platform", "#include \"brush/stroke/stroke_engine.h\"", false},
        {"shell", "#include \"base/geometry.h\"", true},
        {"brush", "#include \"shell/services/alerts.h\"", true},
    };
    for (const Case& c : cases) {
        std::string header = quoted_include(c.line);
        ASSERT_FALSE(header.empty()) << c.line;
        EXPECT_EQ(include_allowed(c.floor, header), c.allowed) << c.floor << ": " << c.line;
    }
    EXPECT_EQ(quoted_include("// #include \"shell/x.h\""), "");

    fs::path src = source_root();
    ASSERT_TRUE(fs::is_directory(src / "base")) << src;
    std::vector<std::string> offenders;
    for (const char* floor : {"platform", "base"}) {
        for (const fs::path& file : sources_under(src / floor)) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                std::string header = quoted_include(line);
                if (!header.empty() && !include_allowed(floor, header))
                    offenders.push_back(fs::relative(file, src).string() + ": " + header);
            }
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders.front();
}

TEST(platform_layering, SystemLibrariesAreIncludedOnlyUnderThePlatformFolder) {
    EXPECT_TRUE(forbidden(system_include("#include <QtWidgets/QMenuBar>")));
    EXPECT_TRUE(forbidden(system_include("  #  include <sys/socket.h>")));
    EXPECT_TRUE(forbidden(system_include("#include <sane/sane.h>")));
    EXPECT_FALSE(forbidden(system_include("#include <vector>")));
    EXPECT_FALSE(forbidden(system_include("#include \"platform/qt/qt_host.h\"")));

    fs::path src = source_root();
    ASSERT_TRUE(fs::is_directory(src / "platform")) << src;
    std::vector<std::string> offenders;
    for (const fs::path& file : sources_under(src)) {
        fs::path rel = fs::relative(file, src);
        if (*rel.begin() == "platform") continue;
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::string header = system_include(line);
            if (!header.empty() && forbidden(header)) offenders.push_back(rel.string() + ": " + header);
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders.front();
}

}  // namespace
