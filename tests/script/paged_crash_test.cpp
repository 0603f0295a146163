// The paged script file through crashes: a working session of named scripts with thumbnails,
// one deleted and one in progress, crashed at every write in turn (torn, then failed), must
// open again holding every script completed before the crash, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "paged_fixture.h"
#include "support/paged_scripts.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "script/paged_session.h"
#include "script/script_file.h"
#include "script/session.h"

using paged_test::PagedFile;

namespace {

struct stored_script {
    std::string name;
    std::vector<uint8_t> data;
    uint16_t flags = 0;
    uint32_t pixel = 0;  // the first pixel of its thumbnail
};

// What the session had done when its writes so far had reached the disk.
struct milestone {
    int64_t writes;
    std::vector<std::string> completed;  // names of the scripts complete at this point
    std::vector<std::string> deleted;
};

class PagedCrash : public PagedFile {
protected:
    std::vector<uint8_t> read_script(script_file* f, int16_t n) { return test_support::paged_script_bytes(f, n); }

    int16_t store(script_file* f, const std::string& name, uint32_t size, uint32_t seed) {
        script_session* s = new_session(f);
        if (!s) return -1;
        std::vector<uint8_t> data = pattern(size, seed);
        for (uint32_t at = 0; at < size; at += 30000) put(s, data.data() + at, std::min<uint32_t>(30000, size - at));
        session_finish(s);
        int16_t n = s->script_number;
        dispose_script_session(s);
        Str255 pname;
        c_to_pstring(name.c_str(), pname);
        set_script_name(f, n, pname);
        Handle block = NewHandleClear(Size(script_block_size));
        reinterpret_cast<script_picture_block*>(*block)->pixels[0] = seed * 0x010101;
        alloc_script_block(f, n, block);
        DisposeHandle(block);
        write_script_file_header(f);
        scripts[name] = stored_script{name, data, 0, seed * 0x010101};
        return n;
    }

    void background_put(uint32_t size) {
        std::vector<uint8_t> more = pattern(size, uint32_t(background_data.size()));
        put(background, more.data(), size);
        background_data.insert(background_data.end(), more.begin(), more.end());
    }

    // A background recording of 1,000 bytes, on disk.
    bool start_background(script_file* f) {
        background = new_session(f);
        if (!background) return false;
        background->flags |= session_background;
        background_data.clear();
        background_put(1000);
        return script_session_write_point(background);
    }

    // The working session; the milestones it passed.
    std::vector<milestone> run() {
        std::vector<milestone> done;
        std::vector<std::string> completed, deleted;
        int64_t start = files_test::writes_made();
        script_file* f = open();
        background = new_session(f);
        background->flags |= session_background;
        sessions().background_session = background;
        set_script_flags(f, background->script_number, script_flag_background);
        background_data.clear();
        background_put(1000);
        script_session_write_point(background);

        store(f, "First", 100000, 3);
        completed.push_back("First");
        done.push_back({files_test::writes_made() - start, completed, deleted});

        background_put(70000);  // crosses a page
        script_session_write_point(background);
        store(f, "Second", 5000, 5);
        completed.push_back("Second");
        done.push_back({files_test::writes_made() - start, completed, deleted});

        // The first goes, and a third takes pages while the header that frees them is not yet
        // on disk.
        Str255 first;
        c_to_pstring("First", first);
        delete_script(f, find_script_by_name(f, first));
        store(f, "Third", 140000, 7);
        completed.push_back("Third");
        deleted.push_back("First");
        done.push_back({files_test::writes_made() - start, completed, deleted});

        background_put(20000);
        script_session_write_point(background);
        done.push_back({files_test::writes_made() - start, completed, deleted});
        return done;
    }

    // The process dies: nothing more reaches the disk, nothing in memory survives.
    void die() {
        dispose_script_session(background);
        background = nullptr;
        reset_session_list();
        forget_script_files();
    }

    std::map<std::string, stored_script> scripts;
    script_session* background = nullptr;
    std::vector<uint8_t> background_data;
};

}  // namespace

TEST_F(PagedCrash, every_script_completed_before_the_crash_opens_again) {
    int64_t start = files_test::writes_made();
    std::vector<milestone> clean = run();
    int64_t total = files_test::writes_made() - start;
    ASSERT_GT(total, 10);
    int16_t background_slot = background->script_number;
    die();

    for (int32_t torn : {30000, 5, 0}) {
        for (int64_t k = 1; k <= total; ++k) {
            SCOPED_TRACE("crash at write " + std::to_string(k) + (torn ? " (torn)" : " (failed)"));
            ResetFileManager();
            remake();
            files_test::crash_at_write(k, torn);
            run();
            die();
            ResetFileManager();

            alert_log_clear();
            script_file* f = open_script_file(name, -1, fsRdWrPerm);
            ASSERT_NE(f, nullptr);
            std::vector<std::string> must, gone;
            // Scripts deleted by the step the crash cut may be gone or not.
            for (const milestone& m : clean) {
                if (m.writes < k) must = m.completed;
                gone = m.deleted;
                if (m.writes >= k) break;
            }
            for (const std::string& want : must) {
                if (std::find(gone.begin(), gone.end(), want) != gone.end()) continue;
                Str255 pname;
                c_to_pstring(want.c_str(), pname);
                int16_t n = find_script_by_name(f, pname);
                ASSERT_GE(n, 0) << want;
                EXPECT_EQ(read_script(f, n), scripts[want].data) << want;
                EXPECT_EQ(get_script_flags(f, n), 0) << want;
                Handle block = NewHandle(Size(script_block_size));
                ASSERT_TRUE(read_script_block(f, n, block));
                EXPECT_EQ(reinterpret_cast<script_picture_block*>(*block)->pixels[0], scripts[want].pixel);
                DisposeHandle(block);
            }
            // The interrupted recording keeps what reached the disk, its mark cleared.
            for (int16_t n = 0; n < int(script_count(f)); ++n) {
                if (get_script_time(f, n) == 0) continue;
                EXPECT_FALSE(get_script_flags(f, n) & script_flag_being_written);
                if (n == background_slot && get_script_flags(f, n) == script_flag_background) {
                    std::vector<uint8_t> got = read_script(f, n);
                    ASSERT_LE(got.size(), background_data.size());
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), background_data.begin()));
                }
            }
            forget_script_files();
        }
    }
}

TEST_F(PagedCrash, a_full_disk_tells_once_and_loses_nothing) {
    script_file* f = open();
    ASSERT_TRUE(start_background(f));
    alert_log_clear();
    files_test::fail_next_writes(100000);
    for (int i = 0; i < 5; ++i) {
        background_put(40000);
        EXPECT_FALSE(script_session_write_point(background));
    }
    EXPECT_EQ(alert_log().size(), 1u);
    files_test::fail_next_writes(0);
    ASSERT_TRUE(script_session_write_point(background));
    session_finish(background);
    int16_t n = background->script_number;
    dispose_script_session(background);
    background = nullptr;
    ASSERT_TRUE(close_script_file(f));
    f = open();
    EXPECT_EQ(read_script(f, n), background_data);
    forget_script_files();
}

TEST_F(PagedCrash, another_script_s_header_counts_the_background_only_to_its_write_point) {
    script_file* f = open();
    ASSERT_TRUE(start_background(f));
    background_put(500);  // half a stroke
    store(f, "Other", 100, 9);
    int16_t n = background->script_number;
    die();
    ResetFileManager();
    f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_script_data_length(f, n), 1000u);
    EXPECT_EQ(get_script_flags(f, n), 0);  // the being-written mark is cleared
    forget_script_files();
}
