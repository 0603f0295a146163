// The frisket_selection record: its text form, its binary record and its playback.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/records.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_selection_command.h"
#include "shape/shape_buffers.h"
#include "ui/alerts.h"

namespace {

using script_test::bytes;

// Right-aligns a coordinate in seven places with two decimals, so 10 becomes two spaces and
// "10.00". The round-trip test compares text exactly, so another width here would fail it even
// when the values agree.
std::string px(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%7.2f", v);
    return b;
}

// An item block of a polygon (x, y pairs, the closing point included).
std::string points_item(const std::vector<double>& xy, const std::string& tail = "", const std::string& holes = "",
                        int hole_count = 0) {
    // The count is of x, y pairs with the closing point among them: the ten numbers from square()
    // give "points 5". The hole count is passed apart from the hole text, so a caller has to keep
    // the two in step.
    std::string s = "frisket points " + std::to_string(xy.size() / 2) + " holes " + std::to_string(hole_count) + tail +
                    "\nfrisket_start_points\n";
    for (size_t i = 0; i < xy.size(); i += 2) s += "  fpnt x " + px(xy[i]) + " y " + px(xy[i + 1]) + "\n";
    return s + "frisket_end_points\n" + holes + "end_frisket\n";
}

// Runs left-top, right-top, right-bottom, left-bottom and back to left-top, writing the closing
// point out as a fifth point.
std::string square(double l, double t, double r, double b, const std::string& tail = "") {
    return points_item({l, t, r, t, r, b, l, b, l, t}, tail);
}

// The count is written as given and not derived from the items, which lets a test announce two
// items and supply one. The default rectangle and feather are spaced as the printer spaces them.
std::string command(const std::string& items, int count, const std::string& head = "frisket_selection",
                    const std::string& rect = "top 0 left 0 bottom 100 right 100", const std::string& feather = "   0.00") {
    return head + " " + rect + " count " + std::to_string(count) + " feather " + feather + "\n" + items +
           "frisket_selection_end\n";
}

class frisket_selection_record : public script_test::ScriptHarness {
protected:
    void SetUp() override {
        ScriptHarness::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());
    }
    // The harness frees its pictures first, while the shape buffers still stand; the buffers go
    // last, the reverse of SetUp.
    void TearDown() override {
        ScriptHarness::TearDown();
        reset_shape_buffers();
    }
    picture* fresh(int16_t h = 200, int16_t w = 300) {
        picture* p = make_picture(h, w);
        // The top byte of the fill is 255, so the mask starts at 255 everywhere and a 0 read later
        // comes from a played frisket.
        std::vector<uint32_t> row(size_t(w), 0xFF808080u);
        for (int16_t y = 0; y < h; ++y) write_tile_row(&p->canvas, y, 0, w, row.data());
        return p;
    }
    // The mask is the top byte of the pixel. In these tests it reads 0 inside a plain frisket and
    // 255 outside.
    uint8_t mask(int16_t x, int16_t y) { return uint8_t(pixel(x, y) >> 24); }
    std::vector<uint8_t> masks() {
        std::vector<uint8_t> m;
        for (int16_t y = 0; y < document->height; ++y)
            for (int16_t x = 0; x < document->width; ++x) m.push_back(mask(x, y));
        return m;
    }
    // point_count leaves out the closing point, hence the + 1: an item of four points gives a
    // vector of four. Returning a copy lets a test compare outlines after the picture's list has
    // been replaced.
    static std::vector<FixedPoint> outline(const frisket* f) {
        const FixedPoint* p = frisket_points(f);
        return p ? std::vector<FixedPoint>(p, p + f->point_count + 1) : std::vector<FixedPoint>{};
    }
};

TEST_F(frisket_selection_record, TheTextCompilesToTheRecordAndPrintsBackTheSame) {
    bool ok = false;
    const bytes b = compile(command(points_item({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}), 1), &ok);
    ASSERT_TRUE(ok);
    // Header 26, flags 0, length 100: 20 + the chunk's 8 + 4 + an item of 28 + 5 x 8.
    ASSERT_EQ(b.size(), 100u);
    // The rectangle starts at 8 as top, left, bottom, right in two bytes each, which puts right at
    // 14. The feather follows at 16 and the chunk at 20: its tag, the item count, a four-byte item
    // offset, and then the item itself at 32.
    EXPECT_EQ(be::get16(&b[0]), 26);
    EXPECT_EQ(be::get16(&b[2]), 0);
    EXPECT_EQ(be::get32(&b[4]), 100u);
    EXPECT_EQ(be::get16(&b[14]), 100);  // right
    EXPECT_EQ(be::get32(&b[20]), 0x51564B54u);
    EXPECT_EQ(be::get32(&b[24]), 1u);
    EXPECT_EQ(be::get32(&b[32]), 5u);  // the point word

    const bytes undo = compile(command(square(0, 0, 5, 5), 1, "frisket_selection create_undo"), &ok);
    ASSERT_TRUE(ok);
    // create_undo sets this one bit in the flags word, which was 0 in the record above.
    EXPECT_EQ(be::get16(&undo[2]), 0x0100);

    // These texts must already be in the printer's exact form, down to the padding. The curve
    // values -0.500 and 2.125 are exact binary fractions, so three decimals lose nothing on the
    // way back.
    const std::string cases[] = {
        command(square(0, 0, 5, 5), 1, "frisket_selection create_undo", "top 1 left 2 bottom 30 right 40", "   2.50"),
        command("frisket cpoints 3 holes 0\nfrisket_start_points\n"
                "cpt fl 65536 x    0.000 y    0.000 c1x   10.000 c1y    0.000 c2x   10.000 c2y   10.000\n"
                "cpt fl 65536 x    0.000 y   10.000 c1x  -10.000 c1y   10.000 c2x  -10.000 c2y    0.000\n"
                "cpt fl 0 x   -0.500 y    2.125 c1x   -0.500 c1y    2.125 c2x   -0.500 c2y    2.125\n"
                "frisket_end_points\nend_frisket\n",
                1),
        command(square(0, 0, 5, 5, " name \"Sky 3\" inverted") + square(10, 10, 20, 20), 2),
        command(points_item({0, 0, 30, 0, 30, 30, 0, 30, 0, 0}, "",
                            "frisket_hole 0\n" + square(5, 5, 10, 10) + "frisket_end_hole 0\n" + "frisket_hole 1\n" +
                                square(15, 15, 20, 20) + "frisket_end_hole 1\n",
                            2),
                1),
    };
    for (const std::string& text : cases) {
        const bytes first = compile(text, &ok);
        ASSERT_TRUE(ok) << text;
        bool end = false;
        const std::string printed = print(first, &end);
        EXPECT_TRUE(end);
        EXPECT_EQ(printed, text);
        // Matching text alone could hide a field that the printer drops, so the printed text is
        // compiled again and the bytes are compared too.
        EXPECT_EQ(compile(printed, &ok), first) << printed;
    }
}

TEST_F(frisket_selection_record, NamesPadToWordsAndBadItemsAreRefused) {
    bool ok = false;
    // The unnamed size is the base for the two below. A name takes one byte more than its letters,
    // rounded up to a multiple of four: "abc" needs 4 bytes, while "abcd" needs 5 and takes 8.
    const size_t plain = compile(command(square(0, 0, 5, 5), 1), &ok).size();
    EXPECT_EQ(compile(command(square(0, 0, 5, 5, " name \"abc\""), 1), &ok).size(), plain + 4);
    EXPECT_EQ(compile(command(square(0, 0, 5, 5, " name \"abcd\""), 1), &ok).size(), plain + 8);
    // Every text here has one thing wrong. In the hole case both blocks are well formed and the
    // hole count is right, but numbering has to start at 0; in the last case the feather is just
    // above 50.
    const std::string bad[] = {
        command(points_item({0, 0, 5, 0}), 1),                                    // two points
        command(square(0, 0, 5, 5, " name \"" + std::string(64, 'n') + "\""), 1),  // past a Str63
        command(square(0, 0, 5, 5), 2),                                            // an item missing
        command(points_item({0, 0, 5, 0, 5, 5, 0, 0}, "",
                            "frisket_hole 1\n" + square(1, 1, 2, 2) + "frisket_end_hole 1\n", 1),
                1),
        // A printed group: cpoints 0 with its members as holes.
        command("frisket cpoints 0 holes 0\nfrisket_start_points\nfrisket_end_points\nend_frisket\n", 1),
        command(square(0, 0, 5, 5), 1, "frisket_selection", "top 0 left 0 bottom 100 right 100", "  50.01"),
    };
    for (const std::string& text : bad) {
        // The returned bytes are ignored, since a refusal shows in the flag alone.
        compile(text, &ok);
        EXPECT_FALSE(ok) << text;
    }
}

// The text expected here is one that the compiler refuses in the test above, so printing and
// compiling are not inverses for such an item. That is why the record is built by hand.
TEST_F(frisket_selection_record, AnOutlineWithNeitherPolygonNorCurvePrintsAsNoControlPoints) {
    // A chunk of one item whose point word and control-point count are both 0.
    bytes b = script_test::header(26, 0, 20 + 12 + 28);
    script_test::append(b, {0, 0, 0, 0, 0, 100, 0, 100, 0, 0, 0, 0, 'Q', 'V', 'K', 'T', 0, 0, 0, 1, 0, 0, 0, 12});
    // The first long is the point word and the second the points offset, counted from the chunk's
    // tag: 12 bytes before the item plus its 28 give 40, the end of the record.
    script_test::append(b, {0, 0, 0, 0, 0, 0, 0, 40});
    b.resize(b.size() + 20, 0);
    bool end = false;
    EXPECT_EQ(print(b, &end), command("frisket cpoints 0 holes 0\nfrisket_start_points\nfrisket_end_points\nend_frisket\n", 1));
    EXPECT_TRUE(end);
}

// Lines handed to the item parser as the text reader hands them.
struct line_feed {
    std::vector<std::string> lines;
    size_t next = 0;
    // Each line ends in a carriage return and is cut to text_line_max, so the buffer passed in
    // must be at least that long. Returning false tells the parser that the lines have run out.
    static bool read(void* context, char* buffer) {
        auto* f = static_cast<line_feed*>(context);
        if (f->next >= f->lines.size()) return false;
        std::snprintf(buffer, text_line_max, "%s\r", f->lines[f->next++].c_str());
        return true;
    }
};

TEST_F(frisket_selection_record, AHoleNumberedOutOfTurnGivesMinusTwelve) {
    auto parse = [](std::vector<std::string> lines) {
        line_feed feed{std::move(lines)};
        // The parser pulls its further lines through this hook, which points at a local feed. It
        // is therefore taken out again before the lambda returns.
        parsing().next_line = line_feed::read;
        parsing().next_line_context = &feed;
        char first[text_line_max];
        // The parser is entered with the word "frisket" already consumed, so the first line starts
        // at "points".
        std::snprintf(first, sizeof first, "points 4 holes 1\r");
        char* c = first;
        frisket* f = nullptr;
        // A positive result is the item's size in bytes, a negative one an error code. The frisket
        // is disposed of whenever one was handed back, whatever the result.
        const int32_t r = parse_frisket_item(&c, &f);
        parsing().next_line = nullptr;
        if (f) dispose_frisket(f);
        return r;
    };
    std::vector<std::string> item = {"frisket_start_points", "fpnt x 0 y 0", "fpnt x 5 y 0", "fpnt x 5 y 5",
                                     "fpnt x 0 y 0",         "frisket_end_points"};
    std::vector<std::string> hole = {"frisket points 4 holes 0", "frisket_start_points", "fpnt x 1 y 1",
                                     "fpnt x 2 y 1", "fpnt x 2 y 2", "fpnt x 1 y 1", "frisket_end_points",
                                     "end_frisket"};
    // The hole goes between the outer item's points and its end_frisket, and is itself a whole
    // frisket block with its own end_frisket.
    auto with = [&](const char* open, const char* close) {
        std::vector<std::string> all = item;
        all.push_back(open);
        all.insert(all.end(), hole.begin(), hole.end());
        all.push_back(close);
        all.push_back("end_frisket");
        return all;
    };
    // 28 + 4 + 4 x 8 with a hole of 28 + 4 x 8.
    EXPECT_EQ(parse(with("frisket_hole 0", "frisket_end_hole 0")), 124);
    // The opening and the closing line are both checked against the expected number, which starts
    // at 0. A wrong keyword, as in the last case, gives -1 instead.
    EXPECT_EQ(parse(with("frisket_hole 1", "frisket_end_hole 1")), -12);
    EXPECT_EQ(parse(with("frisket_hole 0", "frisket_end_hole 1")), -12);
    EXPECT_EQ(parse(with("frisket_hole 0", "frisket_end_holes 0")), -1);
}

TEST_F(frisket_selection_record, TheDescriptionIsTheFeather) {
    bool ok = false;
    const bytes b = compile(command(square(0, 0, 5, 5), 1, "frisket_selection", "top 0 left 0 bottom 100 right 100",
                                    "   1.50"),
                            &ok);
    ASSERT_TRUE(ok);
    // The callback captures nothing, so it reports through the context pointer to this local. The
    // reset after the loop keeps that pointer from staying registered.
    struct seen_t {
        int count = 0;
        param_descriptor d;
    } seen;
    reset_describing();
    describing().shown[0] = 1;
    describing().context = &seen;
    describing().callback = [](const param_descriptor& d, int, void* context) {
        auto* s = static_cast<seen_t*>(context);
        ++s->count;
        s->d = d;
        return true;
    };
    // The feather stands before the chunk, so it is described even when the tag is broken; the
    // damage shows in the handler's result. Two passes therefore give a count of 2.
    for (bool damaged : {false, true}) {
        bytes data = b;
        if (damaged) data[20] = 'X';  // the chunk's tag
        script_session* s = open_memory_session(data.data(), uint32_t(data.size()));
        script_record_header h;
        ASSERT_EQ(session_get_header(s, &h), 0);
        const uint32_t start = session_get_address(s);
        EXPECT_EQ(frisket_selection(op_describe, s, &h, nullptr, 0), !damaged);
        session_close(s);
        dispose_script_session(s);
        // The session stands just past the header at this point, and the rectangle's 8 bytes come
        // before the feather.
        EXPECT_EQ(seen.d.address, start + 8);
    }
    reset_describing();
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.d.upper, 0x3E80000u);
    EXPECT_EQ(seen.d.lower, 0u);
    EXPECT_EQ(seen.d.first, 120);
}

TEST_F(frisket_selection_record, OfARunOnlyTheLastAppliesAndInvertedOutlinesGoLast) {
    picture* p = fresh();
    bool ok = false;
    // Both records go into one playback back to back, which makes them a run. The inverted square
    // is written first in the second record, so finding it last proves a reordering.
    bytes run = compile(command(square(0, 0, 5, 5), 1, "frisket_selection create_undo"), &ok);
    script_test::append(run, compile(command(square(50, 50, 60, 60, " inverted") + square(10, 10, 40, 40) +
                                                 square(100, 100, 120, 120),
                                             3),
                                     &ok));
    ASSERT_TRUE(ok);
    play(run);
    ASSERT_EQ(list_count(&p->frisket_list), 3);
    // The first record's create-undo went with it.
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    // The list is circular around the head in the picture: the head's prev is the last frisket and
    // its next the first. The walk below ends when it is back at the head.
    const frisket* last = as_frisket(p->frisket_list.prev);
    EXPECT_NE(last->flags & frisket_inverted, 0);
    EXPECT_EQ(frisket_points(as_frisket(p->frisket_list.next))[0].x, 10 << 16);
    for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next)
        EXPECT_EQ(as_frisket(n)->flags & (frisket_selected | frisket_in_mask), frisket_selected | frisket_in_mask);
    EXPECT_EQ(mask(20, 20), 0);
    EXPECT_EQ(mask(110, 110), 0);
    EXPECT_EQ(mask(55, 55), 255);  // the inverted square takes its area out
    EXPECT_EQ(mask(150, 150), 255);
    EXPECT_EQ(p->mask_rendered, 1);
}

TEST_F(frisket_selection_record, PlayedIntoASelectionPointsAndFeatherAreMapped) {
    picture* p = fresh(300, 400);
    // The rectangle is top, left, bottom, right, so the selection is 100 high and 200 wide.
    // Against the 100 by 100 reference, x doubles and y keeps its scale: x 10 becomes 50 + 2 x 10
    // = 70, y 10 becomes 50 + 10 = 60.
    select_rect(Rect{50, 50, 150, 250});
    // Cleared first so that the value found at the end must come from the playback.
    frisket_feather_value() = 0;
    bool ok = false;
    bytes b = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n", &ok);
    script_test::append(b, compile(command(points_item({10, 10, 30, 10, 30, 30, 10, 10}), 1, "frisket_selection",
                                           "top 0 left 0 bottom 100 right 100", "   2.00"),
                                   &ok));
    ASSERT_TRUE(ok);
    play(b);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    const std::vector<FixedPoint> pts = outline(as_frisket(p->frisket_list.next));
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0].x, 70 << 16);
    EXPECT_EQ(pts[0].y, 60 << 16);
    // The feather of 2.00 grows to 4.00 in 16.16 fixed point, although only the width is scaled.
    EXPECT_EQ(p->feather, 4 << 16);
    EXPECT_EQ(p->feather_applied, 1);
    EXPECT_EQ(frisket_feather_value(), 4 << 16);  // the frisket palette's slider shows it
}

TEST_F(frisket_selection_record, UndoAfterACreateUndoRecordRestoresFrisketsAndMask) {
    picture* p = fresh(120, 160);
    bool ok = false;
    play(compile(command(square(10, 10, 50, 50) + square(60, 20, 90, 40), 2), &ok));
    ASSERT_TRUE(ok);
    // Mask and outline are copied now because the next record replaces both friskets. Without
    // create_undo in that record there would be nothing for apply_undo to bring back.
    const std::vector<uint8_t> mask_before = masks();
    const std::vector<FixedPoint> first_before = outline(as_frisket(p->frisket_list.next));
    play(compile(command(square(100, 60, 150, 110), 1, "frisket_selection create_undo"), &ok));
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_NE(masks(), mask_before);
    apply_undo(false);
    ASSERT_EQ(list_count(&p->frisket_list), 2);
    const std::vector<FixedPoint> first_after = outline(as_frisket(p->frisket_list.next));
    ASSERT_EQ(first_after.size(), first_before.size());
    // A point is two 16.16 values, 8 bytes. The size check before this keeps the comparison inside
    // both vectors.
    EXPECT_EQ(std::memcmp(first_after.data(), first_before.data(), first_before.size() * 8), 0);
    EXPECT_EQ(masks(), mask_before);
}

TEST_F(frisket_selection_record, ADamagedOrTooLargeRecordChangesNothing) {
    picture* p = fresh(120, 160);
    bool ok = false;
    play(compile(command(square(10, 10, 50, 50), 1), &ok));
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    const std::vector<uint8_t> before = masks();
    const bytes good = compile(command(square(60, 60, 100, 100), 1), &ok);

    bytes damaged = good;
    // The offset now points far beyond the chunk, while the header and tag stay valid, so the
    // damage lies in the item alone.
    be::put32(&damaged[36], 0x7FFFFFF0u);  // the points offset of the item
    // The length of 16 covers the header and the rectangle, and the record ends where the feather
    // would begin.
    bytes short_record = script_test::header(26, 0, 16);
    script_test::append(short_record, {0, 0, 0, 0, 0, 100, 0, 100});
    for (const bytes& b : {damaged, short_record}) {
        play(b);
        ASSERT_EQ(list_count(&p->frisket_list), 1);
        EXPECT_EQ(frisket_points(as_frisket(p->frisket_list.next))[0].x, 10 << 16);
        EXPECT_EQ(masks(), before);
    }

    // No room for the chunk: message 11, nothing changed.
    release_tile_memory(0x7FFFFFFF);
    // The budget is set after the release, so the 1000 bytes of headroom are counted from the
    // lowered use. It goes back to the harness's 96 MB before the masks are read.
    SetMemoryBudget(MemoryInUse() + 1000);
    play(good);
    SetMemoryBudget(size_t(96) << 20);
    EXPECT_TRUE(saw_message(11));
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(masks(), before);
}

// In the run test another record follows the first frisket_selection; here the script simply ends
// after it, and it must still take effect.
TEST_F(frisket_selection_record, TheLastRecordOfAScriptApplies) {
    picture* p = fresh();
    bool ok = false;
    bytes b = compile("deselect\n", &ok);
    script_test::append(b, compile(command(square(10, 10, 20, 20), 1), &ok));
    play(b);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(mask(15, 15), 0);
}

}  // namespace
