// Computed images headless: the compiler over token lists, the evaluator over small areas,
// the table-driven angle and length, and the editor (key k) with its history and stored
// expressions.
#include <string>
#include <vector>

#include "colour/fast_vector.h"
#include "colour_effects_fixture.h"
#include "effects/texture/expression_compiler.h"
#include "effects/texture/expression_editor.h"
#include "effects/texture/expression_evaluator.h"
#include "effects/texture/named_effect_settings.h"
#include "platform/resources/resources.h"
#include "script/script_setup.h"
#include "shell/commands/key_commands.h"
#include "ui/dialog_drawing.h"

namespace {

// Builds a token whose text is a Pascal string: a length byte, then the characters with no
// terminator. The text field is compared as 32 bytes below, so a name may have at most 31
// characters. For variables the text is the identity: two tokens with the same name get the same
// register.
expression_token tok(int16_t code, int16_t value = 0, const char* text = "") {
    expression_token t;
    t.code = code;
    t.value = value;
    t.text[0] = uint8_t(std::strlen(text));
    std::memcpy(t.text + 1, text, t.text[0]);
    return t;
}
expression_token var(const char* name) { return tok(token_variable, 0, name); }
// Numbers are fixed point with 4096 as one, so num(2048) is 0.5. The text is the same for each
// number; only the value tells them apart.
expression_token num(int16_t v) { return tok(token_number, v, "n"); }
const expression_token assign = tok(token_assign, 0, "="), open_p = tok(token_open, 0, "("),
                       close_p = tok(token_close, 0, ")"), comma = tok(token_argument, 0, ","),
                       semicolon = tok(token_statement, 0, ";");
constexpr int16_t red = 16, green = 17, blue = 18, mask = 19, hue = 23, canvas_red = 30, colour_red = 44;
// The fn_ codes take arguments in parentheses; the other three stand alone as operands, like the
// channels above.
constexpr int16_t fn_sqrt = 75, fn_step = 78, fn_min = 66, fixed_random = 83, row_random = 84, distance = 88;

struct compiled {
    bool ok = false;
    std::vector<expression_instruction> code;
};
// Copies the instructions into the result, so a test can keep them past the next compile. The copy
// is made for a refused list too, so compile_expression has to set both the pointer and the count
// when it fails.
compiled compile(const expression_tokens& list) {
    const expression_instruction* code = nullptr;
    int16_t count = -1;
    compiled c;
    c.ok = compile_expression(list, &code, &count);
    c.code.assign(code, code + count);
    return c;
}

class shell_computed_image : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        // The editor's line, its history and the report list outlive a single test, so they are
        // emptied before each one.
        reset_expression_editor();
        clear_expression_reports();
        settings_path = dir.file("settings.rsr");
        ASSERT_EQ(CreateResFileAtPath(settings_path), noErr);
        settings_file = OpenResFileAtPath(settings_path, fsRdWrPerm);
        ASSERT_GT(settings_file, 0);
        saved_support = script_setup().main_support_file;
        // Named expressions are saved to and loaded from the main support file. Pointing it at a
        // temporary file keeps the tests off any real settings; TearDown puts the saved number
        // back.
        script_setup().main_support_file = settings_file;
    }
    void TearDown() override {
        set_alert_dialogs(false);
        script_setup().main_support_file = saved_support;
        reset_expression_editor();
        colour_effects_fixture::TearDown();
    }
    // Runs the list on the whole picture (or the given area); false when it did not run.
    static bool run(picture* p, const expression_tokens& list, const expression_target* canvas = nullptr,
                    Rect area = Rect{}) {
        const compiled c = compile(list);
        if (!c.ok) return false;
        // A bottom of 0 marks the default argument and selects the whole picture. Rect is ordered
        // top, left, bottom, right, hence height before width.
        if (area.bottom == 0) area = Rect{0, 0, p->height, p->width};
        return run_expression(expression_target{p, area}, canvas, c.code.data(), int16_t(c.code.size()));
    }
    static std::vector<int16_t> messages() {
        std::vector<int16_t> m;
        for (const auto& r : expression_reports()) m.push_back(r.message);
        return m;
    }
    // The global point of row `row` of a pane item, or of x in the expression line.
    static Point pane_point(int16_t item, int16_t row) {
        DialogPtr d = FrontWindow();
        const Rect box = dialog_item_box(d, item);
        // List rows are 12 pixels high, and 6 more reaches the middle of one: row 1 is clicked 18
        // pixels below the top of the box.
        Point g{int16_t(box.top + row * 12 + 6), int16_t(box.left + 10)};
        // LocalToGlobal converts from the current port, so the dialog has to be made current
        // first.
        SetPort(d);
        LocalToGlobal(&g);
        return g;
    }
    static Point line_point(int16_t x) {
        DialogPtr d = FrontWindow();
        const Rect box = dialog_item_box(d, 7);
        // x is already in dialog coordinates, unlike the row of pane_point; item 7 is the
        // expression line.
        Point g{int16_t(box.top + 6), x};
        SetPort(d);
        LocalToGlobal(&g);
        return g;
    }
    // Sends the key through the ordinary key handler, so the command is reached as it is from the
    // keyboard. The call returns only when the editor has closed, so the steps that drive it must
    // be queued beforehand.
    static void press_k() {
        EventRecord e{};
        e.what = keyDown;
        e.message = 'k';
        handle_key_down(&e);
    }
    std::string settings_path;
    int16_t settings_file = 0, saved_support = 0;
};

// ---- The compiler -------------------------------------------------------------------------

TEST_F(shell_computed_image, TheCompilerGroupsAssignmentsAndChannelWrites) {
    // An empty list is valid and gives no instructions.
    compiled c = compile({});
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(c.code.empty());

    // a = b = c: a takes b, then c; b is never assigned.
    c = compile({var("a"), assign, var("b"), assign, var("c")});
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.code.size(), 2u);
    const uint8_t a = c.code[0].dest.reg;
    EXPECT_EQ(c.code[0].opcode, 1);
    EXPECT_EQ(c.code[1].opcode, 1);
    EXPECT_EQ(c.code[1].dest.reg, a);
    EXPECT_EQ(c.code[0].src[0].kind, kind_register);
    EXPECT_EQ(c.code[1].src[0].kind, kind_register);
    // Different source registers show that b and c were each read, rather than c twice.
    EXPECT_NE(c.code[0].src[0].reg, c.code[1].src[0].reg);
    for (const auto& i : c.code) EXPECT_EQ(i.dest.reg, a);

    // Red += 0.5: an add into a temporary, then the channel written by the final assignment.
    c = compile({tok(red), tok(12), num(2048)});
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.code.size(), 2u);
    EXPECT_EQ(c.code[0].opcode, 3);
    EXPECT_EQ(c.code[1].opcode, 1);
    EXPECT_EQ(c.code[1].dest.kind, 1);
    EXPECT_EQ(c.code[1].dest.flags, layer_row_flag);
    // The channel is written from the temporary that the add filled, so Red itself is stored once,
    // by the last instruction.
    EXPECT_EQ(c.code[1].src[0].reg, c.code[0].dest.reg);

    // Two tokens of one text share a register; another text gets its own.
    c = compile({var("x"), assign, var("x"), tok(8), var("y")});
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.code.size(), 2u);
    // The operator reads x from the very register that the closing assignment writes.
    EXPECT_EQ(c.code[0].src[0].reg, c.code[1].dest.reg);
    EXPECT_NE(c.code[0].src[1].reg, c.code[0].src[0].reg);
}

TEST_F(shell_computed_image, CompileErrorsAreToldOnceWhereTheyArise) {
    // Each case lists the messages in the order they are reported, and at_token is an index into
    // the list. In the sqrt case the tokens run from a at 0 to the closing parenthesis at 7, where
    // the surplus argument is told. The unclosed parenthesis is told at 4, one past the last of
    // its four tokens.
    struct {
        const char* what;
        expression_tokens list;
        std::vector<int16_t> errors;
        int16_t at_token;  // of the first error
    } cases[] = {
        {"sqrt of two arguments", {var("a"), assign, tok(fn_sqrt), open_p, num(1), comma, num(2), close_p}, {10}, 7},
        {"empty parentheses", {var("a"), assign, open_p, close_p}, {12, 5}, 3},
        {"an empty statement", {var("a"), assign, num(1), semicolon, semicolon}, {}, 0},
        {"eleven operands",
         {num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9), num(10), num(11)}, {4}, 10},
        {"an unclosed parenthesis", {var("a"), assign, open_p, num(1)}, {2}, 4},
        {"a close with nothing open", {var("a"), assign, num(1), close_p}, {2}, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        clear_expression_reports();
        const compiled c = compile(k.list);
        EXPECT_EQ(c.ok, k.errors.empty());
        EXPECT_EQ(messages(), k.errors);
        // A case without errors has no first report to look at, and its at_token means nothing.
        if (!k.errors.empty()) {
            EXPECT_EQ(expression_reports()[0].token, k.at_token);
        }
    }
}

TEST_F(shell_computed_image, WhatTheFixedBuffersCannotHoldIsRefused) {
    // 33 instructions of two each: past the 64 of the code buffer.
    expression_tokens longer;
    // Each pass appends the statement Red += 1, which takes an add and a store, so 33 passes ask
    // for 66 instructions.
    for (int i = 0; i < 33; ++i)
        for (const auto& t : {tok(red), tok(12), num(1), semicolon}) longer.push_back(t);
    clear_expression_reports();
    EXPECT_FALSE(compile(longer).ok);
    // Comparing the whole list also checks that the overflow is told once and not again for each
    // later statement.
    EXPECT_EQ(messages(), std::vector<int16_t>{error_too_long});
    // 40 nested parentheses: past the 32 frames.
    expression_tokens deep{var("a"), assign};
    for (int i = 0; i < 40; ++i) deep.push_back(open_p);
    deep.push_back(num(1));
    for (int i = 0; i < 40; ++i) deep.push_back(close_p);
    clear_expression_reports();
    EXPECT_FALSE(compile(deep).ok);
    // Only the first message is fixed here; others may follow it. The assertion keeps the index
    // below valid.
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0], error_too_long);
    // 300 distinct variables: past the 8-bit registers.
    expression_tokens many;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("v" + std::to_string(i));
    // tok copies the characters, so the tokens do not depend on the names vector afterwards.
    for (const auto& n : names) {
        many.push_back(var(n.c_str()));
        many.push_back(assign);
        many.push_back(num(1));
        many.push_back(semicolon);
    }
    clear_expression_reports();
    EXPECT_FALSE(compile(many).ok);
    EXPECT_EQ(messages(), std::vector<int16_t>{error_too_long});
}

// ---- The evaluator ------------------------------------------------------------------------

TEST_F(shell_computed_image, ChannelsReadAndStoreByTheirScales) {
    picture* p = open(6, 3);
    // A pixel holds the mask in its top byte, then red, green and blue.
    fill(p, [](int, int) { return 0x12FF0000u; });
    // Red reads 4096: step(Red, 4096) is 1, step(Red, 4097) is 0.
    ASSERT_TRUE(run(p, {tok(blue), assign, tok(fn_step), open_p, tok(red), comma, num(4096), close_p, semicolon,
                        tok(green), assign, tok(fn_step), open_p, tok(red), comma, num(4097), close_p}));
    // step gives 1 when its first argument reaches the second. Blue at 255 and green at 0
    // therefore pin the red reading to exactly 4096, with the mask byte 0x12 left alone.
    EXPECT_EQ(canvas_of(p)[0], 0x12FF00FFu);
    // The current colour's full red reads 4080.
    current_colors().current_color = 0xFF0000;
    // Red is 0 in the picture, so a step that passes can only have read the current colour.
    fill(p, [](int, int) { return 0x12000000u; });
    ASSERT_TRUE(run(p, {tok(blue), assign, tok(fn_step), open_p, tok(colour_red), comma, num(4080), close_p,
                        semicolon, tok(green), assign, tok(fn_step), open_p, tok(colour_red), comma, num(4081),
                        close_p}));
    // Here 255 reads as 255 * 16 = 4080, whereas the same byte in a picture channel reads 4096.
    EXPECT_EQ(canvas_of(p)[0], 0x120000FFu);

    // Storing clamps to 0 through 4096 and then scales to a byte: 8191 gives 255, -1 gives 0, and
    // 2048 gives 128.
    struct {
        int16_t value;
        uint32_t red_byte;
    } stores[] = {{4096, 255}, {-1, 0}, {8191, 255}, {2048, 128}, {0, 0}};
    for (const auto& s : stores) {
        fill(p, [](int, int) { return 0x34123456u; });
        ASSERT_TRUE(run(p, {tok(red), assign, num(s.value)}));
        // The constant is the filled pixel with its red byte cleared, so the mask, green and blue
        // must come through unchanged.
        EXPECT_EQ(canvas_of(p)[0], 0x34003456u | s.red_byte << 16) << s.value;
    }
    // 4112 written to the hue stores byte 0, as 0 does: the hue wraps (no clamp to 255).
    std::vector<uint32_t> hue_of[3];
    // The third value is a control: without it, a hue store that did nothing would also make the
    // first two results equal.
    const int16_t hues[3] = {4112, 0, 2048};
    for (int k = 0; k < 3; ++k) {
        fill(p, [](int, int) { return 0x56FF0000u; });
        ASSERT_TRUE(run(p, {tok(hue), assign, num(hues[k])}));
        hue_of[k] = canvas_of(p);
    }
    EXPECT_EQ(hue_of[0], hue_of[1]);
    EXPECT_NE(hue_of[0], hue_of[2]);
    EXPECT_NE(hue_of[0][0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(hue_of[0][0] >> 24, 0x56u);
    // The mask byte as a channel.
    ASSERT_TRUE(run(p, {tok(mask), assign, num(4096)}));
    // The pixels still carry mask 0x56 from the loop above, so 0xFF can only come from this store.
    EXPECT_EQ(canvas_of(p)[0] >> 24, 0xFFu);
}

TEST_F(shell_computed_image, KernelsDivideResampleAndLimitAsTheyShould) {
    // The zero row fills the operand slots a kernel does not need, and serves as the divisor for
    // the division.
    const int16_t a[4] = {0, -1, 4096, 1}, zero[4] = {0, 0, 0, 0};
    int16_t d[4] = {};
    expression_kernel(6, a, zero, zero, d, 2);
    // Division by zero saturates by the sign of the dividend, with zero counted as positive: 0 / 0
    // gives the largest value and -1 / 0 the smallest.
    EXPECT_EQ(d[0], 32767);
    EXPECT_EQ(d[1], -32768);
    // ln(1/4096) is below the value range: the smallest value.
    expression_kernel(13, a + 3, zero, zero, d, 1);
    // ln(1/4096) is about -8.32, or about -34070 in units of 1/4096, which is below the -32768 an
    // int16_t can hold.
    EXPECT_EQ(d[0], -32768);
    // One column: the resampling gives a[0] wherever the positions point.
    const int16_t one[1] = {1234}, ends[1] = {4000};
    expression_kernel(27, one, ends, zero, d, 1);
    EXPECT_EQ(d[0], 1234);
    // Six hundred full values over one interval: the sum passes 32 bits and stays right.
    std::vector<int16_t> full(600, 32767), pos(600, 4095), out(600, 0);
    pos[0] = 0;
    expression_kernel(27, full.data(), pos.data(), full.data(), out.data(), 600);
    // The average of full values should stay near 32767; the margin allows for rounding, while a
    // wrapped sum would land far away.
    EXPECT_GE(out[0], 32700);
}

TEST_F(shell_computed_image, RandomRowsAndTheDistanceRowKeepTheirShape) {
    picture* p = open(16, 6);
    fill(p, [](int, int) { return 0u; });
    ASSERT_TRUE(run(p, {tok(red), assign, tok(fixed_random), semicolon, tok(green), assign, tok(row_random)}));
    const auto v = canvas_of(p);
    // A constant red would pass the row comparison below, so at least one pixel must differ from
    // the first.
    bool varies = false;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t px = v[size_t(y * 16 + x)];
            // Red is compared with the same column of row 0, green on the next assertion with
            // column 0 of the same row.
            ASSERT_EQ(px >> 16 & 0xFF, v[size_t(x)] >> 16 & 0xFF) << x << "," << y;  // same every row
            ASSERT_EQ(px >> 8 & 0xFF, v[size_t(y * 16)] >> 8 & 0xFF) << x << "," << y;  // one per row
            varies |= (px >> 16 & 0xFF) != (v[0] >> 16 & 0xFF);
        }
    EXPECT_TRUE(varies);

    // 20 by 10, centre (10, 5): the distance is 4096 at (0, 5), half the larger side away.
    picture* q = open(20, 10);
    fill(q, [](int, int) { return 0u; });
    ASSERT_TRUE(run(q, {tok(red), assign, tok(fn_step), open_p, tok(distance), comma, num(4096), close_p, semicolon,
                        tok(green), assign, tok(fn_step), open_p, tok(distance), comma, num(4097), close_p}));
    const auto w = canvas_of(q);
    // At (0, 5) the step at 4096 passes and the one at 4097 does not, so the distance there is
    // exactly 4096.
    EXPECT_EQ(w[size_t(5 * 20 + 0)] & 0xFFFF00, 0xFF0000u);
    // At the centre the distance is 0 and both steps fail.
    EXPECT_EQ(w[size_t(5 * 20 + 10)] & 0xFFFF00, 0u);
}

TEST_F(shell_computed_image, CanvasWithoutAFloaterAndUnassignedVariablesChangeNothing) {
    picture* p = open(8, 4);
    const auto before = canvas_of(p);
    clear_expression_reports();
    // run passes no canvas unless given one, so the canvas channel has nothing to read and the
    // whole run is refused.
    EXPECT_FALSE(run(p, {tok(red), assign, tok(canvas_red)}));
    EXPECT_EQ(messages(), std::vector<int16_t>{error_canvas_without_floater});
    clear_expression_reports();
    EXPECT_FALSE(run(p, {tok(red), assign, var("a")}));
    EXPECT_EQ(messages(), std::vector<int16_t>{error_unassigned});
    // Both refusals must come before any row is stored.
    EXPECT_EQ(canvas_of(p), before);
    // min(a, 1) with a set on an earlier statement of the row reads it.
    EXPECT_TRUE(run(p, {var("a"), assign, num(4096), semicolon, tok(red), assign, tok(fn_min), open_p, var("a"),
                        comma, num(4096), close_p}));
}

TEST(colour_fast_vector, AnglesAndLengthsFromTheTables) {
    // A full turn is 65536. Angle 0 points along the positive second argument, and a positive
    // first argument alone is a quarter turn, 16384.
    EXPECT_EQ(fast_angle(1, 0), 16384);
    EXPECT_EQ(fast_angle(0, -1), 32768);
    EXPECT_EQ(fast_angle(-1, 0), 49152);
    // The zero vector has no direction; it is defined to give 0.
    EXPECT_EQ(fast_angle(0, 0), 0);
    EXPECT_EQ(fast_angle(0, 5), 0);
    // An eighth of a turn is 65536 / 8 = 8192; the tolerance of 1 allows for table rounding on the
    // diagonals.
    EXPECT_NEAR(fast_angle(1, 1), 8192, 1);
    EXPECT_NEAR(fast_angle(-3, -3), 32768 + 8192, 1);
    EXPECT_NEAR(fast_angle(-1, 1), 65536 - 8192, 1);
    // Lengths are fixed point with 16 fraction bits, so 5.0 is 327680 before the division.
    EXPECT_NEAR(fast_distance(3, 4) / 65536.0, 5.0, 0.001);
    EXPECT_NEAR(fast_distance(-4, 3) / 65536.0, 5.0, 0.001);
    EXPECT_EQ(fast_distance(0, 0), 0);
    EXPECT_EQ(fast_distance(7, 0), 7 << 16);
}

// ---- The editor and the command -----------------------------------------------------------

TEST_F(shell_computed_image, KeyKBuildsRedIsOneAndAppliesItToTheSelectionWithUndo) {
    picture* p = open(30, 12);
    // Bottom and right are exclusive: rows 2 to 8 and columns 3 to 19 are selected, as the inside
    // test below spells out.
    test_support::select_rect(p, Rect{2, 3, 9, 20});
    const auto before = canvas_of(p);
    const auto recorded_before = test_support::session_bytes(recorder);
    std::string title;
    // The step is queued now and runs while the editor is open inside press_k. The title has to be
    // read there, since the window is gone once press_k returns.
    then([&] {
        title = front_title();
        ui_test::click(pane_point(8, 0), optionKey);   // Red
        ui_test::click(pane_point(11, 0), optionKey);  // =
        ui_test::click(pane_point(17, 1), optionKey);  // 1
    });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    press_k();
    EXPECT_EQ(title, "Computed Image");
    const auto after = canvas_of(p);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) {
            const size_t i = size_t(y * 30 + x);
            const bool inside = y >= 2 && y < 9 && x >= 3 && x < 20;
            // Storing one in red sets that byte to 255, which is the same as OR-ing it in; the
            // other three bytes keep their values.
            ASSERT_EQ(after[i], inside ? (before[i] | 0x00FF0000u) : before[i]) << x << "," << y;
        }
    EXPECT_EQ(newest_undo_record(p)->command_id, computed_image_command_id);
    EXPECT_EQ(test_support::session_bytes(recorder), recorded_before);  // nothing recorded
    // Applying empties the line but leaves the expression in the history, where Tab can find it
    // again.
    EXPECT_TRUE(current_expression().empty());
    EXPECT_EQ(history_count(), 1);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(shell_computed_image, AFloaterReadsTheCanvasUnderIt) {
    picture* doc = open(40, 30);
    // The arguments are top, left, height and width, so floater pixel (x, y) lies over document
    // pixel (7 + x, 5 + y).
    picture* f = floater(5, 7, 10, 12);
    fill(f, [](int, int) { return 0x11000000u; });
    // Taken before the run, this serves both as the source of the expected values and as proof
    // that the document is not written.
    const auto canvas = canvas_of(doc);
    const compiled c = compile({tok(red), assign, tok(canvas_red), semicolon, tok(green), assign, tok(canvas_red)});
    ASSERT_TRUE(c.ok);
    bool cancelled = false;
    // Goes through the command instead of run, because the command itself finds the floater to
    // write and the canvas beneath it.
    ASSERT_TRUE(apply_computed_image(c.code.data(), int16_t(c.code.size()), &cancelled));
    const auto v = test_support::canvas_pixels(f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const uint32_t under = canvas[size_t((5 + y) * 40 + 7 + x)] >> 16 & 0xFF;
            ASSERT_EQ(v[size_t(y * 12 + x)], 0x11000000u | under << 16 | under << 8) << x << "," << y;
        }
    EXPECT_EQ(canvas_of(doc), canvas);  // read, never written
    // The undo record belongs to the document even though the floater's pixels changed.
    EXPECT_EQ(newest_undo_record(doc)->command_id, computed_image_command_id);
}

TEST_F(shell_computed_image, ACancelledRunPutsItsFinishedRowsBack) {
    // The picture has to be large enough for the run to poll for cancellation more than three
    // times.
    picture* p = open(300, 200);
    const auto before = canvas_of(p);
    current_picture = p;
    const compiled c = compile({tok(red), assign, num(4096)});
    ASSERT_TRUE(c.ok);
    // The probe is a lambda without captures, so its counter has to be static; it is then reset
    // explicitly.
    static int calls;
    calls = 0;
    // The first three polls let the run go on and the fourth cancels it, so some rows may already
    // be stored and must be put back.
    set_command_period_probe([] { return ++calls > 3; });
    bool cancelled = false;
    EXPECT_FALSE(apply_computed_image(c.code.data(), int16_t(c.code.size()), &cancelled));
    // The probe is shared state and would cancel later runs if it stayed installed.
    set_command_period_probe(nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    // The abort must not stay pending, or it could reach the next command.
    EXPECT_EQ(user_abort(), 0);
}

TEST_F(shell_computed_image, TabWalksTheHistoryOfEightAndWraps) {
    recall_expression();  // nothing remembered: nothing happens
    EXPECT_TRUE(current_expression().empty());
    // Nine expressions go into eight slots, so the one holding 1 is pushed out.
    for (int16_t i = 1; i <= 9; ++i) {
        current_expression() = {tok(red), assign, num(i)};
        remember_expression();
    }
    // The editor opens again, and the user starts another expression before pressing Tab.
    reset_history_cursor();
    // This one is never remembered explicitly; the first recall has to set it aside before
    // replacing it.
    current_expression() = {tok(red), assign, num(100)};
    std::vector<int16_t> seen;
    for (int i = 0; i < 9; ++i) {
        recall_expression();
        ASSERT_EQ(current_expression().size(), 3u);
        // The third token is the number, which identifies the expression it came from.
        seen.push_back(current_expression()[2].value);
    }
    // The eight newest, newest first, then the newest slot again: it holds what the first Tab
    // set aside.
    EXPECT_EQ(seen, (std::vector<int16_t>{9, 8, 7, 6, 5, 4, 3, 2, 100}));
}

TEST_F(shell_computed_image, DraggingInTheLineMovesTokensAndBackspaceRemovesTheSelected) {
    open(10, 10);
    expression_tokens seen_after_self, seen_after_move, seen_after_delete;
    current_expression().clear();
    then([&] {
        // Each Option-click appends the token of that row, so the line reads Red, Green, Blue.
        for (int16_t row : {0, 1, 2}) ui_test::click(pane_point(8, row), optionKey);  // Red Green Blue
    });
    then([&] {
        // Red dropped right after itself: nothing moves.
        DialogPtr d = FrontWindow();
        const Rect line = dialog_item_box(d, 7);
        // Token widths depend on their text, so the drop point is worked out from Red's measured
        // width. Tokens start 4 pixels inside the line, and the extra 2 pixels land inside a token
        // instead of on its edge.
        const int16_t w0 = expression_token_width(current_expression()[0]);
        const int16_t x0 = int16_t(line.left + 4 + 2);
        ui_test::press(line_point(x0));
        ui_test::move(line_point(int16_t(line.left + 4 + w0 + 2)));
        ui_test::release(line_point(int16_t(line.left + 4 + w0 + 2)));
    });
    then([&] {
        // Each result is read at the start of the following step, when the drag before it has been
        // handled.
        seen_after_self = current_expression();
        // Red dragged past the end.
        DialogPtr d = FrontWindow();
        const Rect line = dialog_item_box(d, 7);
        ui_test::press(line_point(int16_t(line.left + 6)));
        // Ten pixels short of the right edge is still inside the line, but beyond the last token.
        ui_test::move(line_point(int16_t(line.right - 10)));
        ui_test::release(line_point(int16_t(line.right - 10)));
    });
    then([&] {
        seen_after_move = current_expression();
        // Backspace acts on the selection, and the dragged token remains selected after the move,
        // so Red is the one removed.
        ui_test::special_key(host::kQtKeyBackspace);
    });
    then([&] {
        seen_after_delete = current_expression();
        ui_test::special_key(host::kQtKeyEscape);
    });
    // The queued steps run inside this call; it returns false because the last one leaves with
    // Escape.
    EXPECT_FALSE(expression_editor());
    auto codes = [](const expression_tokens& l) {
        std::vector<int16_t> c;
        for (const auto& t : l) c.push_back(t.code);
        return c;
    };
    EXPECT_EQ(codes(seen_after_self), (std::vector<int16_t>{red, green, blue}));
    EXPECT_EQ(codes(seen_after_move), (std::vector<int16_t>{green, blue, red}));
    ASSERT_EQ(seen_after_move.size(), 3u);
    EXPECT_EQ(seen_after_move[2].selected, 1);
    EXPECT_EQ(codes(seen_after_delete), (std::vector<int16_t>{green, blue}));
}

TEST_F(shell_computed_image, StoredExpressionsReplaceOnlyWhenAskedAndLoadBackTokenForToken) {
    set_alert_dialogs(true);
    // This list carries an explicit end token and the second does not; the end token must come
    // back as a fourth token like the rest.
    const expression_tokens first{tok(red), assign, num(4096), tok(token_end)};
    const expression_tokens second{tok(green), assign, num(0)};
    ASSERT_TRUE(save_named_setting(four_cc("QVCM"), "Zeta", expression_resource_bytes(first), 188));
    ASSERT_TRUE(save_named_setting(four_cc("QVCM"), "alpha", expression_resource_bytes(second), 188));
    ASSERT_TRUE(save_named_setting(four_cc("QVCM"), "Beta", expression_resource_bytes(second), 188));
    // A taken name: the second answer of alert 188 keeps the old.
    ui_test::answer_alert(2);
    // The refused save returns false, and loading Zeta further down must still give the first
    // expression.
    EXPECT_FALSE(save_named_setting(four_cc("QVCM"), "Zeta", expression_resource_bytes(second), 188));
    ASSERT_FALSE(ui_test::alerts_shown().empty());
    EXPECT_EQ(ui_test::alerts_shown().back().id, 188);
    // Byte-wise order: capitals before small letters.
    EXPECT_EQ(named_setting_names(four_cc("QVCM")), (std::vector<std::string>{"Beta", "Zeta", "alpha"}));
    ASSERT_TRUE(load_expression("Zeta"));
    const expression_tokens& got = current_expression();
    ASSERT_EQ(got.size(), first.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, first[i].code);
        EXPECT_EQ(got[i].value, first[i].value);
        // The whole 32-byte field is compared, length byte and unused tail included.
        EXPECT_EQ(std::memcmp(got[i].text, first[i].text, 32), 0);
    }
    // Through the file: closed and opened again, the byte-order hook both ways.
    CloseResFile(settings_file);
    settings_file = OpenResFileAtPath(settings_path, fsRdWrPerm);
    // The reopened file may have another reference number, so the setup has to be pointed at it
    // before anything is loaded.
    script_setup().main_support_file = settings_file;
    ASSERT_TRUE(load_expression("Beta"));
    ASSERT_EQ(current_expression().size(), 3u);
    EXPECT_EQ(current_expression()[0].code, green);
}

TEST_F(shell_computed_image, TheEditorsSaveAndLoadButtonsStoreAndBringBackAnExpression) {
    open(10, 10);
    // The steps run after the loop has ended, so item and row are captured by value.
    for (auto [item, row] : {std::pair<int16_t, int16_t>{8, 1}, {11, 0}, {17, 0}})  // Green = 0
        then([item, row] { ui_test::click(pane_point(item, row), optionKey); });
    auto click_item = [](int16_t item) {
        then([item] {
            // The front window is looked up when the step runs, not when it is queued. That is why
            // item 4 can mean Save in the editor and later the first name in the load dialog.
            DialogPtr d = FrontWindow();
            const Rect box = dialog_item_box(d, item);
            Point g{int16_t(box.top + 8), int16_t(box.left + 8)};
            SetPort(d);
            LocalToGlobal(&g);
            ui_test::click(g);
        });
    };
    click_item(4);  // Save: dialog 187
    then([] {
        ui_test::type("Mine");
        ui_test::special_key(host::kQtKeyReturn);
    });
    then([] { ui_test::special_key(host::kQtKeyBackspace); });  // nothing selected: nothing goes
    // With the line emptied, the tokens seen afterwards can only have come from the stored
    // expression.
    then([] { current_expression().clear(); });
    click_item(5);  // Load: dialog 189
    click_item(4);  // its first name
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    expression_tokens loaded;
    then([&] {
        loaded = current_expression();
        ui_test::special_key(host::kQtKeyEscape);
    });
    // Leaving with Escape returns false, yet the expression saved on the way stays stored.
    EXPECT_FALSE(expression_editor());
    EXPECT_EQ(named_setting_names(four_cc("QVCM")), std::vector<std::string>{"Mine"});
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].code, green);
    EXPECT_EQ(loaded[1].code, token_assign);
    EXPECT_EQ(loaded[2].code, token_number);
    EXPECT_EQ(loaded[2].value, 0);
}

TEST_F(shell_computed_image, DamagedStoredExpressionsAreRefusedWithAnAlert) {
    expression_tokens out;
    std::vector<uint8_t> good = expression_resource_bytes({tok(red), assign, num(1)});
    // The undamaged bytes must load first, so that each refusal below is due to the one change
    // made.
    ASSERT_TRUE(expression_from_resource_bytes(good, &out));
    std::vector<uint8_t> short_one(good.begin(), good.end() - 1);
    std::vector<uint8_t> bad_code = good, long_text = good;
    int16_t code = 91;
    // The first token starts after 2 leading bytes, and its code lies 10 bytes into it. memcpy
    // avoids an unaligned write.
    std::memcpy(bad_code.data() + 2 + 10, &code, 2);
    // This is the length byte of the first token's text; 40 is more than the 31 characters that
    // fit after it.
    long_text[2 + 14] = 40;
    for (const auto* b : {&short_one, &bad_code, &long_text}) {
        // Clearing the log for each case makes the size of 1 mean exactly one alert per damaged
        // copy.
        alert_log_clear();
        EXPECT_FALSE(expression_from_resource_bytes(*b, &out));
        EXPECT_EQ(alert_log().size(), 1u);
    }
}

}  // namespace
