// Every file the program writes, with one of the writes it makes failing: the first, a middle
// one and the last. The program starts on the file as it was each time; afterwards the file,
// opened again as it stands on disk, holds what it held before whole or what it was to hold
// whole, never a mix, and the user was told once.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "brush/brush_setup.h"
#include "brush/library/variant_library.h"
#include "colour/colour_set.h"
#include "document/movie/frame_stack.h"
#include "effects/texture/light_library.h"
#include "effects/texture/lights.h"
#include "materials/library_files.h"
#include "materials/library_items.h"
#include "materials/library_openers.h"
#include "materials/library_store.h"
#include "materials/paper_capture.h"
#include "materials/paper_library.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/qt/qt_host.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "script/brush_looks.h"
#include "script/chunks.h"
#include "script/library.h"
#include "script/recording_sessions.h"
#include "script/script_file.h"
#include "script/session.h"
#include "selection/frisket.h"
#include "selection/path_library.h"
#include "selection/selection_setup.h"
#include "shell/prefs/preferences.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "support/paged_scripts.h"

namespace {

using namespace startup_test;
namespace fs = std::filesystem;

enum class file_kind { resources, store, frames, paged };

struct writer_row {
    const char* name;
    const char* file;                  // in the home folder
    file_kind kind;
    std::function<void()> prepare;     // once, before the file is kept: may write
    std::function<void()> open;        // each start: brings the file into use, writes nothing
    std::function<void()> write;       // the user's change
    const char* waits_for = nullptr;   // a fault mended elsewhere that the row needs first
};

void PrintTo(const writer_row& row, std::ostream* out) { *out << row.name; }

const unsigned char* pname(const char* text) {
    static Str255 buffer[8];
    static int next = 0;
    unsigned char* out = buffer[next++ % 8];
    c_to_pstring(text, out);
    return out;
}

std::string hex_of(const void* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

// A copy of the file beside it, for reading without the program's open file in the way.
std::string copy_of(const std::string& path, const char* leaf) {
    const std::string copy = fs::path(path).parent_path().string() + "/" + leaf;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// What a resource file holds: every resource's type, id, name and bytes.
std::string resource_content(const std::string& path) {
    const std::string copy = copy_of(path, "probe.rsrc");
    const int16_t saved = CurResFile();
    const int16_t ref = OpenResFileAtPath(copy, fsRdPerm);
    std::string out;
    if (ref <= 0) return "(does not open)";
    UseResFile(ref);
    SetResLoad(true);
    std::set<std::string> lines;
    for (int16_t t = 1; t <= Count1Types(); ++t) {
        ResType type = 0;
        Get1IndType(&type, t);
        for (int16_t i = 1; i <= Count1Resources(type); ++i) {
            Handle h = Get1IndResource(type, i);
            if (!h) continue;
            int16_t id = 0;
            Str255 name{};
            GetResInfo(h, &id, nullptr, name);
            // A recorded script holds the time it was made: its size stands for its bytes.
            const bool recording = type == four_cc("RECS") || type == four_cc("RECC");
            lines.insert(hex_of(&type, 4) + " " + std::to_string(id) + " " + hex_of(name, size_t(name[0]) + 1) + " " +
                         (recording ? std::to_string(GetHandleSize(h)) : hex_of(*h, size_t(GetHandleSize(h)))));
        }
    }
    CloseResFile(ref);
    UseResFile(saved);
    fs::remove(copy);
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// What a block-store library holds: its items by name with their records and pixels.
std::string store_content(const std::string& path) {
    copy_of(path, "probe.store");
    library_store* s = open_library_store(pname("probe.store"), kHomeVRefNum);
    if (!s) return "(does not open)";
    std::string out;
    for (const std::string& name : build_store_item_list(s)) {
        const attr_address at = find_library_item_address(s, pname(name.c_str()));
        out += name + ":";
        if (cruiser* node = read_library_item(s, true, at, 0, true)) {
            picture* p = as_picture(node);
            std::vector<uint32_t> row(size_t(p->width));
            for (int16_t y = 0; y < p->height; ++y) {
                read_tile_row(&p->canvas, y, 0, p->width, row.data());
                out += hex_of(row.data(), row.size() * 4);
            }
            dispose_cruiser(node);
        }
        out += "\n";
    }
    close_library_store(s);
    fs::remove(fs::path(path).parent_path() / "probe.store");
    return out;
}

// What a frame stack holds: its frames' pixels.
std::string frame_content(const std::string& path) {
    copy_of(path, "probe.frm");
    frame_stack* s = open_frame_stack(pname("probe.frm"), kHomeVRefNum, false, 1, 0);
    if (!s) return "(does not open)";
    std::string out = std::to_string(s->header.frame_count) + " frames\n";
    picture* p = new_picture(int16_t(s->header.height), int16_t(s->header.width));
    for (uint32_t i = 0; p && i < s->header.frame_count; ++i) {
        if (!frame_stack_read_frame(s, int32_t(i), p)) {
            out += "(frame does not read)\n";
            continue;
        }
        std::vector<uint32_t> row(size_t(p->width));
        for (int16_t y = 0; y < p->height; ++y) {
            read_tile_row(&p->canvas, y, 0, p->width, row.data());
            out += hex_of(row.data(), row.size() * 4);
        }
        out += "\n";
    }
    if (p) free_picture_record(p);
    dispose_frame_stack(s);
    s->~frame_stack();
    DisposePtr(reinterpret_cast<Ptr>(s));
    fs::remove(fs::path(path).parent_path() / "probe.frm");
    return out;
}

// What a paged script file holds: its scripts by name with their flags and sizes (a recording
// holds the time it was made), but for the background recording.
std::string paged_content(const std::string& path) {
    copy_of(path, "probe.ssd");
    script_file* f = open_script_file(pname("probe.ssd"), kHomeVRefNum, fsRdPerm);
    if (!f) return "(does not open)";
    void* const library = script_library().session_library;
    std::set<std::string> lines;
    for (int i = 0; i < count_scripts(f); ++i) {
        const int16_t n = script_slot_of_index(f, i);
        // The background recording goes on beside the writer under test, on its own.
        if (get_script_flags(f, n) & script_flag_background) continue;
        Str255 name{};
        get_script_name(f, n, name);
        const std::vector<uint8_t> bytes = test_support::paged_script_bytes(f, n);
        lines.insert(hex_of(name, size_t(name[0]) + 1) + " " + std::to_string(get_script_flags(f, n)) + " " +
                     std::to_string(bytes.size()) + (bytes.empty() ? " (does not read)" : ""));
    }
    script_library().session_library = library;
    close_script_file(f);
    fs::remove(fs::path(path).parent_path() / "probe.ssd");
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

std::string content_of(file_kind kind, const std::string& path) {
    if (!fs::exists(path)) return "(no file)";
    switch (kind) {
    case file_kind::resources: return resource_content(path);
    case file_kind::store: return store_content(path);
    case file_kind::frames: return frame_content(path);
    case file_kind::paged: return paged_content(path);
    }
    return {};
}

// A floater of 130 x 130 pixels (four tiles) in one colour.
picture* floater(uint32_t colour) {
    picture* p = new_picture(130, 130);
    Rect r{0, 0, 130, 130};
    fill_picture_rect(p, &r, colour, true, false);
    p->node.bounds = r;
    p->opacity = 0xFFFF;
    return p;
}

void store_item(library_store* store, const char* name, uint32_t colour) {
    picture* p = floater(colour);
    write_library_item(store, &p->node, pname(name), true, 0, 0, nullptr);
    free_picture_record(p);
}

// A recording made and stored under a name in the script library, as Record and Stop do.
void record_script(const char* name) {
    script_session* s = start_recording_session(true);
    if (!s) return;
    ui_test::type(name);
    ui_test::special_key(host::kQtKeyReturn);  // the name dialog
    end_recording_session(s);
}

void add_square_frisket(picture* p) {
    const Fixed l = 10 << 16, t = 10 << 16, r = 40 << 16, b = 30 << 16;
    const FixedPoint pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    frisket* f = new_polygon_frisket(pts, 4, frisket_selected | frisket_in_mask);
    if (f) list_insert(p->frisket_list.prev, &f->links);
}

void paint_current(uint32_t colour) {
    picture* p = current_picture;
    std::vector<uint32_t> row(size_t(p->width), colour);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    p->modified = 1;
}

// The movie's options dialog answered with its defaults.
void answer_options() { ui_test::special_key(host::kQtKeyReturn); }

const writer_row rows[] = {
    {"preferences", "Tessaro Settings", file_kind::resources, nullptr, nullptr,
     [] {
         prefs().default_units = prefs().default_units == 3 ? 4 : 3;
         store_prefs();
     }},
    {"variants", "Tessaro Brushes", file_kind::resources, nullptr, nullptr,
     [] { save_variant(pname("Fault Variant")); }},
    {"papers", "Tessaro Papers", file_kind::resources, nullptr, nullptr,
     [] {
         picture* p = file_new();
         const Rect r{0, 0, 64, 64};
         if (p) save_paper_to_library(capture_paper_from_picture(p, r, 0), pname("Fault Paper"));
     }},
    {"patterns", "Tessaro Patterns", file_kind::store, [] { store_item(library_openers().patterns, "Kept", 0x112233); },
     nullptr, [] { store_item(library_openers().patterns, "Fault", 0x445566); }},
    {"nozzles", "Tessaro Nozzles", file_kind::store, [] { store_item(library_openers().nozzles, "Kept", 0x112233); },
     nullptr, [] { store_item(library_openers().nozzles, "Fault", 0x445566); }},
    {"portfolio", "Tessaro Portfolio", file_kind::store,
     [] { store_item(library_openers().portfolio, "Kept", 0x112233); }, nullptr,
     [] { store_item(library_openers().portfolio, "Kept", 0x445566); }},  // replaces the item of its name
    {"paths", "Tessaro Paths", file_kind::resources, nullptr, [] { file_new(); },
     [] {
         add_square_frisket(current_picture);
         add_friskets_named(pname("Fault Path"));
     }},
    {"scripts", "Fault Sessions", file_kind::resources,
     [] { create_resource_library(pname("Fault Sessions"), kHomeVRefNum, four_cc("QVSE")); },
     [] { open_script_library(pname("Fault Sessions"), kHomeVRefNum, false); },
     [] { record_script("Fault Script"); }},
    {"looks", "Tessaro Settings", file_kind::resources, nullptr, nullptr,
     [] {
         ui_test::type("Fault Look");
         ui_test::special_key(host::kQtKeyReturn);
         save_sample_as_look();
     }},
    {"light sets", "Tessaro Settings", file_kind::resources, nullptr, nullptr,
     [] {
         add_light(0.25f, 0.5f, 0.75f, 0, 0, 1, 0.5f, 1.0f, 0x406080);
         store_light_set(pname("Fault Lights"));
     }},
    {"colour set", "Tessaro Colors", file_kind::resources, nullptr, nullptr,
     [] {
         append_color_set_entry(0x123456, pname("Fault Blue"));
         save_color_set_file();
     }},
    {"frame stacks", "Fault.frm", file_kind::frames,
     [] {
         ui_test::answer_file_dialog(HomeFolderPath() + "/Fault.frm");
         answer_options();
         new_frame_stack(8, 6, 72.0, 1, 1, 1, 0x00FF0000, 2);
     },
     [] {
         answer_options();
         open_frame_stack_document(pname("Fault.frm"), kHomeVRefNum);
     },
     [] {
         paint_current(0xFF0000FFu);
         frame_stack_next_frame(1);
     }},
    {"paged script file", "Tessaro Scripts", file_kind::paged, [] { record_script("Kept Script"); }, nullptr,
     [] { record_script("Fault Script"); }},
};

// The lines of `now` that neither of the others holds, and theirs that it lacks, cut short.
std::string differing_lines(const std::string& now, const std::string& before, const std::string& after) {
    auto lines = [](const std::string& text) {
        std::set<std::string> out;
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) out.insert(text.substr(at, end - at));
        return out;
    };
    const auto n = lines(now), b = lines(before), a = lines(after);
    std::string out;
    for (const std::string& l : n)
        if (!b.count(l) && !a.count(l)) out += "  only now: " + l.substr(0, 160) + "\n";
    for (const std::string& l : b)
        if (!n.count(l)) out += "  before, not now: " + l.substr(0, 160) + "\n";
    for (const std::string& l : a)
        if (!n.count(l)) out += "  after, not now: " + l.substr(0, 160) + "\n";
    return out;
}

class write_faults : public startup_fixture, public ::testing::WithParamInterface<writer_row> {
protected:
    std::string path() const { return home_file(GetParam().file); }
    std::string content() const { return content_of(GetParam().kind, path()); }
    // The program from start-up on the file as kept, with the row's file in use.
    void start_on_kept_file() {
        close_open_documents();
        reset_all();
        ui_test::stop();
        if (fs::exists(kept())) fs::copy_file(kept(), path(), fs::copy_options::overwrite_existing);
        else fs::remove(path());
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        ASSERT_TRUE(ui_test::start(1024, 768));
        ASSERT_TRUE(start_program());
        if (GetParam().open) GetParam().open();
    }
    std::string kept() const { return dir.file("kept"); }
};

TEST_P(write_faults, a_failed_write_leaves_the_file_whole_and_is_told_once) {
    const writer_row& row = GetParam();
    if (row.waits_for) GTEST_SKIP() << "waits for: " << row.waits_for;
    ASSERT_TRUE(start_program());
    if (row.prepare) row.prepare();
    close_open_documents();
    reset_all();  // the file is closed and written as it stands
    if (fs::exists(path())) fs::copy_file(path(), kept(), fs::copy_options::overwrite_existing);  // else none

    // Without a fault: what the file is to hold, and how many writes it takes.
    ASSERT_NO_FATAL_FAILURE(start_on_kept_file());
    const std::string before = content();
    alert_log_clear();
    const int64_t first = files_test::writes_made();
    row.write();
    const int64_t writes = files_test::writes_made() - first;
    const std::string after = content();
    EXPECT_TRUE(alert_log().empty()) << alert_log().front().text;
    ASSERT_GT(writes, 0);
    ASSERT_NE(after, before) << "the change wrote nothing";

    std::set<int64_t> failing{1, (writes + 1) / 2, writes};
    for (int64_t k : failing) {
        SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes) + " fails");
        ASSERT_NO_FATAL_FAILURE(start_on_kept_file());
        alert_log_clear();
        files_test::fail_write_at(k);
        row.write();
        files_test::fail_write_at(0);
        const std::string now = content();
        EXPECT_TRUE(now == before || now == after) << "the file holds a mix:\n" << differing_lines(now, before, after);
        // A change that did not reach the file is told once; one that did all the same (written
        // again) at most once.
        if (now == after) {
            EXPECT_LE(alert_log().size(), 1u);
        } else {
            EXPECT_EQ(alert_log().size(), 1u);
        }
        if (alert_log().size() > 1 || (now != after && alert_log().empty()))
            for (const alert_record& a : alert_log()) ADD_FAILURE() << "told: " << a.text;
    }
}

INSTANTIATE_TEST_SUITE_P(, write_faults, ::testing::ValuesIn(rows), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

}  // namespace
