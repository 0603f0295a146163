// The current paper: its grain buffer and reads, loading with scale and inversion from a paper
// library, the faults that leave the old grain whole, and the change test of dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/resource_byte_order.h"
#include "brush/kernels/paper_grain.h"
#include "brush/stores/dab_stores.h"
#include "brush/stores/store_walk.h"
#include "brush/variant/brush_variant.h"
#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_record.h"
#include "materials/paper_state.h"
#include "materials/paper_texture.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "support/draw_canvas.h"
#include "support/script_text.h"
#include "support/temp_dir.h"
#include "library_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;
// This is 1.0 in 16.16 fixed point, the unit of the paper's scale, so 2 * kOne doubles a paper and
// kOne / 4 quarters it.
constexpr Fixed kOne = 0x10000;

// Rows step by 31 and columns by 7, modulo 256, so a swapped row and column or a read one place
// off gives a different value. Row 1, column 2 gives 31 + 14 = 45.
uint8_t pattern(int r, int c) { return uint8_t((r * 31 + c * 7) & 0xFF); }

// The values lie row after row with no padding, which is the layout both set_paper_grain and
// make_paper_record are given here.
bytes paper_values(int w, int h) {
    bytes v(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) v[size_t(r) * size_t(w) + size_t(c)] = pattern(r, c);
    return v;
}

// The value the paper holds at (row, column), both wrapped.
uint8_t at(int r, int c, int w, int h) { return pattern(((r % h) + h) % h, ((c % w) + w) % w); }

// The current paper, the library openers and the memory budget are shared by the whole process, so
// each test starts from reset openers and puts all three back afterwards.
class materials_paper_texture : public library_folder_fixture {
protected:
    void SetUp() override {
        library_folder_fixture::SetUp();
        reset_library_openers();
    }
    void TearDown() override {
        // The budget is raised first because a failed ASSERT can leave a test while the budget is
        // still lowered, and the next test would then run out of memory.
        SetMemoryBudget(size_t(1) << 30);
        reset_library_openers();
        reset_paper_grain();
        library_folder_fixture::TearDown();
    }
    // A paper library in the home folder holding the given papers, opened as the current one.
    void make_library(const char* file, OSType type, const std::vector<std::pair<std::string, Handle>>& papers) {
        c_to_pstring(file, name);
        ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPP")));
        int16_t ref = open_library_file(name, kHomeVRefNum, 14);
        ASSERT_GT(ref, 0);
        // AddResource puts a resource into the current resource file, so the new library has to be
        // current while the papers are added. The file that was current before is restored once
        // the library is closed.
        const int16_t saved = CurResFile();
        UseResFile(ref);
        int16_t id = 128;
        for (const auto& [paper, data] : papers) {
            Str255 n;
            c_to_pstring(paper.c_str(), n);
            // The resource file takes over each handle here, so the tests don't dispose of what
            // qvpg and qvfp return. Ids run upward from 128 in the order of the list.
            AddResource(data, type, id++, n);
        }
        CloseResFile(ref);
        UseResFile(saved);
        // The file is closed before this, so the papers are read back from disk as they would be
        // from a real library. An ASSERT in this helper returns from the helper alone, and the
        // calling test runs on.
        ASSERT_TRUE(open_paper_library(name, kHomeVRefNum));
    }
    // A record holds one byte per pixel here. With a width of 0 there are no values at all, which
    // is how the paper without size is made.
    static Handle qvpg(int w, int h) { return make_paper_record(int16_t(w), int16_t(h), paper_values(w, h).data()); }
    // An older paper: the same header, big-endian, with 32-bit pixels.
    static Handle qvfp(int w, int h, uint32_t pixel) {
        // The header takes 22 bytes and each pixel 4, so a 12 x 4 paper needs 22 + 192 = 214
        // bytes. The handle is cleared because the header bytes from 6 to 17 are not written below
        // and have to be zero.
        Handle out = NewHandleClear(22 + 4 * w * h);
        auto* p = reinterpret_cast<uint8_t*>(*out);
        be::put16(p, 2);
        be::put16(p + 2, uint16_t(w));
        be::put16(p + 4, uint16_t(h));
        be::put32(p + 18, 22);
        for (int i = 0; i < w * h; ++i) be::put32(p + 22 + 4 * i, pixel);
        return out;
    }
    // The copy takes the whole buffer, including the repeated columns past the paper's width, so
    // comparing two copies also notices a change there. Without a grain it is empty.
    std::vector<uint8_t> grain_copy() const {
        const current_paper_state& p = current_paper();
        if (!p.grain) return {};
        auto* b = reinterpret_cast<const uint8_t*>(*p.grain);
        return {b, b + GetHandleSize(p.grain)};
    }
    static bool select(const char* paper) {
        Str255 n;
        c_to_pstring(paper, n);
        return select_paper(n);
    }
    Str255 name{};
};

TEST_F(materials_paper_texture, GrainBufferAndReadsWrap) {
    const int w = 256, h = 5;
    bytes v = paper_values(w, h);
    ASSERT_TRUE(set_paper_grain(v.data(), w, h));
    const current_paper_state& p = current_paper();
    // At 256 wide the stride is the width plus 120, as it is for the 200-wide paper in the loading
    // test (320). A 10-wide paper gets 300, so narrow papers don't follow that sum.
    ASSERT_EQ(p.grain_stride, 376);
    EXPECT_EQ(grain_stride_for(10), 300);
    // Past the width every row goes on with its own start: index 300 of a row holds column 300 -
    // 256 = 44 of the same row.
    auto* b = reinterpret_cast<const uint8_t*>(*p.grain);
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < 376; ++k) ASSERT_EQ(b[r * 376 + k], pattern(r, k % w)) << r << " " << k;

    // Positions before or past the paper read as their remainder; a long run wraps many times.
    struct { int16_t row, column, count; } cases[] = {{0, 0, 5}, {-1, -3, 7}, {7, 300, 4}, {-12, -600, 900}, {2, 255, 1}};
    // Row -1 of 5 is row 4, and column -3 of 256 is column 253, so that run reads 253, 254, 255,
    // 0, 1, 2, 3. The run from column -600 starts at 168 in row 3, and its 900 values pass the
    // right edge four times.
    for (const auto& c : cases) {
        std::vector<uint8_t> out(size_t(c.count) + 1, 0xEE);
        read_grain_row(c.row, c.column, c.count, out.data());
        for (int i = 0; i < c.count; ++i) ASSERT_EQ(out[size_t(i)], at(c.row, c.column + i, w, h)) << c.row << " " << c.column << " " << i;
        EXPECT_EQ(out[size_t(c.count)], 0xEE);  // nothing past the count
    }
    uint8_t untouched = 0xEE;
    read_grain_row(0, 0, 0, &untouched);
    EXPECT_EQ(untouched, 0xEE);
    uint32_t px[3];
    read_grain_pixels(1, 2, 3, px);
    // The grey value fills all four bytes of the pixel: 45 at row 1, column 2 reads as 0x2D2D2D2D.
    EXPECT_EQ(px[0], 0x01010101u * at(1, 2, w, h));

    // With the grain position (r, c) effects read the paper at (y - r, x - c), the dab stores
    // at (y + r, x + c).
    set_grain_position(3, 40);
    uint8_t effect[4], brush[4];
    read_grain_row(10, 100, 4, effect);
    // The method is shared state. Its random grain flag is cleared for this read so that the dab's
    // offset follows the grain position and can be predicted, and the saved flags go back right
    // after.
    method_block& m = current_method();
    const uint16_t saved_flags = m.method_flags;
    m.method_flags &= uint16_t(~method_random_grain);
    // The offset is chosen before the bytes are read, and after both the position and the flag are
    // set, since it depends on them.
    store_walk::choose_grain_offset();
    store_walk::grain_bytes(10, 100, 4, brush);
    m.method_flags = saved_flags;
    // With the position at (3, 40) the effect starts at row 7, column 60, and the dab at row 13,
    // column 140. In a paper 5 high those are rows 2 and 3, so a wrong sign shows.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(effect[i], at(10 - 3, 100 + i - 40, w, h));
        EXPECT_EQ(brush[i], at(10 + 3, 100 + i + 40, w, h));
    }
}

TEST_F(materials_paper_texture, TheSwatchShowsTheGrainAndAPixelMapTilesARectangle) {
    bytes v = paper_values(5, 3);
    ASSERT_TRUE(set_paper_grain(v.data(), 5, 3));
    // The background is not a grey, so an unpainted pixel can't pass for grain.
    draw_test::Canvas canvas(20, 10, 0x123456);
    canvas.use();
    // A Rect lists top, left, bottom, right, with the bottom and right edges outside: rows 1 to 7
    // and columns 2 to 14 are painted.
    const Rect swatch{1, 2, 8, 15};
    draw_paper_swatch(&swatch);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = y >= 1 && y < 8 && x >= 2 && x < 15;
            // The grain starts at the swatch's top left, not at the canvas origin. The pixel at x
            // 7, y 1 is column 5 of a paper 5 wide and so shows column 0 again.
            const uint32_t want = inside ? 0x010101u * at(y - 1, x - 2, 5, 3) : 0x123456u;
            ASSERT_EQ(canvas.at(x, y) & 0xFFFFFF, want) << x << " " << y;
        }
    // Tiles from the rectangle's top left, the last ones cut at its edges.
    std::vector<uint32_t> tile = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
    // The map borrows the vector's pixels. Its row bytes are 3 pixels of 4 bytes, and the high bit
    // marks the record as a pixel map rather than a plain bitmap.
    PixMapHandle map = NewPixMap();
    (*map)->baseAddr = reinterpret_cast<Ptr>(tile.data());
    (*map)->rowBytes = int16_t(12 | 0x8000);
    (*map)->bounds = Rect{0, 0, 2, 3};
    // The area is 8 wide and 5 high, so neither side is a multiple of the 3 x 2 tile, and the last
    // column and row of tiles have to be cut.
    const Rect area{2, 1, 7, 9};
    draw_tiled_pixmap(map, &area);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            if (y < 2 || y >= 7 || x < 1 || x >= 9) continue;
            ASSERT_EQ(canvas.at(x, y) & 0xFFFFFF, tile[size_t(((y - 2) % 2) * 3 + (x - 1) % 3)]) << x << " " << y;
        }
    EXPECT_EQ(canvas.at(9, 2) & 0xFFFFFF, 0x010101u * at(1, 7, 5, 3));  // beside the area: the swatch
    (*map)->baseAddr = nullptr;
    // The base address was cleared first because the vector owns the pixels; the map is disposed
    // of without them.
    DisposePixMap(map);
}

TEST_F(materials_paper_texture, InvertingTwiceRestoresAndAnEvenPaperStays) {
    bytes v = paper_values(20, 6);
    ASSERT_TRUE(set_paper_grain(v.data(), 20, 6));
    const bytes before = grain_copy();
    uint8_t lo = 255, hi = 0;
    // Inversion mirrors a value between the paper's own darkest and lightest, not between 0 and
    // 255. Here they are 0 and 253, so the 7 at row 0, column 1 becomes 246.
    for (uint8_t g : v) lo = std::min(lo, g), hi = std::max(hi, g);
    invert_grain();
    uint8_t g0;
    read_grain_row(0, 1, 1, &g0);
    EXPECT_EQ(g0, uint8_t(lo + hi - pattern(0, 1)));
    invert_grain();
    EXPECT_EQ(grain_copy(), before);

    // In an even paper darkest and lightest are both 77, and 77 + 77 - 77 is 77 again. The flag
    // still turns on although no byte changes.
    bytes even(30, 77);
    ASSERT_TRUE(set_paper_grain(even.data(), 10, 3));
    const bytes flat = grain_copy();
    set_grain_inverted(true);
    EXPECT_EQ(current_paper().inverted, 1);
    EXPECT_EQ(grain_copy(), flat);
}

TEST_F(materials_paper_texture, LoadsScaledInvertedAndOlderPapers) {
    make_library("Papers", four_cc("QVPG"), {{"Small", qvpg(100, 80)}, {"Wide", qvpg(40, 2)}});
    EXPECT_EQ(current_paper().library_volume, kHomeVRefNum);
    EXPECT_EQ(pstring_to_std(current_paper().library_name), "Papers");
    EXPECT_FALSE(current_paper().old_style);
    ASSERT_TRUE(select("Small"));
    EXPECT_EQ(current_paper().width, 100);
    EXPECT_EQ(current_paper().height, 80);
    EXPECT_EQ(pstring_to_std(current_paper().paper_name), "Small");

    // Writing the scale changes no grain by itself; the paper has to be loaded again to be built
    // at the new size.
    current_paper().scale = 2 * kOne;
    ASSERT_TRUE(load_paper(current_paper().paper_name));
    EXPECT_EQ(current_paper().width, 200);
    EXPECT_EQ(current_paper().height, 160);
    EXPECT_EQ(current_paper().grain_stride, 320);

    // Selecting resets scale and inversion; loading an inverted paper inverts it.
    current_paper().inverted = 1;
    ASSERT_TRUE(select("Wide"));
    EXPECT_EQ(current_paper().scale, kOne);
    EXPECT_EQ(current_paper().inverted, 0);
    // The flag is set directly, without set_grain_inverted, so the grain is still upright until
    // the load applies it. This paper runs from 0 to 255, so the 52 at row 1, column 3 reads as
    // 203.
    current_paper().inverted = 1;
    ASSERT_TRUE(load_paper(current_paper().paper_name));
    uint8_t g;
    read_grain_row(1, 3, 1, &g);
    uint8_t lo = 255, hi = 0;
    for (uint8_t x : paper_values(40, 2)) lo = std::min(lo, x), hi = std::max(hi, x);
    EXPECT_EQ(g, uint8_t(lo + hi - pattern(1, 3)));

    // An older library: grey from (r + g + b + 1) / 3, not scaled.
    make_library("Old Papers", four_cc("QVFP"), {{"Grey", qvfp(12, 4, 0x00FF4001)}});
    // The type of the papers in the library decides this flag, which was false for the first
    // library.
    EXPECT_TRUE(current_paper().old_style);
    ASSERT_TRUE(select("Grey"));
    current_paper().scale = 2 * kOne;
    ASSERT_TRUE(load_paper(current_paper().paper_name));
    EXPECT_EQ(current_paper().width, 12);
    read_grain_row(0, 0, 1, &g);
    // Red 255, green 64 and blue 1 add up to 320; with the added 1 that is 321, and a third of it
    // is 107.
    EXPECT_EQ(g, (255 + 0x40 + 1 + 1) / 3);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(materials_paper_texture, FailuresKeepTheOldGrain) {
    make_library("Papers", four_cc("QVPG"), {{"Small", qvpg(30, 20)}, {"Empty", qvpg(0, 9)}, {"Big", qvpg(1000, 1000)}});
    ASSERT_TRUE(select("Small"));
    const bytes before = grain_copy();
    struct { const char* paper; int16_t message; } cases[] = {{"Missing", 15}, {"Empty", 91}};
    for (const auto& c : cases) {
        // The log is cleared before each load so that the count of one below belongs to that load
        // alone.
        alert_log_clear();
        Str255 n;
        c_to_pstring(c.paper, n);
        EXPECT_FALSE(load_paper(n));
        ASSERT_EQ(alert_log().size(), 1u) << c.paper;
        EXPECT_EQ(alert_log()[0].number, c.message);
        EXPECT_EQ(grain_copy(), before);
        EXPECT_EQ(current_paper().width, 30);
    }
    // No room for the new grain buffer: message 11, and the old paper is still read whole.
    alert_log_clear();
    // The record of the big paper is 22 + 1000 x 1000 = 1000022 bytes and fits with 50000 to
    // spare. The grain buffer needs at least another million, so loading fails after the record
    // has been read.
    SetMemoryBudget(MemoryInUse() + 1000022 + 50000);
    Str255 big;
    c_to_pstring("Big", big);
    EXPECT_FALSE(load_paper(big));
    // The budget goes back before the checks, so that a failing check can't leave it low and the
    // checks themselves have room.
    SetMemoryBudget(size_t(1) << 30);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 11);
    EXPECT_EQ(grain_copy(), before);
    uint8_t g[40];
    read_grain_row(5, 0, 40, g);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(g[i], at(5, i, 30, 20));
}

TEST_F(materials_paper_texture, PaperStateNoticesEachOfItsFourFields) {
    make_library("Papers", four_cc("QVPG"), {{"Small", qvpg(30, 20)}, {"Other", qvpg(8, 8)}});
    ASSERT_TRUE(select("Small"));
    paper_state_snapshot s;
    save_paper_state(&s);
    EXPECT_FALSE(paper_state_changed(s));
    set_grain_position(4, 4);  // not one of the four
    EXPECT_FALSE(paper_state_changed(s));
    set_grain_inverted(true);
    EXPECT_TRUE(paper_state_changed(s));
    // Each step saves again before the next change, so a difference that is found can come from
    // that change alone.
    save_paper_state(&s);
    current_paper().scale = 3 * kOne;
    EXPECT_TRUE(paper_state_changed(s));
    save_paper_state(&s);
    ASSERT_TRUE(select("Other"));
    EXPECT_TRUE(paper_state_changed(s));  // a paper name and the scale back to 1.0
    // Selecting put the scale back to 1.0, so it is raised and saved here, and the next line
    // lowers it as the sole difference from the snapshot.
    current_paper().scale = 3 * kOne;
    save_paper_state(&s);
    current_paper().scale = kOne;
    EXPECT_TRUE(paper_state_changed(s));
    current_paper().scale = 3 * kOne;
    // Byte 0 is the length, so this alters the first letter, P to Q, and keeps the length.
    // Flipping the same bit again restores the name, and the snapshot matches once more because
    // names are compared by content.
    current_paper().library_name[1] ^= 1;
    EXPECT_TRUE(paper_state_changed(s));
    current_paper().library_name[1] ^= 1;
    EXPECT_FALSE(paper_state_changed(s));
}

TEST_F(materials_paper_texture, PlayedCommandsSetThePaperAndRecordThemselves) {
    make_library("Papers", four_cc("QVPG"), {{"Small", qvpg(30, 20)}});
    ASSERT_TRUE(select("Small"));
    // The commands must be registered before script text can be played or printed.
    register_script_commands();
    script_session* rec = test_support::start_recording_session();
    // The printed form ("column") reads back, as does the older "col"; a played scale is kept
    // to the slider's 0.25 to 4.0 and recorded as kept.
    test_support::play_script_text(
        "grain_position oper 1 row 3 column 7\n"
        "grain_inverted checked\n"
        "scale_slider    9.00000\n"
        "grain_position oper 0 row 4 col 9\n");
    EXPECT_EQ(current_paper().row_offset, 4);
    EXPECT_EQ(current_paper().column_offset, 9);
    EXPECT_EQ(current_paper().inverted, 1);
    EXPECT_EQ(current_paper().scale, 4 * kOne);
    // A played scale loads the paper again at once: 30 x 4.0 is 120 wide.
    EXPECT_EQ(current_paper().width, 120);
    // The session is finished before its bytes are read and disposed of after they have been
    // turned into text.
    session_finish(rec);
    const std::string text = test_support::print_script_records(test_support::session_bytes(rec));
    dispose_script_session(rec);
    EXPECT_EQ(text,
              "grain_position oper 1 row 3 column 7\n"
              "grain_inverted checked\n"
              "scale_slider    4.00000\n"
              "grain_position oper 0 row 4 column 9\n");

    // The palette's scale slider and inverted box act alike and record their settings.
    rec = test_support::start_recording_session();
    // An eighth lies below the slider's range and is raised to a quarter, in the action as in the
    // played command.
    paper_scale_action(kOne / 8);
    EXPECT_EQ(current_paper().scale, kOne / 4);
    EXPECT_EQ(current_paper().width, 8);  // 30 x 0.25, rounded
    grain_inverted_action(false);
    EXPECT_EQ(current_paper().inverted, 0);
    // Random grain sets and clears a flag of the method, not of the paper. It leaves no record:
    // the text expected below has just the scale and the inversion.
    set_random_grain(true);
    EXPECT_TRUE(current_method().method_flags & method_random_grain);
    set_random_grain(false);
    EXPECT_FALSE(current_method().method_flags & method_random_grain);
    session_finish(rec);
    EXPECT_EQ(test_support::print_script_records(test_support::session_bytes(rec)),
              "scale_slider    0.25000\ngrain_inverted unchecked\n");
    dispose_script_session(rec);
    reset_script_registry();
}

}  // namespace
