// File > New: the New picture dialog, its memory read-out and its remembered settings.
#include "document_window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "ui/alerts.h"
#include "support/script_text.h"

namespace {

class shell_new_picture : public document_fixture {
protected:
    static void new_menu() { do_menu_command(pack_menu_choice(186, 1), 0); }
    static void replace_field(const char* text) {
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
    }
    // The stored bytes of 'NEWP' 0 as they lie in the file (no byte-order hook).
    std::vector<uint8_t> stored_newp() {
        SetResourceByteOrderHook(nullptr, nullptr);
        std::vector<uint8_t> out;
        {
            prefs_file_scope scope;
            Handle h = Get1Resource(four_cc("NEWP"), 0);
            if (h) {
                out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
                ReleaseResource(h);
            }
        }
        install_resource_byte_order_hook();
        return out;
    }

    // A recording script that collects what the commands record, as Record does.
    void start_recording() {
        register_script_commands();
        recording().recording_suppressed = 0;
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
    }
    std::vector<uint8_t> recorded() { return test_support::session_bytes(recorder); }
    void TearDown() override {
        reset_playback();
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
        }
        reset_session_list();
        document_fixture::TearDown();
    }
    // Plays script bytes as the event loop does, one record per null event.
    static void play(const std::vector<uint8_t>& bytes) {
        script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
        EXPECT_FALSE(playback().active);
    }
    static std::vector<uint32_t> canvas_of(picture* p) {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    static std::string name_of(const picture* p) {
        return std::string(reinterpret_cast<const char*>(p->node.name + 1), p->node.name[0]);
    }
    // The new_3 records of a script, each as its bytes.
    static std::vector<std::vector<uint8_t>> new_3_records(const std::vector<uint8_t>& b) {
        std::vector<std::vector<uint8_t>> out;
        for (size_t at = 0; at + 8 <= b.size();) {
            uint32_t len = be::get32(&b[at + 4]);
            if (len < 8 || at + len > b.size()) break;
            if (be::get16(&b[at]) == 139) out.emplace_back(b.begin() + long(at), b.begin() + long(at + len));
            at += len;
        }
        return out;
    }

    script_session* recorder = nullptr;
};

TEST_F(shell_new_picture, memory_read_out) {
    struct {
        double w, h;
        bool ok;
        const char* text;
    } cases[] = {
        {640, 480, true, "Memory needed: 2M"},      // 1,228,800 bytes
        {100, 100, true, "Memory needed: 40K"},     // 40,000 bytes
        {1024, 256, true, "Memory needed: 1M"},     // exactly 1,048,576
        {511.5, 1, true, "Memory needed: 2K"},      // 512 pixels after rounding: 2,048 bytes
        {32767, 1, true, "Memory needed: 128K"},    // 131,068 bytes
        {32768, 1, false, "Memory needed: "},
        {1, 32767.5, false, "Memory needed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Str255 out;
        EXPECT_EQ(new_picture_memory_text(c.w, c.h, out), c.ok);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1), out[0]), c.text);
    }
}

TEST_F(shell_new_picture, file_new_makes_a_white_picture_in_a_window_and_remembers_it) {
    // Pixels are the default unit; the width field starts selected.
    ui_test::type("200");
    ui_test::special_key(host::kQtKeyTab);
    replace_field("100");
    ui_test::special_key(host::kQtKeyReturn);
    new_menu();
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 200);
    EXPECT_EQ(p->height, 100);
    EXPECT_FLOAT_EQ(p->resolution, 75.0f);
    WindowPtr w = p->port;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(title_of(w), "Untitled-1 @ 100%");
    EXPECT_EQ(FrontWindow(), w);
    run_updates();
    int not_white = 0;
    for (int16_t y = 0; y < 100; ++y)
        for (int16_t x = 0; x < 200; ++x)
            if (ui_test::window_pixel(w, Point{y, x}) != 0xFFFFFFu) ++not_white;
    EXPECT_EQ(not_white, 0);
    const auto& s = new_picture_session_values();
    EXPECT_EQ(s.width, 200);
    EXPECT_EQ(s.height, 100);
    EXPECT_EQ(s.width_unit, 1);

    // 'NEWP' 0 in the file, big-endian: 200.0, 100.0, units 1 and 1, 75.0 per inch, unit 1, white.
    const std::vector<uint8_t> expect = {0x00, 0xC8, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00,
                                         0x01, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(stored_newp(), expect);

    // The next New starts from the remembered settings, whatever the session holds.
    new_picture_session_values().width = 640;
    ui_test::special_key(host::kQtKeyReturn);
    new_menu();
    ASSERT_NE(current_picture, p);
    EXPECT_EQ(current_picture->width, 200);
    EXPECT_EQ(current_picture->height, 100);
    EXPECT_EQ(title_of(current_picture->port), "Untitled-2 @ 100%");
}

// Keys typed faster than the dialog takes them reach the field in the order typed, and a
// command key among them goes to the dialog, not into the field.
TEST_F(shell_new_picture, keys_typed_ahead_arrive_in_order_and_a_command_key_stays_out_of_the_field) {
    dialogs::queue_modal_idle_action([] {
        ui_test::type_ahead("8");
        ui_test::type_ahead("n", cmdKey);
        ui_test::type_ahead("00");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    new_menu();
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->width, 800);
}

// A new picture is made ready for the brush method: a wet method turns its wet paint on,
// recorded after the new picture; a mask method shows the mask; others change nothing.
TEST_F(shell_new_picture, a_new_picture_takes_the_brush_methods_wet_paint_or_mask_display) {
    start_recording();
    const int16_t method_was = current_method().method;
    struct row {
        int16_t method;
        bool wet;
        int16_t display;
    };
    for (const row& r : {row{22, true, 0}, row{30, false, 1}, row{4, false, 0}}) {
        SCOPED_TRACE(r.method);
        current_method().method = r.method;
        ui_test::special_key(host::kQtKeyReturn);
        new_menu();
        ASSERT_NE(current_picture, nullptr);
        EXPECT_EQ(current_picture->wet_paint_on != 0, r.wet);
        EXPECT_EQ(current_picture->frisket_display_mode, r.display);
    }
    current_method().method = method_was;
    // Recorded: new_3, wet_paint on, then the two other new_3 records.
    std::vector<uint16_t> ids;
    const std::vector<uint8_t> b = recorded();
    for (size_t at = 0; at + 8 <= b.size();) {
        const uint32_t len = be::get32(&b[at + 4]);
        if (len < 8 || at + len > b.size()) break;
        ids.push_back(be::get16(&b[at]));
        at += len;
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{139, 64, 139, 139}));
}

TEST_F(shell_new_picture, cancel_and_bad_numbers_make_nothing) {
    // Cancel: no picture, nothing remembered.
    ui_test::special_key(host::kQtKeyEscape);
    new_menu();
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_EQ(FrontWindow(), nullptr);
    EXPECT_TRUE(stored_newp().empty());

    // A width of 0 is refused with the range alert and the dialog stays; Escape then cancels.
    alert_log_clear();
    ui_test::type("0");
    ui_test::special_key(host::kQtKeyReturn);
    ui_test::special_key(host::kQtKeyEscape);
    new_menu();
    EXPECT_EQ(current_picture, nullptr);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 13);
    EXPECT_EQ(new_picture_session_values().width, 640);
}

TEST_F(shell_new_picture, remembered_settings_in_other_units_convert_to_pixels) {
    // 2 inches by 1.5 inches at 100 per inch, stored as the dialog would.
    new_picture_defaults d;
    d.width = 2 * 65536;
    d.height = 3 * 32768;
    d.width_unit = 2;
    d.height_unit = 2;
    d.resolution = 100 * 65536;
    d.resolution_unit = 1;
    d.paper_colour = 0x00336699;
    ASSERT_TRUE(store_new_picture_defaults(d));
    new_picture_defaults back;
    ASSERT_TRUE(load_new_picture_defaults(&back));
    EXPECT_EQ(back.height, 3 * 32768);
    EXPECT_EQ(back.paper_colour, 0x00336699u);

    ui_test::special_key(host::kQtKeyReturn);
    new_menu();
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->width, 200);
    EXPECT_EQ(current_picture->height, 150);
    EXPECT_EQ(current_picture->paper_colour, 0x336699u);
    uint32_t v = 0;
    read_tile_row(&current_picture->canvas, 149, 199, 1, &v);
    EXPECT_EQ(v, 0xFF336699u);
}

// File > New records itself as new_3; the `new` command played from a text script with the
// same settings makes the same picture in a window of its own, and so does the recorded new_3.
TEST_F(shell_new_picture, new_from_a_script_makes_the_same_picture_as_file_new) {
    new_picture_defaults d;  // 2 by 1.5 inches at 100 per inch on a blue paper
    d.width = 2 * 65536;
    d.height = 3 * 32768;
    d.width_unit = d.height_unit = 2;
    d.resolution = 100 * 65536;
    d.resolution_unit = 1;
    d.paper_colour = 0x00336699;
    ASSERT_TRUE(store_new_picture_defaults(d));
    start_recording();
    ui_test::special_key(host::kQtKeyReturn);
    new_menu();
    picture* from_menu = current_picture;
    ASSERT_NE(from_menu, nullptr);
    ASSERT_EQ(name_of(from_menu), "Untitled-1");

    // {139, 0, 38 + 12}, 200, 150, 100.0 as an extended float, units 2, 2, 1, the paper colour,
    // movie 0, 1 frame, "Untitled-1" with its pad byte.
    std::vector<uint8_t> expect = {0x00, 0x8B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0xC8, 0x00, 0x96,
                                   0x40, 0x05, 0x40, 0x05, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00, 0x33, 0x66, 0x99, 0x00, 0x00,
                                   0x00, 0x01, 10};
    for (char ch : std::string("Untitled-1")) expect.push_back(uint8_t(ch));
    expect.push_back(0);
    auto menu_records = new_3_records(recorded());
    ASSERT_EQ(menu_records.size(), 1u);
    EXPECT_EQ(menu_records[0], expect);

    bool ok = false;
    auto script = test_support::compile_script_text(
        "new width 200 height 150 resolution  100.00000 width_unit 2 height_unit 2 resolution_unit 1 "
        "paper_color red 51 green 102 blue 153\n",
        &ok);
    ASSERT_TRUE(ok);
    play(script);
    picture* from_script = current_picture;
    ASSERT_NE(from_script, from_menu);
    ASSERT_NE(from_script->port, nullptr);
    for (picture* p : {from_menu, from_script}) {
        EXPECT_EQ(p->width, 200);
        EXPECT_EQ(p->height, 150);
        EXPECT_FLOAT_EQ(p->resolution, 100.0f);
        EXPECT_EQ(p->width_unit, 2);
        EXPECT_EQ(p->resolution_unit, 1);
        EXPECT_EQ(p->paper_colour, 0x336699u);
    }
    EXPECT_EQ(canvas_of(from_script), canvas_of(from_menu));
    EXPECT_EQ(canvas_of(from_script)[0], 0xFF336699u);
    // A played `new` names its picture with the untitled prefix alone.
    Str255 prefix;
    GetIndString(prefix, 1, 6);
    EXPECT_EQ(name_of(from_script), std::string(reinterpret_cast<const char*>(prefix + 1), prefix[0]));
    EXPECT_EQ(title_of(from_script->port), name_of(from_script) + " @ 100%");
    // It recorded itself as new_3 too, with the settings it played into.
    auto all = new_3_records(recorded());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(all[1].begin() + 8, all[1].begin() + 38),
              std::vector<uint8_t>(expect.begin() + 8, expect.begin() + 38));

    // The recorded File > New plays back to the same picture again, under the recorded name.
    play(menu_records[0]);
    picture* replayed = current_picture;
    ASSERT_NE(replayed, from_script);
    EXPECT_EQ(name_of(replayed), "Untitled-1");
    EXPECT_EQ(title_of(replayed->port), "Untitled-1 @ 100%");
    EXPECT_EQ(canvas_of(replayed), canvas_of(from_menu));
    EXPECT_EQ(document_windows().open_documents.size(), 3u);
}

}  // namespace

namespace {

int palette_presses = 0;
void count_press(window_object*, EventRecord*) { ++palette_presses; }

// With the dialog up, a press in a document changes nothing and one in a palette reaches it.
TEST_F(shell_new_picture, with_the_dialog_up_a_palette_answers_and_a_document_does_not) {
    ASSERT_TRUE(create_new_picture(120, 90, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* doc = current_picture;
    const std::vector<uint32_t> before = canvas_of(doc);
    const unsigned char title[] = {1, 'P'};
    Rect bounds{40, 500, 120, 620};
    WindowPtr w = NewCWindow(nullptr, &bounds, title, true, floatProc, kFirstWindowOfClass, false, 0);
    ASSERT_NE(w, nullptr);
    window_object palette;
    init_window_object(&palette, kind_palette);
    palette.methods.attach(&palette, w);
    palette.methods.mouse_down = count_press;
    palette_presses = 0;

    Point in_doc{40, 40};
    GrafPtr saved;
    GetPort(&saved);
    SetPort(doc->port);
    LocalToGlobal(&in_doc);
    SetPort(saved);
    dialogs::queue_modal_idle_action([&] {
        ui_test::press(in_doc);
        ui_test::release(in_doc);
    });
    dialogs::queue_modal_idle_action([] {
        ui_test::press(Point{80, 560});
        ui_test::release(Point{80, 560});
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    new_menu();
    EXPECT_EQ(current_picture, doc);
    EXPECT_EQ(canvas_of(doc), before);
    EXPECT_TRUE(list_is_empty(&doc->undo_list));
    EXPECT_EQ(palette_presses, 1);
    palette.methods.close(&palette);
    DisposeWindow(w);
}

}  // namespace
