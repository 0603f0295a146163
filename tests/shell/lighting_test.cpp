// Apply lighting headless: the model through text scripts on real pictures, the record and its
// refusals, the light sets of a library, dialog 87 through injected presses and keys, and the
// menu rules.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brush/dabs/bristle_dabs.h"
#include "colour_effects_fixture.h"
#include "effects/texture/light_library.h"
#include "effects/texture/lighting_command.h"
#include "effects/texture/lights.h"
#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/events/events.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/command_list.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "ui/dialog_drawing.h"
#include "shell/startup/program_folder.h"
#include "support/shipped_libraries.h"

namespace {

// A C string turned into a length-prefixed Str255, for calls that take Pascal strings. The pointer
// the conversion hands out points into the object, so a temporary such as pstr("Two") serves for
// the call it is written in and must not be kept beyond that statement.
struct pstr {
    Str255 s{};
    explicit pstr(const std::string& t) { c_to_pstring(t.c_str(), s); }
    operator const unsigned char*() const { return s; }
};

// The default settings have no ambient light, so whatever colour a pixel shows afterwards comes
// from the single lamp. A test that needs another exposure or ambient passes its own settings
// string; the count stays at one light.
std::string one_light(const std::string& light, const std::string& settings = "exposure 1 ambient red 0 green 0 blue 0") {
    return "apply_lighting " + settings + " lights 1\n  light " + light + "\nend_lighting\n";
}

// The light list, the settings and the current library are program-wide state that these tests
// share, so the fixture sets them up afresh before each test and clears them after it. Each test
// begins with an open library that holds no sets.
class shell_lighting : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        init_lighting();
        reset_light_library();
        // The library is a real resource file in the home folder, so that sets written by a test
        // go through the same resource calls as a user's. Opening it makes its file number the one
        // in light_library().file.
        ASSERT_TRUE(create_resource_library(pstr("Lights.LIT"), kHomeVRefNum, four_cc("QVLZ")));
        ASSERT_TRUE(open_light_library(pstr("Lights.LIT"), kHomeVRefNum));
    }
    // The library's file is closed before the reset, while its number can still be read from
    // light_library(). The base class goes last because the steps before it still use what it set
    // up.
    void TearDown() override {
        free_lights();
        if (light_library().file > 0) CloseResFile(light_library().file);
        reset_light_library();
        // One test turns both floating-point flags off. They are globals that outlast a test, so
        // they are put back here, where it happens even when that test stops at a failed
        // assertion.
        bristle_dabs().fpu_present = 1;
        set_script_fpu_present(true);
        colour_effects_fixture::TearDown();
    }
    // Every channel gets the same level, while the mask byte differs from pixel to pixel, so a
    // command that moved or flattened the mask would show. The mask is x * 3 + y modulo 256: at x
    // 100, y 0 that is 300, which leaves 44 after the shift drops the high bits.
    picture* grey(int16_t w, int16_t h, uint8_t level) {
        picture* p = open(w, h);
        // Static, so that the lambda can read it without a capture. Each call sets it anew before
        // filling, and it is not needed once fill has returned.
        static uint8_t g;
        g = level;
        // Multiplying by 0x010101 copies the level into all three channels: 200 is 0xC8 and gives
        // 0xC8C8C8.
        fill(p, [](int x, int y) { return (uint32_t(x * 3 + y) << 24) | g * 0x010101u; });
        return p;
    }
    // Rows lie one after another without padding: in a picture 200 wide, x 150, y 100 is element
    // 20150. The coordinates are not checked, so they must lie inside the picture.
    static uint32_t at(picture* p, int x, int y) { return test_support::canvas_pixels(p)[size_t(y) * size_t(p->width) + size_t(x)]; }
    // The first point of the preview's fitted image, global, and its size.
    static Rect preview_image_global() {
        // Needs the lighting dialog to be the front window, so it can be called from inside a step
        // but not before the dialog opens. The port is set first because LocalToGlobal converts
        // from the current port's coordinates.
        WindowPtr w = FrontWindow();
        SetPort(w);
        Rect r = dialog_item_box(reinterpret_cast<DialogPtr>(w), 3);
        // The image lies 18 pixels inside the item's box on each side. Without the inset a click
        // meant for the image's corner would land in the border.
        InsetRect(&r, 18, 18);
        Point tl{r.top, r.left}, br{r.bottom, r.right};
        LocalToGlobal(&tl);
        LocalToGlobal(&br);
        return Rect{tl.v, tl.h, br.v, br.h};
    }
};

// The lamp hangs over the centre at 0.25 of the 200-pixel side, which is 50 pixels up. Right below
// it the grey keeps its full 200; 50 pixels to the side the ray comes in at 45 degrees and from
// farther away, and a quarter is left, 50.
TEST_F(shell_lighting, TheModelLightsTheTargetAndKeepsTheMask) {
    picture* p = grey(200, 200, 200);
    const std::vector<uint32_t> before = canvas_of(p);
    play(one_light("x 0.5 y 0.5 dist 0.25 vx 0 vy 0 vz 1 spread 1.5708 brightness 1 color red 255 green 255 blue 255"));
    EXPECT_EQ(at(p, 100, 100) & 0xFFFFFF, 200u * 0x010101u);
    EXPECT_EQ(at(p, 150, 100) & 0xFFFFFF, 50u * 0x010101u);
    std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
    EXPECT_EQ(recorded(apply_lighting_command_id).size(), 1u);
    // A record takes 26 bytes and 36 more for each light, so one light makes 62.
    EXPECT_EQ(recorded(apply_lighting_command_id)[0].size(), 26u + 36u);

    // A narrow cone: 40 pixels off its axis the pixel gets nothing, however close.
    picture* q = grey(200, 200, 200);
    // At 40 pixels aside and 50 below the lamp the angle is atan(40 / 50), about 0.67 radians,
    // which lies outside the spread of 0.5. The pixel under the lamp is on the axis and stays at
    // 200.
    play(one_light("x 0.5 y 0.5 dist 0.25 vx 0 vy 0 vz 1 spread 0.5 brightness 1 color red 255 green 255 blue 255"));
    EXPECT_EQ(at(q, 100, 100) & 0xFFFFFF, 200u * 0x010101u);
    EXPECT_EQ(at(q, 140, 100) & 0xFFFFFF, 0u);
}

// Three cases where the lamps contribute nothing: there are none, the exposure is zero, or the
// lamp lies in the plane of the canvas. Each expected colour then follows from the ambient light
// and the exposure alone.
TEST_F(shell_lighting, AmbientAloneExposureZeroAndALightOnTheCanvasPlane) {
    picture* p = open(4, 1);
    // The first pixel mixes two levels, so the test sees each channel scaled by itself. The masks
    // are 0 and 60.
    fill(p, [](int x, int) { return uint32_t(x * 60) << 24 | (x == 0 ? 0xFF64FFu : 0x646464u); });
    play("apply_lighting exposure 1 ambient red 0.3 green 0.3 blue 0.3 lights 0\nend_lighting\n");
    EXPECT_EQ(at(p, 0, 0), 0x004D1E4Du);  // 255 to 77, 100 to 30
    EXPECT_EQ(at(p, 1, 0), uint32_t(60) << 24 | 0x1E1E1Eu);

    picture* dark = grey(20, 20, 180);
    const std::vector<uint32_t> before = canvas_of(dark);
    // Bright lamp and full ambient light on purpose: the exposure scales both, so zero must still
    // give black, with the mask byte left as it was.
    play(one_light("x 0.5 y 0.5 dist 1 vx 0 vy 0 vz 1 spread 1 brightness 2 color red 255 green 0 blue 0",
                   "exposure 0 ambient red 1 green 1 blue 1"));
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(canvas_of(dark)[i], before[i] & 0xFF000000u) << i;

    // vz 0 puts the lamp on the canvas: the light adds nothing, where it would divide by zero.
    picture* flat = grey(20, 20, 100);
    // With the lamp's share gone, ambient 0.5 halves the grey from 100 to 50.
    play(one_light("x 0.5 y 0.5 dist 1 vx 1 vy 0 vz 0 spread 1 brightness 1 color red 255 green 255 blue 255",
                   "exposure 1 ambient red 0.5 green 0.5 blue 0.5"));
    EXPECT_EQ(at(flat, 10, 10) & 0xFFFFFF, 50u * 0x010101u);
}

// Positions and distances are fractions of the picture, so the same lights must give the same
// shading at any size. The buffer is 100 x 10 and the picture 2000 x 200, the same shape at 20
// times the scale.
TEST_F(shell_lighting, ALightSetLightsASmallBufferAndALargePictureAlike) {
    // The arguments are x, y, distance, the three parts of the direction, spread, brightness and
    // colour. The two lamps differ in all of them, and neither stands in the middle, so that
    // swapped axes would show.
    add_light(0.3f, 0.5f, 0.4f, 0.5f, 0.2f, 0.8f, 1.0f, 1.2f, 0xFFC080);
    add_light(0.8f, 0.2f, 1.5f, -0.3f, 0.1f, 0.9f, 0.7f, 0.6f, 0x4080FF);
    lighting().ambient_red = 0.2f;
    std::vector<uint32_t> small(100 * 10, 0x80C8C8C8u), lit(small.size());
    // The size goes in as rows first, then columns: 10 and 100.
    light_pixels(small.data(), lit.data(), 10, 100, false);
    picture* big = grey(2000, 200, 200);
    ASSERT_TRUE(light_rect(big, Rect{0, 0, 200, 2000}, false));
    const std::vector<uint32_t> pixels = canvas_of(big);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x) {
            // Each buffer pixel is matched with the picture pixel at 20 times its coordinates. For
            // x 3, y 2 that is element 203 of the buffer and element 80060 of the picture, which
            // is x 60, y 40. One level of difference per channel is allowed for rounding.
            const uint32_t a = lit[size_t(y) * 100 + size_t(x)], b = pixels[size_t(y) * 20 * 2000 + size_t(x) * 20];
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 1) << x << "," << y;
        }
    EXPECT_EQ(lit[0] >> 24, 0x80u);
}

// Follows one command through all its forms: text to bytes, bytes to text and back, playing,
// recording, undoing and replaying the recorded bytes. After that, damaged forms of the same
// record must leave the picture alone.
TEST_F(shell_lighting, RecordsCompilePrintAndReplayAndBadOnesAreRefused) {
    const std::string text =
        "apply_lighting exposure 1.5 ambient red 0.1 green 0.2 blue 0.3 lights 2\n"
        "  light x 0.25 y 0.75 dist 0.5 vx 0.6 vy 0 vz 0.8 spread 1.2 brightness 0.9 color red 10 green 20 blue 30\n"
        "  light x 1.5 y -0.5 dist 2 vx 0 vy 0.6 vz 0.8 spread 0.5 brightness 2 color red 255 green 0 blue 128\n"
        "end_lighting\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    // Two lights: 26 + 2 * 36 = 98 bytes.
    ASSERT_EQ(bytes.size(), 26u + 72u);
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_NE(printed.find("color red 255 green 0 blue 128"), std::string::npos) << printed;
    // Compiling the printed text must give the same bytes again, which holds only if printing
    // keeps enough digits of every fraction.
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;

    picture* p = grey(60, 40, 150);
    play(text);
    const std::vector<uint32_t> played = canvas_of(p);
    EXPECT_FLOAT_EQ(lighting().lighting_exposure, 1.5f);
    EXPECT_FLOAT_EQ(lighting().ambient_blue, 0.3f);
    EXPECT_EQ(first_light(), nullptr);  // emptied after the command
    const auto records = recorded(apply_lighting_command_id);
    ASSERT_EQ(records.size(), 1u);
    // Edit > Undo takes the picture back to plain grey first, so the equal canvas below has to
    // come from replaying the record and cannot be what the first play left.
    do_menu_command(pack_menu_choice(187, 1), 0);
    test_support::play_script_bytes(records[0]);
    EXPECT_EQ(canvas_of(p), played);

    // Both are otherwise well formed: one asks for 1001 lights, the other for an exposure of 2.5,
    // where 1.5 was accepted above.
    expect_refused({{"apply_lighting exposure 1 ambient red 0 green 0 blue 0 lights 1001", 16},
                    {"apply_lighting exposure 2.5 ambient red 0 green 0 blue 0 lights 0", 16}});
    // Set to true beforehand so that the false checked below must come from this compile. The
    // distance of 0.05 is what gets the light refused; 0.25 passes in the first test.
    ok = true;
    test_support::compile_script_text(one_light("x 0 y 0 dist 0.05 vx 0 vy 0 vz 1 spread 1 brightness 1 color red 1 green 1 blue 1"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 15);

    // A record whose length disagrees with its count is refused, and so is one with a value
    // that is not a number: nothing changes, nothing is recorded.
    auto damaged = records[0];
    // The length is lowered by the 36 bytes that are cut off, so it fits the shortened data, while
    // the count inside still says two lights. A reader that trusted the count would run 36 bytes
    // past the end.
    damaged[7] = uint8_t(damaged[7] - 36);
    damaged.resize(damaged.size() - 36);
    const std::vector<uint32_t> now = canvas_of(p);
    const size_t made = recorded(apply_lighting_command_id).size();
    test_support::play_script_bytes(damaged);
    auto nan = records[0];
    // Four bytes of 0xFF are a NaN in either byte order. Comparisons with a NaN are false, so a
    // check written as "too small or too large" would let it through; this keeps the range checks
    // written the other way round.
    for (int i = 0; i < 4; ++i) nan[8 + size_t(i)] = 0xFF;  // exposure: a NaN
    test_support::play_script_bytes(nan);
    EXPECT_EQ(canvas_of(p), now);
    EXPECT_EQ(recorded(apply_lighting_command_id).size(), made);
    // A refused record must not leave half its lights in the list, where the next command would
    // find them.
    EXPECT_EQ(first_light(), nullptr);
}

TEST_F(shell_lighting, CommandPeriodLeavesNoTrace) {
    cancelled_play_leaves_no_trace(
        one_light("x 0.5 y 0.5 dist 0.5 vx 0 vy 0 vz 1 spread 1 brightness 1 color red 255 green 255 blue 255"));
}

// Writes a set of two lights, puts the settings back to their starting values and loads the set by
// name. Exposure and ambient green were changed before saving, so their return proves that they
// travel with the lights.
TEST_F(shell_lighting, LightSetsSaveAndLoadBackReversed) {
    add_light(0.1f, 0.2f, 0.3f, 0, 0, 1, 0.4f, 0.5f, 0x102030);
    add_light(0.6f, 0.7f, 0.8f, 1, 0, 0, 0.9f, 1.1f, 0x405060);
    lighting().lighting_exposure = 1.25f;
    lighting().ambient_green = 0.7f;
    ASSERT_TRUE(write_light_set(pstr("Two")));
    write_light_set_preview(pstr("Two"));
    // The Get1 calls look in the current resource file alone, so the library's file has to be made
    // current first.
    UseResFile(light_library().file);
    Handle lite = Get1NamedResource(four_cc("LITE"), pstr("Two"));
    ASSERT_NE(lite, nullptr);
    // A set is 60 bytes and 80 for each light, here 220.
    EXPECT_EQ(GetHandleSize(lite), 60 + 80 * 2);
    EXPECT_NE(Get1NamedResource(four_cc("LITP"), pstr("Two")), nullptr);

    init_lighting();
    // Loading takes the name from the library's set_name, not from an argument. Four bytes are the
    // length byte and the three letters of "Two".
    std::memcpy(light_library().set_name, pstr("Two"), 4);
    ASSERT_TRUE(load_light_set());
    EXPECT_FLOAT_EQ(lighting().lighting_exposure, 1.25f);
    EXPECT_FLOAT_EQ(lighting().ambient_green, 0.7f);
    light_source* a = first_light();
    ASSERT_NE(a, nullptr);
    light_source* b = next_light(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(next_light(b), nullptr);
    // Saved newest first, loaded to the front one by one: the order turns round.
    EXPECT_FLOAT_EQ(a->x, 0.1f);
    EXPECT_EQ(a->color, 0x102030u);
    EXPECT_FLOAT_EQ(b->x, 0.6f);
    EXPECT_FLOAT_EQ(b->brightness, 1.1f);
    EXPECT_FLOAT_EQ(b->spread, 0.9f);
}

// Three refusals that must not lose anything: a name already taken when the user declines, a set
// whose count does not fit its data, and a library file that cannot be opened.
TEST_F(shell_lighting, ATakenNameAsksADamagedSetIsRefusedAndABadFileKeepsTheLibrary) {
    add_light(0.5f, 0.5f, 1, 0, 0, 1, 1, 1, 0xFFFFFF);
    ASSERT_TRUE(write_light_set(pstr("One")));
    set_alert_dialogs(true);
    // The answer is queued before the call that asks, because write_light_set does not return
    // until the question has been answered.
    ui_test::answer_alert(2);
    // Emptying the list makes an overwrite visible: a set without lights would be 60 bytes, while
    // the one saved first is 140.
    free_lights();
    EXPECT_FALSE(write_light_set(pstr("One")));
    set_alert_dialogs(false);
    ASSERT_FALSE(ui_test::alerts_shown().empty());
    EXPECT_EQ(ui_test::alerts_shown().back().id, 89);
    UseResFile(light_library().file);
    EXPECT_EQ(GetHandleSize(Get1NamedResource(four_cc("LITE"), pstr("One"))), 140);

    // A count larger than the set holds, and a negative one.
    for (int16_t count : {int16_t(5), int16_t(-1)}) {
        // 140 bytes have room for one light. The count sits at offset 2: five lights would need
        // 460 bytes, and minus one would slip past a check that only looks for too many.
        Handle h = NewHandleClear(140);
        std::memcpy(*h + 2, &count, 2);
        UseResFile(light_library().file);
        AddResource(h, four_cc("LITE"), UniqueID(four_cc("LITE")), pstr("Bad"));
        WriteResource(h);
        // Released so that loading has to fetch the resource again from the file.
        ReleaseResource(h);
        alert_log_clear();
        init_lighting();
        // A light that is there before the load shows whether a bad set is rejected before the old
        // list is thrown away.
        add_light(0.5f, 0.5f, 1, 0, 0, 1, 1, 1, 0xFFFFFF);
        std::memcpy(light_library().set_name, pstr("Bad"), 4);
        EXPECT_FALSE(load_light_set());
        EXPECT_EQ(alert_log().size(), 1u);
        EXPECT_NE(first_light(), nullptr);  // what was there stays
        UseResFile(light_library().file);
        Handle bad = Get1NamedResource(four_cc("LITE"), pstr("Bad"));
        ASSERT_NE(bad, nullptr);
        // RemoveResource takes the entry out of the file's map but leaves the handle to the
        // caller, so it is disposed of as well. Were the entry to stay, the next round could find
        // the first "Bad" by name in place of its own.
        RemoveResource(bad);
        DisposeHandle(bad);
    }

    // The file number must be the same after the failed open: the library in use is given up only
    // once another has opened.
    const int16_t file = light_library().file;
    alert_log_clear();
    EXPECT_FALSE(open_light_library(pstr("No Such.LIT"), kHomeVRefNum));
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 312);
    EXPECT_EQ(light_library().file, file);
}

// The steps are queued with then() and run one after another while do_menu_command holds the
// dialog open; it returns when a key closes the dialog. What the steps see is kept in locals and
// checked afterwards. Return applies the lights and records the command, Escape closes without
// either.
TEST_F(shell_lighting, Dialog87AddsLightsByClicksMovesThemAndDeletesWithBackspace) {
    picture* p = grey(200, 100, 160);
    const std::vector<uint32_t> before = canvas_of(p);
    std::vector<std::pair<float, float>> seen;
    float vx = 0, vy = 0, vz = 0, dist = 0, spread = 0, bright = 0;
    uint32_t colour = 0;
    int count_after_two = 0, count_after_delete = 0;
    Rect image{};
    then([&] {
        // Measured in the first step, since the dialog does not exist earlier. Later steps reuse
        // it because the dialog stays where it is.
        image = preview_image_global();
        ui_test::click(Point{int16_t(image.top + 10), int16_t(image.left + 20)});
    });
    then([&] {
        light_source* l = first_light();
        ASSERT_NE(l, nullptr);
        vx = l->vx, vy = l->vy, vz = l->vz, dist = l->distance, spread = l->spread, bright = l->brightness;
        colour = l->color;
        // A distance and a colour unlike the defaults show whether the next click copies the
        // current light or starts from the defaults again.
        l->color = 0x00FF00;  // as if picked
        l->distance = 3;
        ui_test::click(Point{int16_t(image.top + 30), int16_t(image.left + 100)});
    });
    then([&] {
        count_after_two = light_count();
        light_source* l = first_light();
        // The newest light is at the front of the list. The colour passes through a float without
        // loss, as 0x00FF00 is below 2 to the 24th.
        seen.push_back({l->distance, float(l->color)});
        // The first light's marker dragged far past the image: held at its edge.
        light_source* old = next_light(l);
        const Point marker{int16_t(image.top + 10), int16_t(image.left + 20)};
        ui_test::press(marker);
        // 40 above and 60 to the left of the image, so both coordinates would turn negative
        // without the clamp.
        ui_test::move(Point{int16_t(image.top - 40), int16_t(image.left - 60)});
        ui_test::release(Point{int16_t(image.top - 40), int16_t(image.left - 60)});
        (void)old;
    });
    then([&] {
        // The dragged light is still second: moving a light does not change its place in the list.
        light_source* old = next_light(first_light());
        seen.push_back({old->x, old->y});
        ui_test::special_key(host::kQtKeyBackspace);
    });
    then([&] {
        count_after_delete = light_count();
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_FLOAT_EQ(dist, 2.0f);
    EXPECT_NEAR(spread, M_PI / 2, 1e-4);
    EXPECT_FLOAT_EQ(bright, 1.0f);
    EXPECT_EQ(colour & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(vx, std::cos(0.5), 1e-3);  // the handle points right at the elevation slider's angle
    EXPECT_FLOAT_EQ(vy, 0.0f);
    EXPECT_NEAR(vz, std::sin(0.5), 1e-3);
    EXPECT_EQ(count_after_two, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(seen[0].first, 3.0f);  // copied from the current light
    EXPECT_EQ(uint32_t(seen[0].second), 0x00FF00u);
    EXPECT_FLOAT_EQ(seen[1].first, 0.0f);  // clamped to the image
    EXPECT_FLOAT_EQ(seen[1].second, 0.0f);
    EXPECT_EQ(count_after_delete, 1);
    EXPECT_NE(canvas_of(p), before);
    const auto records = recorded(apply_lighting_command_id);
    ASSERT_EQ(records.size(), 1u);
    // Two lights were placed and one deleted, so the record holds one: 62 bytes.
    EXPECT_EQ(records[0].size(), 26u + 36u);
    EXPECT_EQ(first_light(), nullptr);
}

// With an empty library the dialog opens without lights, even when some are left in the list, and
// Backspace has nothing to delete. The starting values of -1 show whether the steps ran at all.
TEST_F(shell_lighting, Dialog87StartsFromTheLibrarysSetAndBackspaceWithoutLightsDoesNothing) {
    picture* p = grey(50, 50, 120);
    (void)p;
    int lights_seen = -1, after_backspace = -1;
    add_light(0.5f, 0.5f, 1, 0, 0, 1, 1, 1, 0xFFFFFF);  // left from before: not shown
    then([&] {
        lights_seen = light_count();
        ui_test::special_key(host::kQtKeyBackspace);
    });
    then([&] {
        after_backspace = light_count();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_EQ(lights_seen, 0);
    EXPECT_EQ(after_backspace, 0);
    EXPECT_TRUE(recorded(apply_lighting_command_id).empty());

    // With a set in the library, the dialog opens on it.
    add_light(0.2f, 0.2f, 1, 0, 0, 1, 1, 1, 0xFF0000);
    add_light(0.8f, 0.8f, 1, 0, 0, 1, 1, 1, 0x0000FF);
    ASSERT_TRUE(write_light_set(pstr("Pair")));
    write_light_set_preview(pstr("Pair"));
    // The list is emptied so that the two lights counted below can come only from the saved set.
    free_lights();
    then([&] {
        lights_seen = light_count();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_EQ(lights_seen, 2);
    EXPECT_EQ(first_light(), nullptr);
}

// A new user's folder, seeded from the shipped defaults, holds the lighting library start-up
// opens: the dialog opens on its first set, and the preview is lit before any click.
TEST_F(shell_lighting, AFreshUserFolderOpensOnTheFirstShippedSetLit) {
    // The fixture's own empty library is closed first, so that the one opened next is the library
    // seeded from the shipped defaults.
    CloseResFile(light_library().file);
    reset_light_library();
    ASSERT_GT(seed_program_folder(), 0);
    Str255 main_support;
    // The library's file name comes from the program's string list, as a fixed name here would go
    // stale if that list changed.
    GetIndString(main_support, 3, 8);
    ASSERT_TRUE(open_light_library(main_support, kHomeVRefNum));
    grey(120, 80, 100);
    std::string set_name;
    int lights = 0;
    int brightest = 0;
    then([&] {
        set_name = pstring_to_std(light_library().set_name);
        lights = light_count();
        const Rect image = preview_image_global();
        // Every second pixel in both directions is enough to find a lit area. The low byte stands
        // for the brightness.
        for (int16_t v = image.top; v < image.bottom; v += 2)
            for (int16_t h = image.left; h < image.right; h += 2)
                brightest = std::max<int>(brightest, int(ui_test::screen_pixel(Point{v, h}) & 0xFF));
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_EQ(set_name, test_support::kFirstLightSet);
    EXPECT_GT(lights, 0);
    // Ambient light alone leaves grey 100 at 30; the set's light brings the grey up past 100.
    EXPECT_GT(brightest, 100);
}

// Mask view turns off both items, a selection turns off item 8 alone. Each change is undone or
// built on in turn, so the order of the checks matters.
TEST_F(shell_lighting, MenuRules) {
    picture* p = grey(30, 30, 100);
    auto enabled = [](int16_t item) {
        // The menus hold the state of their last adjustment, so they are brought up to date before
        // each question.
        adjust_menus();
        return menus::item_enabled(170, item);
    };
    EXPECT_TRUE(enabled(1));
    EXPECT_TRUE(enabled(8));
    p->mask_view = 1;
    EXPECT_FALSE(enabled(1));
    EXPECT_FALSE(enabled(8));
    p->mask_view = 0;
    ASSERT_NE(select_filled_shape(p), nullptr);
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(8));
}

TEST_F(shell_lighting, WithoutAFloatingPointUnitNeitherCommandIsThere) {
    set_script_fpu_present(false);
    bristle_dabs().fpu_present = 0;
    // Registration is where the handlers are chosen by the flags, so the commands are registered
    // again after the flags change. The slots themselves remain, with a null handler.
    register_script_commands();
    EXPECT_EQ(command_slot_of(62)->handler, nullptr);
    EXPECT_EQ(command_slot_of(113)->handler, nullptr);
    grey(30, 30, 100);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(170, 1));
    EXPECT_FALSE(menus::item_enabled(170, 8));
}

// Saves a set under a short name, then tries a name of 44 characters where 31 is the limit. The
// refusal leaves the name dialog open, which is why two Escapes follow: one for it and one for the
// lighting dialog.
TEST_F(shell_lighting, SaveInDialog87NamesTheSetAndAskedAgainRefusesALongName) {
    grey(40, 40, 90);
    std::string name_dialog;
    then([&] {
        const Rect image = preview_image_global();
        ui_test::click(Point{int16_t(image.top + 5), int16_t(image.left + 5)});
    });
    then([&] { ui_test::click(item_global(12)); });
    then([&] {
        name_dialog = front_title();
        // Clears whatever the name field proposes, so that the typed name stands alone.
        for (int i = 0; i < 12; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type("Warm");
        ui_test::special_key(host::kQtKeyReturn);
    });
    then([&] { ui_test::click(item_global(12)); });
    then([&] {
        for (int i = 0; i < 12; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type("A name far longer than thirty-one characters");
        ui_test::special_key(host::kQtKeyReturn);
    });
    then([&] { ui_test::special_key(host::kQtKeyEscape); });  // the name dialog, after alert 335
    then([&] { ui_test::special_key(host::kQtKeyEscape); });
    alert_log_clear();
    do_menu_command(pack_menu_choice(170, 1), 0);
    UseResFile(light_library().file);
    Handle saved = Get1NamedResource(four_cc("LITE"), pstr("Warm"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(GetHandleSize(saved), 60 + 80);
    EXPECT_NE(Get1NamedResource(four_cc("LITP"), pstr("Warm")), nullptr);
    // One set in all: the refused name has not written a second.
    EXPECT_EQ(Count1Resources(four_cc("LITE")), 1);
    bool long_refused = false;
    for (const alert_record& a : alert_log()) long_refused |= a.number == 335;
    EXPECT_TRUE(long_refused);
    // The saved set is the library's current one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(light_library().set_name + 1), light_library().set_name[0]),
              "Warm");
}

// The menu item is off in mask view, but a script can still play the command there. It must then
// change the colours alone, keep every mask byte and leave mask_changed at the zero set here.
TEST_F(shell_lighting, InMaskViewOnlyColoursChangeAndNoOutlineIsTraced) {
    picture* p = grey(40, 30, 120);
    p->mask_view = 1;
    p->mask_changed = 0;
    const std::vector<uint32_t> before = canvas_of(p);
    play(one_light("x 0.5 y 0.5 dist 0.5 vx 0 vy 0 vz 1 spread 1.5 brightness 1 color red 255 green 255 blue 255"));
    const std::vector<uint32_t> after = canvas_of(p);
    EXPECT_NE(after, before);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
    EXPECT_EQ(p->mask_changed, 0);
    EXPECT_EQ(recorded(apply_lighting_command_id).size(), 1u);
}

// The light-set list: drawn from the first null event on, a click loads the set under it,
// the scroll bar shifts the cells by one with an arrow.
TEST_F(shell_lighting, TheSetListDrawsOnTheFirstNullEventLoadsAClickedSetAndScrolls) {
    for (int i = 0; i < 10; ++i) {
        // Each set has one light whose x is a tenth of the digit in its name, so the light loaded
        // later tells which set it came from: S3 gives 0.3.
        add_light(0.1f * float(i), 0.5f, 1, 0, 0, 1, 1, 1, 0xFFFFFF);
        const std::string name = "S" + std::to_string(i);
        ASSERT_TRUE(write_light_set(pstr(name)));
        write_light_set_preview(pstr(name));
        free_lights();
    }
    // The cells in ascending id order.
    std::vector<std::pair<int16_t, std::string>> sets;
    UseResFile(light_library().file);
    for (int16_t i = 1; i <= Count1Resources(four_cc("LITP")); ++i) {
        // With loading off, Get1IndResource returns a handle without reading the preview's data,
        // which is not needed to learn its id and name. The switch is global, so it goes back on
        // right after the call.
        SetResLoad(false);
        Handle h = Get1IndResource(four_cc("LITP"), i);
        SetResLoad(true);
        ASSERT_NE(h, nullptr);
        int16_t id = 0;
        Str255 name{};
        GetResInfo(h, &id, nullptr, name);
        sets.push_back({id, std::string(reinterpret_cast<const char*>(name + 1), name[0])});
    }
    // Pairs sort by id first. The ids are looked up because the order of saving need not be the
    // order of the ids.
    std::sort(sets.begin(), sets.end());
    ASSERT_EQ(sets.size(), 10u);
    light_library().set_index = 0;
    grey(60, 40, 100);
    auto global = [](int16_t v, int16_t h) {
        SetPort(FrontWindow());
        Point g{v, h};
        LocalToGlobal(&g);
        return g;
    };
    auto set_name = [] {
        return std::string(reinterpret_cast<const char*>(light_library().set_name + 1), light_library().set_name[0]);
    };
    uint32_t edge_before = 1, edge_after = 1;
    std::string first_name, clicked, scrolled;
    float clicked_x = -1;
    Rect list{};
    then([&] {
        list = dialog_item_box(reinterpret_cast<DialogPtr>(FrontWindow()), 13);
        // Taken at the top edge of the first cell, before the first null event has had the list
        // drawn.
        edge_before = ui_test::window_pixel(FrontWindow(), Point{list.top, int16_t(list.left + 30)});
        first_name = set_name();
    });
    then([&] {
        edge_after = ui_test::window_pixel(FrontWindow(), Point{list.top, int16_t(list.left + 30)});
        // Cells are 70 pixels wide, so 70 + 35 is the middle of the second one.
        ui_test::click(global(int16_t(list.top + 40), int16_t(list.left + 70 + 35)));  // the second cell
    });
    then([&] {
        clicked = set_name();
        if (light_source* l = first_light()) clicked_x = l->x;
        ui_test::click(global(int16_t(list.bottom - 8), int16_t(list.right - 6)));  // the bar's right arrow
    });
    // 7 * 70 + 35 = 525 is the middle of the eighth cell shown. After one step of the arrow the
    // first cell shown is sets[1], so this one is sets[8].
    then([&] { ui_test::click(global(int16_t(list.top + 40), int16_t(list.left + 7 * 70 + 35))); });  // the eighth shown
    then([&] {
        scrolled = set_name();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_EQ(first_name, sets[0].second);
    EXPECT_NE(edge_before, 0u);  // built with drawing off
    EXPECT_EQ(edge_after, 0u);   // the cell's black top edge
    EXPECT_EQ(clicked, sets[1].second);
    EXPECT_NEAR(clicked_x, 0.1f * float(sets[1].second[1] - '0'), 1e-6f);
    EXPECT_EQ(scrolled, sets[8].second);
}

// The set list follows the dialog's activation: its current cell loses its highlight on the
// dialog's deactivate event and gets it back on its activate event. A window brought in front
// of the dialog gives that back at once: the shared modal filter puts the dialog in front again.
TEST_F(shell_lighting, TheSetListFollowsTheDialogsActivation) {
    for (const char* name : {"One", "Two"}) {
        add_light(0.5f, 0.5f, 1, 0, 0, 1, 1, 1, 0xFFFFFF);
        ASSERT_TRUE(write_light_set(pstr(name)));
        write_light_set_preview(pstr(name));
        free_lights();
    }
    // Makes the first cell the current one, as the pixel that is watched lies in that cell.
    light_library().set_index = 0;
    grey(60, 40, 100);
    DialogPtr dialog = nullptr;
    WindowPtr other = nullptr;
    Point edge{};
    uint32_t active = 1, inactive = 0, again = 1;
    bool was_front = false;
    then([&] {
        dialog = reinterpret_cast<DialogPtr>(FrontWindow());
        const Rect list = dialog_item_box(dialog, 13);
        edge = Point{int16_t(list.top + 1), int16_t(list.left + 30)};  // the current cell's highlight
    });
    then([&] {
        active = ui_test::window_pixel(dialog, edge);
        // The dialog's deactivate event (no activation bit in its modifiers).
        ASSERT_EQ(PostEvent(activateEvt, window_token(dialog)), noErr);
    });
    then([&] {
        inactive = ui_test::window_pixel(dialog, edge);
        // A small window of its own in the screen's far corner comes to the front.
        const Rect gray = (*GetGrayRgn())->rgnBBox;
        const Rect box{int16_t(gray.bottom - 30), int16_t(gray.right - 30), int16_t(gray.bottom - 10),
                       int16_t(gray.right - 10)};
        // A behind argument of -1 puts the new window in front of all others. The test owns it and
        // disposes of it in the next step.
        other = NewCWindow(nullptr, &box, reinterpret_cast<const unsigned char*>(""), true, 2,
                           reinterpret_cast<WindowPtr>(-1), false, 0);
    });
    then([&] {
        was_front = FrontWindow() == dialog;
        again = ui_test::window_pixel(dialog, edge);
        if (other) DisposeWindow(other);
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(was_front);
    EXPECT_EQ(active, 0u);           // the highlight frame inverted over white
    EXPECT_EQ(inactive, 0xFFFFFFu);  // drawn plain while the dialog is inactive
    EXPECT_EQ(again, 0u);
}

TEST_F(shell_lighting, TheSwatchesPickTheLightsAndTheAmbientColours) {
    grey(60, 40, 100);
    // The picker's answers are used up in the order they are queued: orange for the light's
    // swatch, then green for the ambient one. The components have 16 bits and the high byte
    // counts, so 0x8080 becomes 0x80.
    ui_test::answer_colour_picker(true, RGBColor{0xFFFF, 0x8080, 0});
    ui_test::answer_colour_picker(true, RGBColor{0, 0xFFFF, 0});
    uint32_t light_colour = 0;
    then([] {
        const Rect image = preview_image_global();
        ui_test::click(Point{int16_t(image.top + 5), int16_t(image.left + 5)});
    });
    then([] { ui_test::click(item_global(8)); });
    then([&] {
        if (first_light()) light_colour = first_light()->color;
        ui_test::click(item_global(11));
    });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_EQ(light_colour & 0xFFFFFF, 0xFF8000u);
    // Green ambient at the intensity it had (0.3).
    EXPECT_FLOAT_EQ(lighting().ambient_red, 0.0f);
    EXPECT_NEAR(lighting().ambient_green, 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(lighting().ambient_blue, 0.0f);
    const auto records = recorded(apply_lighting_command_id);
    ASSERT_EQ(records.size(), 1u);
    // The light's colour is the last four bytes of its 36, at offset 26 + 32 = 58, with the high
    // byte first.
    EXPECT_EQ(be::get32(&records[0][26 + 32]) & 0xFFFFFF, 0xFF8000u);
}

TEST_F(shell_lighting, OpenChoosesAnotherLibraryAndListsItsSets) {
    // Another library with one set, chosen through the Open button.
    ASSERT_TRUE(create_resource_library(pstr("Other.LIT"), kHomeVRefNum, four_cc("QVLZ")));
    ASSERT_TRUE(open_light_library(pstr("Other.LIT"), kHomeVRefNum));
    add_light(0.25f, 0.75f, 1, 0, 0, 1, 1, 1, 0x00FF00);
    ASSERT_TRUE(write_light_set(pstr("Far")));
    write_light_set_preview(pstr("Far"));
    free_lights();
    // Back to the empty library before the dialog opens, so that the set "Far" can only appear
    // through the Open button.
    ASSERT_TRUE(open_light_library(pstr("Lights.LIT"), kHomeVRefNum));
    const int16_t first = light_library().file;
    grey(60, 40, 100);
    std::string folder;
    ASSERT_EQ(resolve_folder_path(kHomeVRefNum, 0, &folder), noErr);
    // The file dialog's answer is a full path on the host, so the home folder is resolved to one
    // first.
    ui_test::answer_file_dialog(folder + "/Other.LIT");
    int lights = -1;
    uint32_t colour = 0;
    then([] { ui_test::click(item_global(16)); });
    then([&] {
        lights = light_count();
        if (first_light()) colour = first_light()->color;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(170, 1), 0);
    EXPECT_EQ(lights, 1);
    EXPECT_EQ(colour & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(light_library().set_name + 1), light_library().set_name[0]),
              "Far");
    EXPECT_NE(light_library().file, first);
}

// Scaled to fit the dialog, a picture 3000 wide and 2 high comes out less than a pixel high, so
// its preview has to be held at one row. The last pixel of the last row is checked afterwards, to
// show that the command reached the whole picture.
TEST_F(shell_lighting, AThinTargetsPreviewOfOneRowSamplesItsFirstRow) {
    picture* p = grey(3000, 2, 100);
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(170, 1), 0);
    // No lights: the ambient light alone, 100 to 30.
    EXPECT_EQ(at(p, 2999, 1) & 0xFFFFFF, 30u * 0x010101u);
    EXPECT_EQ(recorded(apply_lighting_command_id).size(), 1u);
}

TEST_F(shell_lighting, AnAllocationThatFailsAnywhereLightsAllOrChangesNothing) {
    const std::string line =
        one_light("x 0.3 y 0.6 dist 0.5 vx 0.6 vy 0 vz 0.8 spread 1 brightness 1 color red 255 green 200 blue 100");
    // Each run gets a new picture from the callback, since an earlier run may have lit the last
    // one. The second callback checks that the list is empty after a failure too, so no lights
    // leak into the next run.
    const int failures = play_with_each_allocation_failing(line, apply_lighting_command_id, [this] { return grey(70, 40, 120); },
                                                           [] { EXPECT_EQ(first_light(), nullptr); });
    // At least one run must have met a failing allocation; otherwise the test would pass without
    // having tried anything.
    EXPECT_GE(failures, 1);
}

}  // namespace
