// The clipboard: cut, copy, paste and clear played as scripts on a real document, paste into
// a new picture, the system clipboard's images in and out, and damaged 'PICT' data.
#include "script_document_fixture.h"

#include "support/script_text.h"

#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/events/scrap.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/frisket.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "shell/commands/key_commands.h"
#include "shell/startup/window_procs.h"
#include "shell/windows/clipboard.h"

namespace {

using bytes = std::vector<uint8_t>;

// Runs the clipboard commands through script text, menu choices, a key event and direct calls, and
// checks their effect on pixels, layers, undo and the recorded script. Every test starts from a
// document 100 wide and 80 high whose pixels encode their own position, so a copy from the wrong
// place shows up at once. A selection is set first, then the command runs on the current picture
// and fills or reads the shared clipboard. The last tests feed image data straight to the system
// clipboard and the 'PICT' reader.
class shell_clipboard : public script_document_fixture {
protected:
    void SetUp() override {
        script_document_fixture::SetUp();
        for (int16_t id : {163}) InsertMenu(GetMenu(id), -1);
        install_clipboard_hook();
        install_window_procs();  // the menu set-up
        ASSERT_TRUE(create_new_picture(100, 80, 72.0, 1, 1, 1, 0xFFFFFF));
        p = current_picture;
        // Blue is 0x99 here but 7 in every pixel written below, so no untouched pixel can pass for
        // paper.
        p->paper_colour = 0x336699;
        std::vector<uint32_t> row(100);
        for (int16_t y = 0; y < 80; ++y) {
            // Opaque, with x in red and y in green: the pixel at x 7, y 5 is 0xFF070507.
            for (int16_t x = 0; x < 100; ++x) row[size_t(x)] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 7;
            write_tile_row(&p->canvas, y, 0, 100, row.data());
        }
    }
    void TearDown() override {
        reset_window_procs();
        script_document_fixture::TearDown();
    }

    // Row by row from the top, so the pixel (x, y) sits at (y - top) * width + (x - left) in the
    // result. Whole-picture reads are therefore indexed y * 100 + x.
    std::vector<uint32_t> pixels(picture* q, const Rect& r) {
        std::vector<uint32_t> out, row(size_t(r.right - r.left));
        for (int16_t y = r.top; y < r.bottom; ++y) {
            read_tile_row(&q->canvas, y, r.left, int16_t(r.right - r.left), row.data());
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
    // The child list is circular with the picture's own node as its head, so the walk ends on
    // coming back to it. The cast relies on the list node lying at the start of a cruiser. A new
    // paste comes out last.
    std::vector<cruiser*> layers() {
        std::vector<cruiser*> out;
        for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
            out.push_back(reinterpret_cast<cruiser*>(n));
        return out;
    }
    // Nearest whole pixel of a 16.16 value, halves going up: 1.5 is 0x18000, plus 0x8000 is
    // 0x20000, which gives 2.
    static int32_t rounded(Fixed v) { return (int32_t(v) + 0x8000) >> 16; }
    // The square (10, 5)-(30, 25) as a frisket in the mask, the document's last.
    frisket* add_square_frisket() {
        // FixedPoint takes x first, while Rect and Point take the vertical value first; the same
        // square is Rect{5, 10, 25, 30}.
        auto corner = [](int x, int y) { return FixedPoint{Fixed(x << 16), Fixed(y << 16)}; };
        const FixedPoint square[4] = {corner(10, 5), corner(30, 5), corner(30, 25), corner(10, 25)};
        frisket* f = new_polygon_frisket(square, 4, frisket_in_mask);
        // Inserting after the head's prev appends at the tail. The list then holds the frisket
        // itself, so a test can change the returned one in place.
        if (f) list_insert(p->frisket_list.prev, &f->links);
        return f;
    }

    // Stays on the SetUp document even after a paste into a new picture has moved current_picture
    // elsewhere.
    picture* p = nullptr;
};

TEST_F(shell_clipboard, copy_then_two_pastes_centre_both_floaters_on_the_scroll_origin) {
    const Rect r{10, 20, 30, 60};  // 20 high, 40 wide
    set_rect_selection(p, r);
    play("copy\npaste\npaste\n");
    std::vector<cruiser*> l = layers();
    ASSERT_EQ(l.size(), 2u);
    // Half of the 40 by 20 copy is taken off the scroll position. With the scroll at (50, 40) both
    // floaters would start at left 30, top 30; the second paste is not offset from the first.
    const int16_t left = int16_t(rounded(p->view.scroll_x) - 20), top = int16_t(rounded(p->view.scroll_y) - 10);
    for (cruiser* n : l) {
        EXPECT_EQ(n->bounds.left, left);
        EXPECT_EQ(n->bounds.top, top);
        EXPECT_EQ(n->bounds.right - n->bounds.left, 40);
        EXPECT_EQ(n->bounds.bottom - n->bounds.top, 20);
        // A floater's pixels are read from its own origin, not from its place in the document.
        EXPECT_EQ(pixels(as_picture(n), Rect{0, 0, 20, 40}), pixels(p, r));
    }
    EXPECT_EQ(p->current_cruiser, l.back());
    // Undo takes the last paste out again, redo puts it back.
    apply_undo(false);
    ASSERT_EQ(layers().size(), 1u);
    // Undoing a paste also hands the current layer back to the earlier floater.
    EXPECT_EQ(p->current_cruiser, l.front());
    apply_redo();
    EXPECT_EQ(layers().size(), 2u);
}

TEST_F(shell_clipboard, a_paste_at_a_position_is_twelve_bytes_and_lands_there) {
    bytes b = compile("paste left 10 top 20\n");
    // Big-endian fields: id 39, a zero word, the length 12 in four bytes, then left and top. A
    // plain paste ends after the 8-byte header.
    EXPECT_EQ(b, (bytes{0, 39, 0, 0, 0, 0, 0, 12, 0, 10, 0, 20}));
    EXPECT_EQ(compile("paste\n").size(), 8u);
    script_session* s = new_script_session(session_kind_memory, 1);
    // Positions one past 32000 either way, the two arguments in the wrong order, and a left
    // without its top must all be refused.
    for (const char* bad : {"paste left -32001 top 0\n", "paste left 0 top 32001\n", "paste top 3 left 4\n",
                            "paste left 1\n"}) {
        EXPECT_FALSE(read_text_script(s, bad, std::strlen(bad))) << bad;
    }
    session_finish(s);
    dispose_script_session(s);

    set_rect_selection(p, Rect{0, 0, 5, 6});
    start_recording();
    play("copy\npaste left 10 top 20\n");
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0]->bounds.left, 10);
    EXPECT_EQ(layers()[0]->bounds.top, 20);
    // Recorded: the copy, then the paste with its final place.
    bytes want = {0, 38, 0, 0, 0, 0, 0, 8};
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(test_support::session_bytes(recorder), want);
}

TEST_F(shell_clipboard, cut_and_clear_without_a_selection_record_nothing) {
    start_recording();
    const std::vector<uint32_t> before = pixels(p, Rect{0, 0, 80, 100});
    play("cut\nclear\n");
    EXPECT_TRUE(test_support::session_bytes(recorder).empty());
    EXPECT_EQ(pixels(p, Rect{0, 0, 80, 100}), before);
    EXPECT_EQ(clipboard().clipboard_picture, nullptr);
}

TEST_F(shell_clipboard, cut_fills_with_the_paper_and_undo_gives_the_pixels_back) {
    const Rect whole{0, 0, 80, 100}, r{5, 7, 25, 33};
    const std::vector<uint32_t> before = pixels(p, whole);
    set_rect_selection(p, r);
    start_recording();
    play("cut\n");
    EXPECT_EQ(test_support::session_bytes(recorder), (bytes{0, 37, 0, 0, 0, 0, 0, 8}));
    // The paper colour is stored without a mask byte, and the cut pixels come out opaque.
    for (uint32_t px : pixels(p, r)) ASSERT_EQ(px, 0xFF336699u);
    // Rows 0 to 4 lie above the cut, 5 * 100 = 500 values.
    EXPECT_EQ(pixels(p, Rect{0, 0, 5, 100}), std::vector<uint32_t>(before.begin(), before.begin() + 500));
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
    ASSERT_NE(clipboard().clipboard_picture, nullptr);
    // The copy's first pixel is the selection's corner at y 5, x 7, index 507 of the picture as it
    // was before the cut.
    EXPECT_EQ(pixels(as_picture(clipboard().clipboard_picture), Rect{0, 0, 20, 26}).front(), before[5 * 100 + 7]);
    apply_undo(false);
    EXPECT_EQ(pixels(p, whole), before);

    // Clear with the mask active only makes the mask opaque.
    set_rect_selection(p, r);
    p->mask_view = 1;
    // One pixel at the selection's corner gets mask byte 0, so clearing has something to change
    // there; its colour 0x123456 must survive.
    write_tile_row(&p->canvas, 5, 7, 1, std::vector<uint32_t>{0x00123456u}.data());
    play("clear\n");
    EXPECT_EQ(pixels(p, Rect{5, 7, 6, 8}).front(), 0xFF123456u);
}

TEST_F(shell_clipboard, cutting_a_floater_takes_it_out_and_undo_brings_it_back) {
    set_rect_selection(p, Rect{0, 0, 6, 8});
    play("copy\npaste left 30 top 40\n");
    ASSERT_EQ(layers().size(), 1u);
    cruiser* floater = layers()[0];
    play("cut\n");
    EXPECT_TRUE(layers().empty());
    EXPECT_EQ(p->current_cruiser, nullptr);
    ASSERT_NE(clipboard().clipboard_picture, nullptr);
    EXPECT_EQ(clipboard().clipboard_picture->bounds.left, 30);  // the floater itself was copied
    apply_undo(false);
    ASSERT_EQ(layers().size(), 1u);
    // Undo has to put back the very same object, so the cut must keep the floater alive for it
    // instead of making a new one.
    EXPECT_EQ(layers()[0], floater);
    EXPECT_EQ(p->current_cruiser, floater);
}

TEST_F(shell_clipboard, deleting_a_pasted_floater_is_undone) {
    set_rect_selection(p, Rect{0, 0, 6, 8});
    play("copy\npaste\ndelete\n");
    EXPECT_TRUE(layers().empty());
    EXPECT_EQ(p->current_cruiser, nullptr);
    apply_undo(false);
    // Only the delete is undone; the paste before it stays.
    EXPECT_EQ(layers().size(), 1u);
}

TEST_F(shell_clipboard, a_failed_copy_keeps_what_the_clipboard_held) {
    set_rect_selection(p, Rect{0, 0, 4, 4});
    copy();
    cruiser* held = clipboard().clipboard_picture;
    ASSERT_NE(held, nullptr);
    alert_log_clear();
    set_rect_selection(p, Rect{0, 0, 80, 100});
    const size_t budget = GetMemoryBudget();
    // Budget less free memory is what is in use, so this leaves 100 bytes. With a budget of
    // 1,000,000 and 300,000 free it sets 700,100. One row of the selection needs 100 * 4 = 400
    // bytes.
    SetMemoryBudget(budget - size_t(FreeMem()) + 100);  // not even a row buffer
    copy();
    SetMemoryBudget(budget);
    // The same pointer means the old picture is let go only once the new copy has succeeded.
    EXPECT_EQ(clipboard().clipboard_picture, held);
    ASSERT_FALSE(alert_log().empty());
}

// Command-period while the undo copy is made cancels Cut and Clear from the Edit menu: nothing
// is erased, no undo is left and the command is not recorded (a cut whose copy went through
// is left a copy). A cut whose copy fails erases and records nothing.
TEST_F(shell_clipboard, a_cancelled_undo_copy_or_a_failed_copy_cancels_cut_and_clear) {
    const Rect whole{0, 0, 80, 100};
    const std::vector<uint32_t> before = pixels(p, whole);
    struct row {
        const char* what;
        int16_t item;  // of the Edit menu
        bool cancelled, memory_short;
        const char* recorded;
    };
    const row rows[] = {
        {"cut, cancelled", 5, true, false, "copy\n"},
        {"clear, cancelled", 8, true, false, ""},
        {"cut, no memory for the copy", 5, false, true, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        set_rect_selection(p, Rect{5, 7, 25, 33});
        // Empties the clipboard so that no row starts with the copy an earlier one left.
        reset_clipboard();
        start_recording();
        // Answers yes to every poll for Command-period, so the command is cancelled the first time
        // it asks.
        if (r.cancelled) set_command_period_probe([] { return true; });
        const size_t budget = GetMemoryBudget();
        if (r.memory_short) SetMemoryBudget(budget - size_t(FreeMem()) + 100);
        do_menu_command(pack_menu_choice(187, r.item), 0);
        // Budget and probe go back to normal before the checks, which need memory themselves and
        // must not leak the row's condition into the next one.
        SetMemoryBudget(budget);
        set_command_period_probe(event_queue_command_period);
        EXPECT_EQ(pixels(p, whole), before);
        EXPECT_EQ(newest_undo_record(p), nullptr);
        EXPECT_EQ(recorded(), compile(r.recorded));
        EXPECT_TRUE(get_selection_kind(p, nullptr, nullptr));  // still selected
        // The cancel must be used up, or the next command would start out aborted.
        EXPECT_EQ(user_abort(), 0);
        session_finish(recorder);
        dispose_script_session(recorder);
        // The recorder is a global that start_recording sets up again for the next row, so it must
        // not keep pointing at the disposed session.
        recorder = nullptr;
    }
}

// A floater's clear cancelled the same way leaves the floater as it was.
TEST_F(shell_clipboard, a_cancelled_clear_of_a_floater_changes_nothing) {
    set_rect_selection(p, Rect{0, 0, 6, 8});
    play("copy\npaste left 30 top 40\n");
    ASSERT_EQ(layers().size(), 1u);
    picture* floater = as_picture(layers()[0]);
    const std::vector<uint32_t> before = pixels(floater, Rect{0, 0, 6, 8});
    // Starts after the paste, so anything recorded could only come from the cancelled clear.
    start_recording();
    set_command_period_probe([] { return true; });
    do_menu_command(pack_menu_choice(187, 8), 0);
    set_command_period_probe(event_queue_command_period);
    EXPECT_EQ(pixels(floater, Rect{0, 0, 6, 8}), before);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(user_abort(), 0);
}

// Friskets in the mask shown as outlines: a square (10, 5)-(30, 25) whose left half the mask
// selects (mask byte 0) and whose right half it leaves (255).
TEST_F(shell_clipboard, a_frisket_selection_copies_its_bounds_with_the_friskets_and_cuts_through_the_mask) {
    frisket* f = add_square_frisket();
    ASSERT_NE(f, nullptr);
    std::vector<uint32_t> row(100);
    for (int16_t y = 0; y < 80; ++y) {
        read_tile_row(&p->canvas, y, 0, 100, row.data());
        for (int16_t x = 0; x < 100; ++x)
            row[size_t(x)] = (row[size_t(x)] & 0xFFFFFFu) | (x >= 10 && x < 20 && y >= 5 && y < 25 ? 0u : 0xFF000000u);
        write_tile_row(&p->canvas, y, 0, 100, row.data());
    }
    p->frisket_display_mode = 2;
    p->node.selected = 0;
    const Rect whole{0, 0, 80, 100}, area{5, 10, 25, 30};
    const std::vector<uint32_t> before = pixels(p, whole);

    start_recording();
    play("copy\n");
    cruiser* held = clipboard().clipboard_picture;
    ASSERT_NE(held, nullptr);
    picture* c = as_picture(held);
    EXPECT_EQ(c->height, 20);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(pixels(c, Rect{0, 0, 20, 20}), pixels(p, area));
    ASSERT_FALSE(list_is_empty(&c->frisket_list));
    EXPECT_EQ(as_frisket(c->frisket_list.next)->bounds.left, 0);  // moved to the copy's origin
    // Frisket bounds are 16.16: the bottom edge 25 less the copy's top 5 is 20.
    EXPECT_EQ(as_frisket(c->frisket_list.next)->bounds.bottom, Fixed(20 << 16));
    EXPECT_TRUE(c->item_masking_on);  // a paste shows only what the friskets select

    play("cut\n");
    EXPECT_EQ(recorded(), (bytes{0, 38, 0, 0, 0, 0, 0, 8, 0, 37, 0, 0, 0, 0, 0, 8}));
    const std::vector<uint32_t> after = pixels(p, whole);
    for (int16_t y = 0; y < 80; ++y)
        for (int16_t x = 0; x < 100; ++x) {
            const size_t i = size_t(y) * 100 + size_t(x);
            const bool selected = x >= 10 && x < 20 && y >= 5 && y < 25;
            // The mask byte 0 stays and only the colour turns to paper. The pixel at x 12, y 6
            // becomes 0x00336699, while x 25, y 6 lies inside the frisket but outside the mask's
            // selection and keeps its value.
            ASSERT_EQ(after[i], selected ? 0x00336699u : before[i]) << x << "," << y;
        }
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));  // the outlines are no longer shown
    apply_undo(false);
    EXPECT_EQ(pixels(p, whole), before);

    // Friskets none of which is in the mask select nothing: nothing copied, cut or recorded.
    f->flags = uint16_t(f->flags & ~frisket_in_mask);
    // The cut switched the outlines off. They are shown again so that the missing mask flag alone
    // decides the result.
    p->frisket_display_mode = 2;
    reset_clipboard();
    const bytes so_far = recorded();
    play("copy\ncut\n");
    EXPECT_EQ(clipboard().clipboard_picture, nullptr);
    EXPECT_EQ(recorded(), so_far);
    EXPECT_EQ(pixels(p, whole), before);
}

TEST_F(shell_clipboard, paste_into_a_new_picture_takes_only_an_image) {
    // A group has no pixels of its own to make a picture from, so the paste must return false and
    // leave the current document alone.
    clipboard().clipboard_picture = new_group_cruiser();
    EXPECT_FALSE(paste_into_new_picture());
    EXPECT_EQ(current_picture, p);
    reset_clipboard();
    set_rect_selection(p, Rect{2, 3, 12, 23});
    copy();
    play("paste_into_new_picture\n");
    ASSERT_NE(current_picture, p);
    EXPECT_EQ(current_picture->width, 20);
    EXPECT_EQ(current_picture->height, 10);
    EXPECT_EQ(pixels(current_picture, Rect{0, 0, 10, 20}), pixels(p, Rect{2, 3, 12, 23}));
    EXPECT_TRUE(current_picture->modified);
}

// Paste into new picture carries the clipboard picture's friskets; when the picture cannot be
// made, one alert says so.
TEST_F(shell_clipboard, paste_into_a_new_picture_copies_the_friskets_and_fails_with_one_alert) {
    ASSERT_NE(add_square_frisket(), nullptr);
    p->frisket_display_mode = 2;
    p->node.selected = 0;
    copy();
    ASSERT_NE(clipboard().clipboard_picture, nullptr);
    do_menu_command(pack_menu_choice(163, 2), 0);
    picture* made = current_picture;
    ASSERT_NE(made, p);
    ASSERT_FALSE(list_is_empty(&made->frisket_list));
    // Moved along with the copied area: the right edge 30 less the left 10 is 20.
    EXPECT_EQ(as_frisket(made->frisket_list.next)->bounds.right, Fixed(20 << 16));

    // The first paste made its new picture current, so the original has to be brought back before
    // the failing one. The clipboard still holds its picture, which leaves memory as the only
    // reason to fail.
    make_document_current(p, p->port);
    alert_log_clear();
    const size_t budget = GetMemoryBudget();
    SetMemoryBudget(budget - size_t(FreeMem()) + 100);
    do_menu_command(pack_menu_choice(163, 2), 0);
    SetMemoryBudget(budget);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log().front().number, 133);
}

TEST_F(shell_clipboard, an_image_on_the_system_clipboard_is_taken_in_when_a_menu_opens) {
    // Three by two, top row red green blue.
    const std::vector<uint32_t> image = {0xFF0000, 0x00FF00, 0x0000FF, 0x101010, 0x202020, 0x303030};
    ui_test::set_clipboard_image(3, 2, image);
    EXPECT_EQ(clipboard().clipboard_picture, nullptr);  // not before a menu opens
    // A null handle asks only for the length, so the image is already on offer before the program
    // takes it in.
    EXPECT_GT(GetScrap(nullptr, four_cc("PICT"), nullptr), 0);
    // Runs what opening a menu runs: the hook takes the image into the program's clipboard and
    // enables the item used below.
    menus::run_setup_hook();
    ASSERT_NE(clipboard().clipboard_picture, nullptr);
    ASSERT_TRUE(menus::item_enabled(163, 2));
    do_menu_command(pack_menu_choice(163, 2), 0);
    ASSERT_NE(current_picture, p);
    std::vector<uint32_t> got = pixels(current_picture, Rect{0, 0, 2, 3});
    // The source values carry no mask byte, so it is dropped before comparing.
    for (uint32_t& px : got) px &= 0xFFFFFF;
    EXPECT_EQ(got, image);
}

// A 'PICT' entry by hand: the 10-byte header, a 40-byte header and 24-bit bottom-up rows.
bytes pict_of(int32_t width, int32_t height, uint16_t bits = 24, int32_t rows_kept = -1) {
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
    // bytes.
    const uint32_t row_bytes = uint32_t((width * bits + 31) / 32 * 4);
    // Keeping fewer rows than the headers claim gives cut-short data; 0 keeps just the 50 header
    // bytes, so huge sizes need no huge buffer.
    const int32_t rows = rows_kept < 0 ? height : rows_kept;
    bytes b(10 + 40 + size_t(row_bytes) * size_t(rows), 0);
    // The frame's bottom and right are big-endian, everything from offset 10 on little-endian. Top
    // and left stay 0, so these two are the height and width.
    be::put16(b.data() + 6, uint16_t(height));
    be::put16(b.data() + 8, uint16_t(width));
    le::put32(b.data() + 10, 40);
    le::put32(b.data() + 14, uint32_t(width));
    le::put32(b.data() + 18, uint32_t(height));
    le::put16(b.data() + 22, 1);
    le::put16(b.data() + 24, bits);
    for (size_t i = 50; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
}

TEST_F(shell_clipboard, a_pict_put_out_reads_back_the_same_and_damaged_ones_import_nothing) {
    bytes pict = pict_of(5, 3);
    // The first word of a picture is its size, here 50 + 3 * 16 = 98.
    be::put16(pict.data(), uint16_t(pict.size()));
    ZeroScrap();
    ASSERT_EQ(PutScrap(int32_t(pict.size()), four_cc("PICT"), pict.data()), noErr);
    int w = 0, h = 0;
    std::vector<uint32_t> seen;
    ASSERT_TRUE(ui_test::clipboard_image(&w, &h, &seen));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // Read back from the system clipboard into the scrap: the same bytes.
    scrap::system_clipboard_changed();
    Handle back = NewHandle(0);
    ASSERT_EQ(GetScrap(back, four_cc("PICT"), nullptr), int32_t(pict.size()));
    EXPECT_EQ(bytes(reinterpret_cast<uint8_t*>(*back), reinterpret_cast<uint8_t*>(*back) + pict.size()), pict);
    DisposeHandle(back);

    struct row {
        const char* what;
        bytes data;
    };
    bytes wrong_bits = pict_of(4, 4);
    // Patched afterwards, so the rows still have their 24-bit length and only the stated depth is
    // wrong.
    le::put16(wrong_bits.data() + 24, 16);
    bytes mismatch = pict_of(4, 4);
    // The inner header now says 5 wide while the frame still says 4.
    le::put32(mismatch.data() + 14, 5);
    const row refused[] = {
        {"a side of 1", pict_of(1, 50)},
        {"over 16,000,000 pixels", pict_of(4001, 4001, 24, 0)},
        {"a side over 32,767", pict_of(32768, 2, 24, 0)},
        {"rows cut short", pict_of(10, 10, 24, 9)},
        {"16 bits a pixel", wrong_bits},
        {"a header unlike the frame", mismatch},
        {"no DIB header", bytes(pict.begin(), pict.begin() + 30)},
    };
    for (const row& r : refused) EXPECT_EQ(picture_from_pict(r.data.data(), int32_t(r.data.size())), nullptr) << r.what;
    // The good one reads with its top row (the last stored) first.
    cruiser* c = picture_from_pict(pict.data(), int32_t(pict.size()));
    ASSERT_NE(c, nullptr);
    uint32_t top_left = 0;
    read_tile_row(&as_picture(c)->canvas, 0, 0, 1, &top_left);
    const size_t last_row = 50 + 2 * 16;  // rows of 16 bytes, bottom-up
    // Stored as blue, green, red. The row starts at 82, and the filler i * 7 gives 0x3E, 0x45 and
    // 0x4C there, so the pixel is 0xFF4C453E.
    EXPECT_EQ(top_left, 0xFF000000u | uint32_t(pict[last_row + 2]) << 16 | uint32_t(pict[last_row + 1]) << 8 | pict[last_row]);
    dispose_cruiser(c);
}

TEST_F(shell_clipboard, command_shift_v_pastes_in_place) {
    set_rect_selection(p, Rect{4, 6, 14, 26});
    copy();
    EventRecord e{};
    e.what = keyDown;
    e.message = 'V';
    e.modifiers = cmdKey | shiftKey;
    handle_key_down(&e);
    ASSERT_EQ(layers().size(), 1u);
    // Left and top equal the selection's own corner, where a plain paste would centre on the
    // scroll position.
    EXPECT_EQ(layers()[0]->bounds.left, 6);
    EXPECT_EQ(layers()[0]->bounds.top, 4);
    // The request lasts for one paste and is back to 0 afterwards.
    EXPECT_EQ(clipboard().paste_in_place, 0);
}

}  // namespace
