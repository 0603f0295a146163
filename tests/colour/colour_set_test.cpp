// The colour set in memory and in its file: the nearest entry, the 256-entry limit, the file
// read back as written, damaged files refused whole, a failed write that keeps the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/colour_set.h"
#include "colour/current_colors.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "support/temp_dir.h"

namespace {

// Here the colour set is called directly, without starting the program: some tests work on it in
// memory, the others on resource files in a temporary folder. Entries are appended, saved under
// the name the set carries, and loaded back. Loading sets that name even when no such file exists,
// which is why a test loads a new name before its first save. The set, the current colours, the
// alert log and the file and resource managers are global, so each test resets what it relies on.
constexpr ResType kSetType = 0x50435354;  // 'PCST'

// Builds a length byte followed by the text. The length must fit in one byte, so at most 255
// characters. A pointer from data() on an unnamed result lasts only until the end of the full
// expression, which is enough for passing it to a call.
std::vector<unsigned char> pname(const std::string& s) {
    std::vector<unsigned char> out(s.size() + 1);
    out[0] = uint8_t(s.size());
    std::memcpy(out.data() + 1, s.data(), s.size());
    return out;
}

std::string text_of(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class colour_set_file : public ::testing::Test {
protected:
    void SetUp() override {
        // The home folder must exist before files are created in it. It is passed for both of the
        // first two folders, and path() builds names in the same place.
        std::filesystem::create_directories(dir.file("home"));
        SetProgramFolders(dir.file("home"), dir.file("home"), dir.file("cache"));
        ResetResourceManager();
        ResetFileManager();
        reset_color_set();
        reset_current_colors();
        alerts_reset();
    }
    // This runs before the dir member is destroyed, so the managers are reset while the temporary
    // folder object still exists.
    void TearDown() override {
        reset_color_set();
        ResetResourceManager();
        ResetFileManager();
        ForgetProgramFolders();
    }
    std::string path(const char* name) const { return dir.file("home") + "/" + name; }
    // A colour-set file whose 'PCST' 0 holds `bytes` (none at all when `with_resource` is off).
    void write_raw(const char* name, const std::vector<uint8_t>& bytes, bool with_resource = true) {
        ASSERT_EQ(CreateResFileAtPath(path(name)), noErr);
        int16_t ref = OpenResFileAtPath(path(name), fsRdWrPerm);
        ASSERT_GT(ref, 0);
        // AddResource adds to the current resource file, so the new file is made current first.
        UseResFile(ref);
        if (with_resource) {
            Handle h = NewHandle(Size(bytes.size()));
            // An empty vector may have a null data(), so the copy is skipped and a resource of
            // zero bytes is added.
            if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
            AddResource(h, kSetType, 0, nullptr);
            ASSERT_EQ(ResError(), noErr);
        }
        // After AddResource the handle belongs to the resource file, so it is not disposed of
        // here; closing the file writes it out.
        CloseResFile(ref);
    }
    void load(const char* name) {
        auto n = pname(name);
        load_color_set_file(1, n.data(), kHomeVRefNum);
    }
    test_support::TempDir dir;
};

TEST(colour_set, nearest_entry_by_squared_distance_first_of_equals) {
    reset_color_set();
    // The outputs start with values the empty-set answer must overwrite: index -1, not exact, and
    // a name of length 0.
    bool exact = true;
    int16_t index = 7;
    unsigned char name[color_set_name_bytes];
    std::memset(name, 'x', sizeof name);
    find_nearest_color_set_entry(0x102030, &exact, &index, name);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(exact);
    EXPECT_EQ(name[0], 0);

    ASSERT_TRUE(append_color_set_entry(0x000000, pname("black").data()));
    ASSERT_TRUE(append_color_set_entry(0x020000, pname("two").data()));
    ASSERT_TRUE(append_color_set_entry(0x000002, pname("blue two").data()));
    struct {
        uint32_t rgb;
        int16_t index;
        bool exact;
        const char* name;
    } cases[] = {
        {0x010000, 0, false, "black"},    // 1 from black, 1 from (2, 0, 0): the first wins
        {0x020000, 1, true, "two"},
        {0x030000, 1, false, "two"},
        {0x000001, 0, false, "black"},    // a tie with blue two
        {0x000003, 2, false, "blue two"},
        {0xFFFFFF, 1, false, "two"},      // 253² + 255² + 255² against 255² × 3 from black
    };
    // For white, blue two is as near as two: 255² + 255² + 253² is the same 194059, against 195075
    // from black, so the earlier entry wins.
    for (const auto& c : cases) {
        find_nearest_color_set_entry(c.rgb, &exact, &index, name);
        EXPECT_EQ(index, c.index) << std::hex << c.rgb;
        EXPECT_EQ(exact, c.exact) << std::hex << c.rgb;
        EXPECT_EQ(text_of(name), c.name) << std::hex << c.rgb;
    }
}

TEST(colour_set, the_257th_colour_is_refused_with_an_alert) {
    reset_color_set();
    alerts_reset();
    for (int i = 0; i < 256; ++i) {
        // add_color_to_set takes its colour from current_color, so that is set before each call.
        current_colors().current_color = uint32_t(i);
        add_color_to_set();
    }
    ASSERT_EQ(color_set().entries.size(), 256u);
    EXPECT_TRUE(color_set().changed);
    EXPECT_TRUE(alert_log().empty());
    current_colors().current_color = 0xABCDEF;
    add_color_to_set();
    EXPECT_EQ(color_set().entries.size(), 256u);
    // The last entry is still the 256th colour, 255, so the refused one did not replace it.
    EXPECT_EQ(color_set().entries.back().rgb, 255u);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_NE(alert_log()[0].text.find("256"), std::string::npos);
    reset_color_set();
}

TEST(colour_set, names_are_cut_to_thirty_characters) {
    reset_color_set();
    ASSERT_TRUE(append_color_set_entry(0x123456, pname(std::string(40, 'n')).data()));
    EXPECT_EQ(color_set().entries[0].name[0], 30);
    const std::vector<uint8_t> bytes = color_set_bytes(color_set().entries);
    // A two-byte count, then 36 bytes an entry: four for the colour, one for the name length and
    // 31 for the name. Numbers are stored high byte first.
    ASSERT_EQ(bytes.size(), 2u + 36u);
    EXPECT_EQ(be::get16(bytes.data()), 1);
    EXPECT_EQ(be::get32(bytes.data() + 2), 0x123456u);
    EXPECT_EQ(bytes[6], 30);
    EXPECT_EQ(bytes[6 + 31], 0);  // room for a zero after the name
    reset_color_set();
}

TEST_F(colour_set_file, a_missing_file_gives_an_empty_set_of_that_name) {
    load("Nowhere.PCS");
    EXPECT_TRUE(color_set().entries.empty());
    EXPECT_EQ(text_of(color_set().file_name), "Nowhere.PCS");
    EXPECT_FALSE(color_set().changed);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(colour_set_file, saved_entries_load_again_in_order_with_their_names) {
    load("Mine.PCS");
    ASSERT_TRUE(append_color_set_entry(0xFF0000, pname("Vermilion").data()));
    // A null name is accepted and reads back as an empty one.
    ASSERT_TRUE(append_color_set_entry(0x00FF00, nullptr));
    ASSERT_TRUE(append_color_set_entry(0x0000FF, pname("Ultramarine").data()));
    // Set by hand, so that the check after the save shows the save clearing it.
    color_set().changed = true;
    ASSERT_TRUE(save_color_set_file());
    EXPECT_FALSE(color_set().changed);
    FInfo info{};
    ASSERT_EQ(GetFInfo(pname("Mine.PCS").data(), kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, kSetType);
    EXPECT_EQ(info.fdCreator, OSType(0x51565833));  // 'QVX3'

    reset_color_set();
    // Forgets open resource files too, so the entries must come from the file on disk and not from
    // memory.
    ResetResourceManager();
    load("Mine.PCS");
    ASSERT_EQ(color_set().entries.size(), 3u);
    const uint32_t want_rgb[] = {0xFF0000, 0x00FF00, 0x0000FF};
    const char* want_name[] = {"Vermilion", "", "Ultramarine"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(color_set().entries[size_t(i)].rgb, want_rgb[i]);
        EXPECT_EQ(text_of(color_set().entries[size_t(i)].name), want_name[i]);
    }
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(colour_set_file, damaged_files_get_an_alert_and_an_empty_set) {
    // Appends one 36-byte entry with a zeroed name field. The two-byte count is not its business;
    // each caller puts that in first.
    auto entry = [](std::vector<uint8_t>& b, uint32_t rgb, uint8_t name_length) {
        be::Appender a(b);
        a.u32(rgb);
        a.u8(name_length);
        a.zeros(31);
    };
    // All 257 entries really follow the count, so the limit is the only rule broken.
    std::vector<uint8_t> over_256{0x01, 0x01};  // 257
    for (int i = 0; i < 257; ++i) entry(over_256, uint32_t(i), 0);
    // The count says 3, which needs 110 bytes, but two entries make only 74.
    std::vector<uint8_t> past_data{0x00, 0x03};
    entry(past_data, 1, 0);
    entry(past_data, 2, 0);
    // A length of 31 would still fit the 31-byte field, but it leaves no room for the closing zero
    // and is over the limit of 30.
    std::vector<uint8_t> long_name{0x00, 0x01};
    entry(long_name, 1, 31);
    std::vector<uint8_t> half_entry{0x00, 0x01, 0x00, 0x11};
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"count over 256", over_256}, {"count past the data", past_data}, {"name over 30", long_name},
        {"one byte", {0x00}},         {"nothing", {}},                    {"half an entry", half_entry},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "Bad" + std::to_string(n++) + ".PCS";
        write_raw(name.c_str(), c.bytes);
        alerts_reset();
        ASSERT_TRUE(append_color_set_entry(0x777777, nullptr));  // what was there goes
        load(name.c_str());
        EXPECT_TRUE(color_set().entries.empty()) << c.what;
        // One alert for each damaged file, and the set still takes the file's name.
        EXPECT_EQ(alert_log().size(), 1u) << c.what;
        EXPECT_EQ(text_of(color_set().file_name), name) << c.what;
    }
    // A file without the resource is damaged too; an empty set of 0 entries is not.
    write_raw("Empty.PCS", {0x00, 0x00});
    alerts_reset();
    load("Empty.PCS");
    EXPECT_TRUE(alert_log().empty());
    write_raw("NoSet.PCS", {}, false);
    // The log is not cleared again, as the empty set added nothing to it; the single alert comes
    // from this load.
    load("NoSet.PCS");
    EXPECT_EQ(alert_log().size(), 1u);
}

TEST_F(colour_set_file, a_failed_write_keeps_the_old_file_whole_and_says_so) {
    load("Kept.PCS");
    ASSERT_TRUE(append_color_set_entry(0x112233, pname("first").data()));
    ASSERT_TRUE(save_color_set_file());
    // This size becomes the write limit below. The second save carries one more entry, 36 bytes,
    // and so cannot fit.
    const auto before = std::filesystem::file_size(path("Kept.PCS"));
    ASSERT_TRUE(append_color_set_entry(0x445566, pname("second").data()));
    color_set().changed = true;
    alerts_reset();
    {
        // A disk that takes no more than the old file's bytes: the new file cannot be written.
        signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit back afterwards.
        small.rlim_cur = rlim_t(before);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // EXPECT and not ASSERT, so that the limit and the signal are restored even when this
        // check fails.
        EXPECT_FALSE(save_color_set_file());
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_DFL);
    }
    // After a failed save the set still counts as unsaved.
    EXPECT_TRUE(color_set().changed);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_NE(alert_log()[0].text.find("as it was"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path("Kept.PCS")), before);
    reset_color_set();
    ResetResourceManager();
    // An equal size alone would not prove the contents, so the file is read again and must hold
    // just the first entry.
    load("Kept.PCS");
    ASSERT_EQ(color_set().entries.size(), 1u);
    EXPECT_EQ(color_set().entries[0].rgb, 0x112233u);
}

}  // namespace
