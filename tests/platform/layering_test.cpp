// Only the platform layer includes Qt, pixman, FreeType, fontconfig, SANE and the POSIX headers; the
// floors of the tree include only downwards: src/platform includes only itself, src/base itself
// and the platform, src/ui itself, base and the platform; the subsystems include anything but
// the shell, which only the shell itself and src/main.cpp include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Matches by the start of the name, case-sensitively: "sys/" covers the whole folder, and "Q"
// covers any header beginning with a capital Q. An empty name matches nothing, so the result of
// system_include can be passed in directly.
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
    // Spaces are allowed before and after the '#', so "  #  include <sys/socket.h>" is recognised.
    // A line starting with // is not, because its first visible character is '/'. Lines are judged
    // singly, so an include inside a block comment still counts.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    // If there is no '<', open is npos and the search for '>' from there finds nothing either; the
    // next line then rejects both.
    size_t open = line.find('<', i), close = line.find('>', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    // For "#include <vector>" open is 9 and close is 16, so this takes 6 characters from position
    // 10.
    return line.substr(open + 1, close - open - 1);
}

// The "..." header a source line includes, or "" for other lines.
std::string quoted_include(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    // The search for the closing quote starts one past the opening one, otherwise it would find
    // the same quote again and return an empty name.
    size_t open = line.find('"', i), close = line.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

// Whether a file under src/ (its first folder given) may include a header of src/.
bool include_allowed(const std::string& floor, const std::string& header) {
    // Headers are compared as written, not resolved to a file. A bare "lists.h" therefore breaks
    // the rule in base, ui and platform even if it sits beside the including file; headers have to
    // be named from src/ down.
    auto under = [&](const char* folder) { return header.rfind(folder, 0) == 0; };
    if (floor == "platform") return under("platform/");
    if (floor == "base") return under("platform/") || under("base/");
    if (floor == "ui") return under("platform/") || under("base/") || under("ui/");
    if (floor == "shell" || floor == "main.cpp") return true;
    // Any other first folder counts as a subsystem, so a new folder under src/ gets this rule
    // without being listed here.
    return !under("shell/");
}

// What a line of a file (its path under src/) breaks: "file: header", or "" when nothing.
std::string offence(const std::string& file, const std::string& line) {
    std::string header = quoted_include(line);
    // For a file directly in src/ there is no slash, find gives npos, and the whole name becomes
    // the floor; that is how "main.cpp" reaches include_allowed.
    std::string floor = file.substr(0, file.find('/'));
    if (header.empty() || include_allowed(floor, header)) return {};
    return file + ": " + header;
}

// The shell headers that code below the shell still includes, until they move down a floor
// too. Nothing may join this list; a header leaves it when its last include below the shell
// goes.
const std::set<std::string> shell_headers_still_reached_from_below = {
    "shell/commands/clone_source_commands.h", "shell/commands/menu_dispatch.h",
    "shell/commands/painting_modes.h",        "shell/commands/stroke_session_commands.h",
    "shell/commands/tool_commands.h",         "shell/commands/wet_paint_commands.h",
    "shell/prefs/change_file.h",              "shell/prefs/new_picture_dialog.h",
    "shell/prefs/porting_options.h",          "shell/startup/event_loop.h",
    "shell/startup/startup.h",                "shell/startup/tablet_detection.h",
    "shell/startup/window_procs.h",           "shell/windows/brush_press_checks.h",
    "shell/windows/clipboard.h",              "shell/windows/document_actions.h",
    "shell/windows/document_cursor.h",        "shell/windows/document_icons.h",
    "shell/windows/document_list.h",          "shell/windows/document_redraw.h",
    "shell/windows/document_zoom.h",          "shell/windows/floating_windows.h",
    "shell/windows/palette_layout.h",
    "shell/windows/rulers.h",                 "shell/windows/tool_readouts.h",
    "shell/windows/view_mask_command.h",      "shell/windows/view_tools.h",
    "shell/windows/window_objects.h",
};

// Only .cpp and .h files are collected, so code under another extension would go unchecked. The
// order is whatever the directory iterator yields. A missing folder makes the iterator throw,
// which is why both tests first assert that a known subfolder exists.
std::vector<fs::path> sources_under(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
    return files;
}

// Climbs two levels from the fixtures folder: /x/tests/fixtures leads to /x/src. A trailing slash
// in the macro would use up one of the two steps and give the wrong folder.
fs::path source_root() { return fs::path(TESSARO_FIXTURES).parent_path().parent_path() / "src"; }

// The rule itself is tried first on made-up lines, both allowed and broken, so that a clean pass
// over the real tree cannot come from a rule that never objects.
TEST(platform_layering, FloorsIncludeOnlyDownwards) {
    struct Case {
        const char* file;
        const char* line;
        const char* broken;  // what the offence names; "" when the include is allowed
    } cases[] = {
        {"base/lists.cpp", "#include \"base/lists.h\"", ""},
        {"base/lists.cpp", "#include \"platform/core/types.h\"", ""},
        {"base/lists.cpp", "#include \"ui/alerts.h\"", "base/lists.cpp: ui/alerts.h"},
        {"base/sort.h", " #  include \"picture/tiles/picture.h\"", "base/sort.h: picture/tiles/picture.h"},
        {"base/sort.h", "#include \"lists.h\"", "base/sort.h: lists.h"},
        {"platform/core/memory.cpp", "#include \"platform/core/memory.h\"", ""},
        {"platform/core/memory.cpp", "#include \"base/fixed_math.h\"", "platform/core/memory.cpp: base/fixed_math.h"},
        {"platform/draw/ports.cpp", "#include \"brush/stroke/stroke_engine.h\"",
         "platform/draw/ports.cpp: brush/stroke/stroke_engine.h"},
        {"ui/alerts.cpp", "#include \"ui/dialog_placement.h\"", ""},
        {"ui/alerts.cpp", "#include \"base/pstrings.h\"", ""},
        {"ui/alerts.cpp", "#include \"network/ring_session.h\"", "ui/alerts.cpp: network/ring_session.h"},
        {"ui/text_files.cpp", "#include \"shell/startup/startup.h\"", "ui/text_files.cpp: shell/startup/startup.h"},
        {"brush/stroke/stroke_engine.cpp", "#include \"ui/preferences.h\"", ""},
        {"brush/stroke/stroke_engine.cpp", "#include \"picture/tiles/picture.h\"", ""},
        {"brush/stroke/stroke_engine.cpp", "#include \"shell/prefs/preferences.h\"",
         "brush/stroke/stroke_engine.cpp: shell/prefs/preferences.h"},
        {"effects/effect_frame.h", "#include \"shell/windows/document_window.h\"",
         "effects/effect_frame.h: shell/windows/document_window.h"},
        {"shell/startup/startup.cpp", "#include \"brush/brush_setup.h\"", ""},
        {"shell/startup/startup.cpp", "#include \"shell/prefs/preferences.h\"", ""},
        {"main.cpp", "#include \"shell/startup/entry.h\"", ""},
        {"brush/stroke/stroke_engine.cpp", "// #include \"shell/x.h\"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(offence(c.file, c.line), c.broken) << c.file << ": " << c.line;

    fs::path src = source_root();
    ASSERT_TRUE(fs::is_directory(src / "ui")) << src;
    std::vector<std::string> offenders;
    std::set<std::string> still_reached;
    for (const fs::path& file : sources_under(src)) {
        // The generic form uses '/' as separator on every platform, which offence() needs to cut
        // out the first folder.
        std::string rel = fs::relative(file, src).generic_string();
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::string broken = offence(rel, line);
            if (broken.empty()) continue;
            // offence() returns the file and header joined for the message, so the bare header is
            // extracted again to look it up in the list.
            std::string header = quoted_include(line);
            // The list works in both directions: a listed header is tolerated but noted as seen,
            // and any other offence fails the test. The loop at the end then fails for listed
            // headers nobody below the shell includes any more, so the list can only shrink.
            if (shell_headers_still_reached_from_below.count(header))
                still_reached.insert(header);
            else
                offenders.push_back(broken);
        }
    }
    // Joined into one message, so a single run shows every offending include.
    std::string all;
    for (const std::string& o : offenders) all += "\n  " + o;
    EXPECT_TRUE(offenders.empty()) << "includes that break a floor:" << all;
    for (const std::string& header : shell_headers_still_reached_from_below)
        EXPECT_TRUE(still_reached.count(header)) << header << " is no longer included below the shell: take it off the list";
}

TEST(platform_layering, SystemLibrariesAreIncludedOnlyUnderThePlatformFolder) {
    // Tries the two helpers together on sample lines before the tree is read. In the last sample
    // the quoted form gives an empty name, so a platform header with "qt" in its path is not
    // mistaken for a system one.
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
        // The first component of the relative path is the folder directly under src/, so
        // everything below platform/ is passed over at any depth.
        if (*rel.begin() == "platform") continue;
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::string header = system_include(line);
            if (!header.empty() && forbidden(header)) offenders.push_back(rel.string() + ": " + header);
        }
    }
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty vector. It names just the first offender, so there may be more after that one is
    // dealt with.
    EXPECT_TRUE(offenders.empty()) << offenders.front();
}

}  // namespace
