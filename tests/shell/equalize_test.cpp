// Equalize: the histogram's points, the table, Tonal Control > Equalize with its entire-image
// box and the option key, and the equalize command's record and lines.
#include <cmath>

#include "effects/colour/equalize.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "ui/dialog_drawing.h"
#include "tone_effects_fixture.h"

namespace {

// The points, gamma and width live in shared state that outlasts a dialog, so they are reset
// before and after each test. Otherwise one test's points could turn up in the next.
class shell_equalize : public tone_effects_fixture {
protected:
    void SetUp() override {
        tone_effects_fixture::SetUp();
        reset_equalize();
    }
    void TearDown() override {
        reset_equalize();
        tone_effects_fixture::TearDown();
    }
    // Builds from the shared state as it stands, so a test sets the points and gamma, or lets a
    // dialog do it, before calling this.
    static std::vector<uint8_t> table() {
        std::vector<uint8_t> t(256);
        build_equalize_table(t.data());
        return t;
    }
    // The expected pixel outside mask view: the three colour bytes each go through the same table
    // and the top byte is kept.
    static uint32_t mapped(const std::vector<uint8_t>& t, uint32_t v) {
        return (v & 0xFF000000u) | uint32_t(t[(v >> 16) & 0xFF]) << 16 | uint32_t(t[(v >> 8) & 0xFF]) << 8 |
               t[v & 0xFF];
    }
    // The entire-image box of the open dialog: its value and whether it is enabled.
    static std::pair<int16_t, bool> entire_box() {
        // Item 7 is the entire-image box. Without a control the value is -1, which matches neither
        // 0 nor 1, so a missing box fails the test. A contrlHilite of 255 marks a disabled
        // control.
        ControlHandle c = reinterpret_cast<ControlHandle>(dialog_item_handle(FrontWindow(), 7));
        if (!c) return {-1, false};
        return {GetCtlValue(c), (*c)->contrlHilite != 255};
    }
    static void grey(picture* p, int v) {
        // Static, so the lambda can read the level without a capture. The multiplication repeats
        // it in the three colour bytes: 77 gives 0x4D4D4D.
        static int level;
        level = v;
        fill(p, [](int, int) { return uint32_t(level) * 0x010101u; });
    }
};

TEST_F(shell_equalize, OneLevelGivesPointsEitherSideOfIt) {
    picture* p = open(30, 20);
    const Rect all{0, 0, 20, 30};
    for (int v : {0, 1, 77, 255}) {
        SCOPED_TRACE(v);
        grey(p, v);
        gather_luminance_histogram(p, &all);
        // The points must differ even when one level holds all 600 pixels. Level 77 gives 76 and
        // 77; level 0 has nothing below it, so white moves up to 1 instead.
        EXPECT_EQ(equalize_state().black_point, v == 0 ? 0 : v - 1);
        EXPECT_EQ(equalize_state().white_point, v == 0 ? 1 : v);
        EXPECT_EQ(equalize_histogram()[v], 600u);
    }
    // In mask view the mask bytes are counted.
    fill(p, [](int x, int) { return (x < 15 ? 0x40000000u : 0xC0000000u) | 0x00FFFFFFu; });
    p->mask_view = 1;
    gather_luminance_histogram(p, &all);
    // Half of the 30 columns times 20 rows is 300 pixels for each mask value. The colour bytes are
    // all 0xFF, so counting them by mistake would show up at level 255.
    EXPECT_EQ(equalize_histogram()[0x40], 300u);
    EXPECT_EQ(equalize_histogram()[0xC0], 300u);
    EXPECT_EQ(equalize_state().black_point, 0x40);
    EXPECT_EQ(equalize_state().white_point, 0xC0);
}

TEST_F(shell_equalize, TheTableClipsBothEndsAndPutsTheGammaLevelAtMiddleGrey) {
    // The cases include points right next to each other, gamma at both ends of its width, and
    // widths other than 178.
    struct setting {
        int16_t black, white, gamma, width;
    } cases[] = {{0, 255, 89, 178}, {40, 41, 0, 178}, {40, 41, 177, 178}, {10, 200, 30, 178},
                 {10, 200, 150, 178}, {100, 250, 299, 300}, {0, 2, 25, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.black << " " << c.white << " " << c.gamma);
        auto& s = equalize_state();
        s.black_point = c.black;
        s.white_point = c.white;
        s.gamma = c.gamma;
        s.gamma_width = c.width;
        const std::vector<uint8_t> t = table();
        for (int i = 0; i <= c.black; ++i) ASSERT_EQ(t[size_t(i)], 0) << i;
        for (int i = c.white; i < 256; ++i) ASSERT_EQ(t[size_t(i)], 255) << i;
        // Starts two above black, so that both levels compared lie between the points. With points
        // 40 and 41 the loop has nothing to check.
        for (int i = c.black + 2; i < c.white; ++i) ASSERT_GE(t[size_t(i)], t[size_t(i - 1)]) << i;
        // Points one or two apart leave no room for a middle grey and are skipped. For black 10,
        // white 200, gamma 30, width 178 the level is 10 + (189 * 30 + 88) / 177 = 10 + 32 = 42;
        // the added 88 rounds to the nearest level.
        if (c.white - c.black > 2) {
            // The level the gamma position names comes out as middle grey.
            int m = c.black + ((c.white - c.black - 1) * c.gamma + (c.width - 1) / 2) / (c.width - 1);
            // The level has to lie strictly between the points, since the table is fixed at 0 and
            // 255 on them.
            if (m == c.black) m = c.black + 1;
            if (m == c.white) m = c.white - 1;
            EXPECT_NEAR(t[size_t(m)], 128, 1);
        }
    }
}

TEST_F(shell_equalize, TheMenuItemCountsOffersTheBoxAndRecordsWhatOkApplies) {
    picture* p = open(40, 30);
    // Half the pixels at 50, half at 150, a few at 10: those are the hundredth clipped.
    fill(p, [](int x, int y) { return uint32_t(y == 0 && x < 10 ? 10 : x < 20 ? 50 : 150) * 0x010101u; });
    const std::vector<uint32_t> before = canvas_of(p);
    std::pair<int16_t, bool> box{};
    bool mapped_window = false;
    // The action is queued first because do_menu_command returns only after the dialog closes.
    // That also keeps the locals it captures by reference alive while it runs.
    dialogs::queue_modal_idle_action([&] {
        box = entire_box();
        mapped_window = !preview_identity;
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(169, 5), 0);
    // With nothing selected the whole picture is the only choice, so the box is ticked and cannot
    // be changed.
    EXPECT_EQ(box.first, 1);
    EXPECT_FALSE(box.second);
    EXPECT_TRUE(mapped_window);
    EXPECT_TRUE(preview_identity);
    // A reference to the live state, not a copy: the later checks through s see whatever the next
    // dialogs leave there.
    const auto& s = equalize_state();
    // Only 10 of the 1200 pixels have level 10, fewer than the 12 that make up a hundredth, so
    // black lands on 50.
    EXPECT_EQ(s.black_point, 50);
    EXPECT_EQ(s.white_point, 150);
    const std::vector<uint8_t> t = table();
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], mapped(t, before[i])) << i;
    auto records = recorded(equalize_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][1], 50);
    // 18 bytes are the 8 before the fields plus five 16-bit fields: entire_image, black, white,
    // gamma and width. The high byte comes first, so small values are read at the odd offsets.
    EXPECT_EQ(records[0][7], 18);
    EXPECT_EQ(records[0][9], 1);  // entire_image
    char want[128];
    std::snprintf(want, sizeof want, "equalize black_point %d white_point %d gamma %d gamma_width %d entire_image\n",
                  s.black_point, s.white_point, s.gamma, s.gamma_width);
    EXPECT_EQ(test_support::print_script_records(records[0]), want);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, equalize_command_id);

    // With the option key the points come back without a count, though the picture changed.
    const int16_t black = s.black_point, white = s.white_point;
    // A new count of this grey would give 199 and 200, which cannot be confused with the kept 50
    // and 150.
    grey(p, 200);
    int16_t shown[2] = {};
    dialogs::queue_modal_idle_action([&] {
        shown[0] = equalize_state().black_point;
        shown[1] = equalize_state().white_point;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 5), optionKey);
    EXPECT_EQ(shown[0], black);
    EXPECT_EQ(shown[1], white);
    // Without it the picture is counted again; Cancel then puts the old points back.
    dialogs::queue_modal_idle_action([&] {
        shown[0] = equalize_state().black_point;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 5), 0);
    EXPECT_EQ(shown[0], 199);
    EXPECT_EQ(s.black_point, black);
    EXPECT_TRUE(preview_identity);
    // Neither cancelled dialog may add a record, so the one from OK is still the only one.
    EXPECT_EQ(recorded(equalize_command_id).size(), 1u);
}

// While the dialog is up the cursor is the cross hair over the marker strip and the gamma
// slider, the arrow elsewhere.
TEST_F(shell_equalize, TheCursorIsTheCrossHairOverTheMarkersAndTheSlider) {
    open(40, 30);
    CursHandle cross = GetCursor(crossCursor);
    ASSERT_NE(cross, nullptr);
    // The cursor is copied out before its handle is disposed of, and later compared by its bytes.
    const Cursor want = **cross;
    DisposeHandle(reinterpret_cast<Handle>(cross));
    auto item_point = [](int16_t item, bool bottom) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(FrontWindow(), item, &type, &h, &box);
        // Three pixels above the bottom edge falls in the marker strip of item 3; otherwise the
        // item's centre is used. Point takes the vertical coordinate first.
        Point at{int16_t(bottom ? box.bottom - 3 : (box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)};
        // LocalToGlobal converts from the current port, so the dialog has to be the port first.
        SetPort(FrontWindow());
        LocalToGlobal(&at);
        return at;
    };
    std::vector<bool> crossed;
    // Queues three idle turns: put the pointer over the item, let a turn pass, then read the
    // cursor. The point is worked out inside the action because the dialog is not open yet, and
    // item and bottom are copied because this call will have returned by then.
    auto hover = [&](int16_t item, bool bottom) {
        dialogs::queue_modal_idle_action([=] { ui_test::release(item_point(item, bottom)); });
        dialogs::queue_modal_idle_action([] {});
        dialogs::queue_modal_idle_action([&] { crossed.push_back(std::memcmp(&cursors::current().bw, &want, sizeof want) == 0); });
    };
    hover(3, true);   // the marker strip
    hover(4, false);  // the slider
    hover(1, false);  // OK
    hover(3, false);  // the histogram above the strip
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    do_menu_command(pack_menu_choice(169, 5), 0);
    EXPECT_EQ(crossed, (std::vector<bool>{true, true, false, false}));
}

TEST_F(shell_equalize, TheBoxIsOffAndDisabledForAFloaterAndFreeForARectangle) {
    open(50, 30);
    floater(4, 6, 10, 12);
    std::pair<int16_t, bool> box{};
    dialogs::queue_modal_idle_action([&] {
        box = entire_box();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 5), 0);
    EXPECT_EQ(box.first, 0);
    EXPECT_FALSE(box.second);
    // The floater's document goes first, so the second half starts with a picture that has only a
    // rectangle selected.
    ASSERT_TRUE(close_document_window());

    picture* p = open(50, 30);
    test_support::select_rect(p, Rect{5, 5, 20, 25});
    dialogs::queue_modal_idle_action([&] {
        box = entire_box();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 5), 0);
    EXPECT_EQ(box.first, 0);
    EXPECT_TRUE(box.second);
}

TEST_F(shell_equalize, PlayedLinesMapTheRectangleTheWholeImageOrTheMask) {
    picture* p = open(40, 30);
    test_support::select_rect(p, Rect{5, 10, 20, 30});
    // These match the numbers in the played lines, so table() gives the mapping the playback is
    // expected to use.
    auto& s = equalize_state();
    s.black_point = 20;
    s.white_point = 200;
    s.gamma = 60;
    s.gamma_width = 178;
    const std::vector<uint8_t> t = table();
    for (bool entire : {false, true}) {
        SCOPED_TRACE(entire);
        // The round before has changed the pixels, so each starts from the same pattern and
        // selection.
        fill(p, pattern);
        test_support::select_rect(p, Rect{5, 10, 20, 30});
        const std::vector<uint32_t> before = canvas_of(p);
        play(std::string("equalize black_point 20 white_point 200 gamma 60 gamma_width 178") +
             (entire ? " entire_image\n" : "\n"));
        const std::vector<uint32_t> after = canvas_of(p);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const size_t i = size_t(y) * 40 + size_t(x);
                // Rect is top, left, bottom, right with the last two exclusive: rows 5 to 19 and
                // columns 10 to 29.
                const bool in = entire || (y >= 5 && y < 20 && x >= 10 && x < 30);
                ASSERT_EQ(after[i], in ? mapped(t, before[i]) : before[i]) << x << "," << y;
            }
    }
    p->mask_view = 1;
    fill(p, pattern);
    const std::vector<uint32_t> before = canvas_of(p);
    play("equalize black_point 20 white_point 200 gamma 60 gamma_width 178 entire_image\n");
    const std::vector<uint32_t> after = canvas_of(p);
    // In mask view the roles swap: only the top byte goes through the table and the colours stay.
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i], (uint32_t(t[before[i] >> 24]) << 24) | (before[i] & 0xFFFFFF)) << i;
    EXPECT_TRUE(preview_identity);
}

TEST_F(shell_equalize, RecordsAreHeldToTheTextRanges) {
    picture* p = open(20, 10);
    const std::vector<uint32_t> before = canvas_of(p);
    // A 16-byte record prints gamma_width 0 and plays with the width in use.
    std::vector<uint8_t> old = {0, 50, 0, 0, 0, 0, 0, 16, 0, 0, 0, 30, 0, 220, 0, 44};
    EXPECT_EQ(test_support::print_script_records(old), "equalize black_point 30 white_point 220 gamma 44 gamma_width 0\n");
    // 120 differs from the printed 0 and the usual 178, so the checks below show that the width in
    // use was kept.
    equalize_state().gamma_width = 120;
    // Plays to the end before returning, while the bytes in b still exist. The limit of 20 steps
    // keeps a playback that never finishes from hanging the test.
    auto play_bytes = [](std::vector<uint8_t> b) {
        script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        for (int i = 0; i < 20 && playback().active; ++i) playback_idle_step();
    };
    play_bytes(old);
    EXPECT_EQ(equalize_state().gamma_width, 120);
    EXPECT_EQ(equalize_state().black_point, 30);
    EXPECT_NE(canvas_of(p), before);
    ASSERT_EQ(recorded(equalize_command_id).size(), 1u);
    // The new record is written with all five fields, and byte 17 is the low byte of the width.
    EXPECT_EQ(recorded(equalize_command_id)[0][17], 120);
    // Damaged records are not played: black at or past white, a point past 255, a width of 1.
    const std::vector<uint32_t> now = canvas_of(p);
    // Fields in record order: entire_image, black, white, gamma, width.
    for (auto f : {std::vector<int16_t>{0, 200, 100, 50, 178}, {0, 300, 400, 50, 178}, {0, 0, 255, 50, 1}}) {
        std::vector<uint8_t> b = {0, 50, 0, 0, 0, 0, 0, 18};
        for (int16_t v : f) {
            // High byte first, so 300 is stored as 1 and 44.
            b.push_back(uint8_t(uint16_t(v) >> 8));
            b.push_back(uint8_t(v));
        }
        play_bytes(b);
        EXPECT_EQ(canvas_of(p), now);
    }
    EXPECT_EQ(recorded(equalize_command_id).size(), 1u);
    bool ok = false;
    // Each line is wrong in a different place and has its own code: the gamma, the width, then a
    // last word that is not the full entire_image.
    struct {
        const char* line;
        uint16_t code;
    } bad[] = {{"equalize black_point 0 white_point 255 gamma 301 gamma_width 178", 16},
               {"equalize black_point 0 white_point 255 gamma 30 gamma_width 49", 15},
               {"equalize black_point 0 white_point 255 gamma 30 gamma_width 100 entire", 12}};
    for (const auto& c : bad) {
        test_support::compile_script_text(std::string(c.line) + "\n", &ok);
        EXPECT_FALSE(ok) << c.line;
        EXPECT_EQ(parse_error(), c.code) << c.line;
    }
}

}  // namespace
