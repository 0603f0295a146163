// One road for documents: brought forward from the Window menu, a press or a played
// change_file, closed through alert 69, made by File > New with its rulers and guides.
#include "document_window_fixture.h"

#include <cstring>
#include <vector>

#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/bytes.h"
#include "script/records.h"
#include "selection/selection_state.h"
#include "script/session.h"
#include "shell/prefs/change_file.h"
#include "ui/alerts.h"
#include "shell/startup/quit.h"
#include "shell/windows/document_zoom.h"

namespace {

// The tests create untitled documents, change which one is current by different routes, close the
// current one, and check that every record of the open documents agrees afterwards. That state is
// shared: the current picture, the current window, the open-document list, the picture list and
// the window objects. Two tests go through the same steps: `open_two` leaves the second document
// current, the test brings the first forward, the close box closes it, and
// `expect_only_second_left` checks what remains. The other tests cover a cancelled close, the
// fields of a new picture, resizing the current picture and the zoom pop-up.
class shell_document_road : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        InsertMenu(GetMenu(139), 0);
    }
    void TearDown() override {
        // The cancel test turns dialogs on; turning them off here also covers a test that stops
        // early at a failed assertion.
        set_alert_dialogs(false);
        document_fixture::TearDown();
    }

    // Two untitled documents; the second is current.
    void open_two() {
        ASSERT_TRUE(create_new_picture(40, 30, 72.0, 1, 1, 1, 0xFFFFFF));
        first = current_picture;
        ASSERT_TRUE(create_new_picture(50, 60, 72.0, 1, 1, 1, 0xFFFFFF));
        second = current_picture;
    }

    // The first document is gone with its window; the second keeps window and object.
    void expect_only_second_left() {
        EXPECT_EQ(current_picture, second);
        EXPECT_EQ(document_windows().current_document_window, second->port);
        ASSERT_EQ(document_windows().open_documents.size(), 1u);
        EXPECT_EQ(document_windows().open_documents[0], second);
        EXPECT_EQ(list_count(&picture_list), 1);
        window_object* o = get_window_object(second->port);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->picture, second);
        int documents = 0;
        // The window list is a ring, so the walk starts after the head and ends on meeting it
        // again. Windows of other kinds are passed over.
        for (window_object* n = window_list->next; n != window_list; n = n->next)
            if (is_window_kind(n, kind_document)) ++documents;
        EXPECT_EQ(documents, 1);
    }

    void close_current_by_its_box() {
        window_object* o = get_window_object(current_picture->port);
        ASSERT_NE(o, nullptr);
        o->methods.go_away(o);
    }

    picture* first = nullptr;
    picture* second = nullptr;
};

TEST_F(shell_document_road, the_document_chosen_from_the_window_menu_closes_alone) {
    open_two();
    // Built once both documents are open, because the choice below counts on an entry for each.
    build_clone_source_menu();
    // Window order: the second (front) is the first entry, the first document the next.
    do_menu_command(pack_menu_choice(185, int16_t(menu_enabling().first_document_item + 1)), 0);
    ASSERT_EQ(current_picture, first);
    EXPECT_EQ(document_windows().current_document_window, first->port);
    EXPECT_TRUE(peek(first->port)->hilited);
    EXPECT_FALSE(peek(second->port)->hilited);
    close_current_by_its_box();
    expect_only_second_left();
}

TEST_F(shell_document_road, a_press_in_the_other_window_and_a_played_change_file_bring_it_forward) {
    open_two();
    // The handler is called directly with a hand-made event, so the event queue plays no part
    // here.
    window_object* o = get_window_object(first->port);
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{20, 20};
    o->methods.mouse_down(o, &e);
    ASSERT_EQ(current_picture, first);
    EXPECT_EQ(document_windows().current_document_window, first->port);
    close_current_by_its_box();
    expect_only_second_left();

    // change_file by the document's name, played.
    ASSERT_TRUE(create_new_picture(20, 20, 72.0, 1, 1, 1, 0xFFFFFF));
    // The third document is now current, so the played record has a real switch to make back to
    // the second.
    picture* third = current_picture;
    // The record is an 8-byte header followed by the name with its length byte, padded to an even
    // size. A ten-character name takes 11 bytes, making 19, padded to 20.
    std::vector<uint8_t> b(8, 0);
    b.insert(b.end(), second->node.name, second->node.name + second->node.name[0] + 1);
    if (b.size() & 1) b.push_back(0);
    be::put16(b.data(), id_change_file);
    // The size counts header, name and padding, so it is written only after the padding is in
    // place.
    be::put32(b.data() + 4, uint32_t(b.size()));
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    script_record_header h;
    // The header is read first, since `change_file` takes it as an argument.
    ASSERT_EQ(session_get_header(s, &h), 0);
    EXPECT_TRUE(change_file(op_play, s, &h, nullptr, 0));
    session_close(s);
    dispose_script_session(s);
    ASSERT_EQ(current_picture, second);
    EXPECT_EQ(document_windows().current_document_window, second->port);
    ASSERT_TRUE(close_document_window());
    EXPECT_EQ(current_picture, third);
    EXPECT_EQ(document_windows().current_document_window, third->port);
}

TEST_F(shell_document_road, cancel_in_the_close_alert_keeps_the_document) {
    open_two();
    // Emptied so that the last entry checked below must come from this close.
    alert_log_clear();
    set_alert_dialogs(true);
    // The answer is set before the call that raises the alert.
    ui_test::answer_alert(2);  // Cancel
    EXPECT_FALSE(close_document_window());
    EXPECT_EQ(current_picture, second);
    EXPECT_EQ(document_windows().open_documents.size(), 2u);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 69);
    // Quitting asks for every document: Cancel stops the quit with both still open.
    ui_test::answer_alert(2);
    EXPECT_FALSE(do_quit());
    EXPECT_EQ(document_windows().open_documents.size(), 2u);
    ui_test::answer_alert(1);  // Close
    EXPECT_TRUE(close_document_window());
    EXPECT_EQ(current_picture, first);
}

TEST_F(shell_document_road, a_new_picture_has_its_file_record_rulers_guides_and_paper) {
    // Width, height and the two units all differ, so swapped arguments would show up in the checks
    // below.
    ASSERT_TRUE(create_new_picture(7, 5, 150.0, 2, 3, 1, 0x123456));
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->file_name + 1), p->file_name[0]), "Untitled-1");
    // The extra byte takes in the length byte, so lengths and text must both match.
    EXPECT_EQ(std::memcmp(p->file_name, p->node.name, p->file_name[0] + 1u), 0);
    ASSERT_NE(p->rulers, nullptr);
    ASSERT_NE(p->guides, nullptr);
    EXPECT_FLOAT_EQ(p->resolution, 150.0f);
    EXPECT_EQ(p->width_unit, 2);
    EXPECT_EQ(p->height_unit, 3);
    EXPECT_EQ(p->paper_colour, 0x123456u);
    uint32_t row[7];
    for (int16_t y = 0; y < 5; ++y) {
        read_tile_row(&p->canvas, y, 0, 7, row);
        // Pixels carry a full top byte above the paper colour: 0x123456 is stored as 0xFF123456.
        for (uint32_t px : row) EXPECT_EQ(px, 0xFF123456u);
    }
}

TEST_F(shell_document_road, a_picture_read_into_the_document_drops_its_selection_and_resizes_its_view) {
    ASSERT_TRUE(create_new_picture(40, 30, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* p = current_picture;
    set_rect_selection(p, Rect{2, 2, 10, 10});
    // Set to a nonzero value so that the check for 0 below proves the reset cleared it.
    p->frisket_draw_mode = 1;
    const int32_t extent_before = document_record(p->port)->view.h_extent;
    // Height comes first here, then width, the reverse of `create_new_picture`. The same picture
    // object must come back, resized in place.
    ASSERT_EQ(reset_current_picture(60, 200, false), p);
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
    EXPECT_EQ(p->frisket_draw_mode, 0);
    EXPECT_EQ(p->width, 200);
    Rect whole{0, 0, 60, 200};
    EXPECT_EQ(std::memcmp(&p->whole_rect, &whole, sizeof whole), 0);
    // The view was laid out again for the wider picture.
    EXPECT_GT(document_record(p->port)->view.h_extent, extent_before);
}

TEST_F(shell_document_road, the_zoom_pop_up_sets_the_level_of_its_value) {
    ASSERT_TRUE(create_new_picture(40, 30, 72.0, 1, 1, 1, 0xFFFFFF));
    // The pop-up value is the level plus 9, so 11 gives level 2 and 7 gives level -2. Levels -8 to
    // 8 take values 1 to 17, which leaves 0 outside.
    zoom_popup_changed(11);  // level 2
    EXPECT_EQ(current_picture->zoom, 2);
    EXPECT_EQ(zoom_readout_value(), 11);
    zoom_popup_changed(0);  // outside the pop-up: nothing
    EXPECT_EQ(current_picture->zoom, 2);
    zoom_popup_changed(7);
    EXPECT_EQ(current_picture->zoom, -2);
}

}  // namespace
