// The program as a process of its own: started headless, File > New (OK in the New picture
// dialog), File > Quit (Close in the close alert); it must end with status 0 and, built with
// the sanitizers, leak nothing of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/temp_dir.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(shell_process, new_then_quit_exits_cleanly_and_frees_what_it_made) {
    test_support::TempDir dir;
    const std::string exe = std::string(TESSARO_BUILD_DIR) + "/tessaro";
    ASSERT_EQ(std::system(("test -x '" + exe + "'").c_str()), 0) << exe;
    // Leaks inside the font library are its own, not the program's.
    const std::string suppressions = dir.file("lsan.txt");
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    // A private network namespace keeps the single-instance socket apart from any other copy
    // running on this machine; where that is not allowed the program runs as it is.
    const bool private_net = std::system("unshare -rn true >/dev/null 2>&1") == 0;
    const std::string out = dir.file("out.txt");
    const std::string command = "env XDG_DATA_HOME='" + dir.file("data") + "' XDG_CACHE_HOME='" + dir.file("cache") +
                                "' QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:exitcode=23"
                                " LSAN_OPTIONS=suppressions='" + suppressions +
                                "' TESSARO_INPUT=m186.1,k13,m186.24,k13 timeout 120 " +
                                (private_net ? "unshare -rn " : "") + "'" + exe + "' >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string printed = read_all(out);
    ASSERT_TRUE(WIFEXITED(status)) << printed;
    EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
    EXPECT_EQ(printed.find("LeakSanitizer"), std::string::npos) << printed;
    // The new document was there to be closed: its close asked with alert 69.
    EXPECT_NE(printed.find("alert 69"), std::string::npos) << printed;
}

}  // namespace
