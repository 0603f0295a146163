/*
 * Checks alerts, the coded-alert formatter, the sticky Command-period flag and the deferred
 * progress window through the state they record, not through pixels. The fixture writes two
 * message lists to a temporary resource file and resets the shared alert state around each test.
 * Tests then act and read back alert_log(), the ParamText strings and progress_state(). Time comes
 * from a virtual clock advanced by hand, and keystrokes from a probe that a test has to install
 * first.
 */
#include "ui/alerts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "support/dialog_resources.h"
#include "support/temp_dir.h"

namespace {

Handle string_list(const std::vector<std::string>& entries) { return test_support::handle_of(test_support::str_list(entries)); }

std::string param(int i) {
    Str255 p;
    GetParamText(i, p);
    return std::string((const char*)p + 1, p[0]);
}

// A stand-in for the event layer: answers whether Command-period was queued and takes it
// out.
int probe_calls = 0;
// Outlives each test, so SetUp clears it; a test sets it to queue one Command-period, which the
// next probe consumes.
bool period_queued = false;
bool probe() {
    ++probe_calls;
    bool q = period_queued;
    period_queued = false;
    return q;
}

// Message lists 1 and 25 in a resource file of the test's own; a virtual clock.
class shell_alerts : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceManager();
        alerts_reset();
        period_queued = false;
        std::string path = dir_.file("messages.rsrc");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        // The file is opened before the lists are added, because AddResource puts them into the
        // current resource file.
        ASSERT_GE(OpenResFileAtPath(path, fsRdWrPerm), 0);
        AddResource(string_list({"first", "Not enough memory.", "The library ^3 cannot be opened."}),
                    four_cc("STR#"), 1, nullptr);
        // %4$c picks the code's top byte and 1 to 3 the bytes below it, so 'nMEM' comes out in
        // reading order.
        AddResource(string_list({"Plug-in error '%4$c%1$c%2$c%3$c'. "}), four_cc("STR#"), 25,
                    nullptr);
        ASSERT_EQ(ResError(), noErr);
        const unsigned char empty[1] = {0};
        ParamText(empty, empty, empty, empty);
        SetVirtualClock(true);
        SetTicks(1000);
    }
    void TearDown() override {
        alerts_reset();
        ResetResourceManager();
        SetVirtualClock(false);
    }
    // Destroyed with the fixture, after TearDown has reset the resource manager that used the file
    // in it.
    test_support::TempDir dir_;
};

TEST_F(shell_alerts, MessageAlertShowsEntryNOfMessageList1) {
    EXPECT_EQ(message_alert(2), 1);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].kind, alert_kind::message);
    EXPECT_EQ(alert_log()[0].number, 2);
    EXPECT_EQ(alert_log()[0].text, "Not enough memory.");
    EXPECT_EQ(param(0), "Not enough memory.");

    // A name the caller set as ^3 shows inside the message.
    Str255 name;
    c_to_pstring("Papers", name);
    ParamText(nullptr, nullptr, nullptr, name);
    message_alert(3);
    EXPECT_EQ(alert_log().back().text, "The library Papers cannot be opened.");

    // An entry the list does not have: known by its number, with no text.
    message_alert(40);
    EXPECT_EQ(alert_log().back().number, 40);
    EXPECT_EQ(alert_log().back().text, "");

    alert_log_clear();
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(shell_alerts, TextAlertShowsTheLiteralCutAt255) {
    EXPECT_EQ(text_alert("Tiles: Out of Tiles"), 1);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].kind, alert_kind::text);
    EXPECT_EQ(alert_log()[0].text, "Tiles: Out of Tiles");

    // The text has to fit a Pascal string, whose one length byte counts to 255, so 45 of the 300
    // characters are dropped.
    std::string longer(300, 'x');
    text_alert(longer.c_str());
    EXPECT_EQ(alert_log().back().text, std::string(255, 'x'));
}

TEST_F(shell_alerts, CodedAlertFormatsTheResultCode) {
    EXPECT_EQ(alert_with_code(1, four_cc("nMEM"), "Out of memory"), 1);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].kind, alert_kind::coded);
    EXPECT_EQ(alert_log()[0].code, four_cc("nMEM"));
    EXPECT_EQ(alert_log()[0].text, "Plug-in error 'nMEM'. Out of memory");
    alert_with_code(1, four_cc("!IMP"), "");
    EXPECT_EQ(alert_log().back().text, "Plug-in error '!IMP'. ");

    struct {
        const char* format;
        const char* detail;
        const char* want;
    } cases[] = {
        // Plain %c takes bits 16..23, 8..15, 0..7 and 24..31 of 'INIT' in turn.
        {"%c%c%c%c", nullptr, "NITI"},
        {"%c%c%c%c%c", nullptr, "NITI"},
        {"%4$c%1$c%2$c%3$c", "!", "INIT!"},
        {"100%% %s %d %n %5$c %", nullptr, "100% %s %d %n %5$c %"},
        {"", "only the detail", "only the detail"},
    };
    for (auto& c : cases) {
        Str255 format, out;
        c_to_pstring(c.format, format);
        format_coded_alert(format, four_cc("INIT"), c.detail, out);
        EXPECT_EQ(std::string((const char*)out + 1, out[0]), c.want) << c.format;
    }
    // The result is cut at 255 characters.
    Str255 format, out;
    std::string detail(400, 'd');
    c_to_pstring("%c%c%c%c", format);
    format_coded_alert(format, four_cc("TEST"), detail.c_str(), out);
    EXPECT_EQ(out[0], 255);
}

TEST_F(shell_alerts, CommandPeriodIsStickyUnlessCancelIsDisabled) {
    EXPECT_FALSE(check_command_period());  // no probe yet
    set_command_period_probe(probe);
    probe_calls = 0;
    EXPECT_FALSE(check_command_period());
    // The probe hands this out once, so the second true below comes from the abort flag.
    period_queued = true;
    EXPECT_TRUE(check_command_period());
    EXPECT_EQ(user_abort(), 1);
    EXPECT_TRUE(check_command_period());  // sticky
    set_user_abort(0);
    EXPECT_FALSE(check_command_period());

    // An earlier abort and a queued keystroke are both set up here: with cancel disabled, the
    // check clears the first and leaves the second unread.
    set_cancel_disabled(1);
    period_queued = true;
    set_user_abort(1);
    int before = probe_calls;
    EXPECT_FALSE(check_command_period());
    EXPECT_EQ(user_abort(), 0);
    EXPECT_EQ(probe_calls, before);  // not even looked at
    set_cancel_disabled(0);
}

TEST_F(shell_alerts, DeferredProgressShowsAfter90TicksBelowThreeQuarters) {
    const unsigned char message[] = "\x09Resizing.";
    progress_start(message);
    EXPECT_EQ(progress_state().phase, progress_phase::pending);
    EXPECT_EQ(param(3), "Resizing.");
    // The clock starts at 1000, so this is tick 1090, exactly the limit; the window needs tick
    // 1091.
    AdvanceTicks(90);
    EXPECT_FALSE(progress_update(1000));
    EXPECT_EQ(progress_state().phase, progress_phase::pending);  // 90 ticks are not enough
    AdvanceTicks(1);
    // 32768 is half of 65536, below the three-quarter mark; 32768 * 201 / 65536 is 100.5, cut to
    // 100, which puts the marker at 105.
    EXPECT_FALSE(progress_update(32768));
    EXPECT_EQ(progress_state().phase, progress_phase::shown);
    EXPECT_EQ(progress_state().last_fraction, 32768);
    EXPECT_EQ(progress_state().marker_h, 105);  // 5 + 32768 * 201 / 65536
    progress_end();
    EXPECT_EQ(progress_state().phase, progress_phase::none);
    EXPECT_EQ(progress_state().marker_h, 205);  // ended at 65535
}

TEST_F(shell_alerts, ProgressThatEndsEarlyOrIsFarAlongIsNeverShown) {
    const unsigned char message[] = "\x04Work";
    progress_start(message);
    // Ten reports from 0 to 54000 at 8 ticks each reach only 80 ticks, so the delay has not run
    // out.
    for (uint16_t f = 0; f < 60000; f += 6000) {
        AdvanceTicks(8);
        EXPECT_FALSE(progress_update(f));
    }
    EXPECT_EQ(progress_state().phase, progress_phase::pending);  // 80 ticks
    progress_end();
    EXPECT_EQ(progress_state().phase, progress_phase::none);
    EXPECT_EQ(progress_state().marker_draws, 0u);

    progress_start(message);
    // The delay is long over, so the fraction alone keeps the window away: 49152 is exactly three
    // quarters of 65536 and already counts as too far.
    AdvanceTicks(200);
    EXPECT_FALSE(progress_update(49152));
    EXPECT_FALSE(progress_update(60000));
    EXPECT_EQ(progress_state().phase, progress_phase::pending);
    progress_end();
    EXPECT_EQ(progress_state().marker_draws, 0u);
}

TEST_F(shell_alerts, ProgressNeverGoesBack) {
    const unsigned char message[] = "\x04Work";
    progress_begin(message, false);  // shown at once
    EXPECT_EQ(progress_state().phase, progress_phase::shown);
    EXPECT_EQ(progress_state().marker_h, 5);
    uint32_t draws = progress_state().marker_draws;
    progress_update(30000);
    EXPECT_EQ(progress_state().marker_draws, draws + 1);
    progress_update(30000);  // the same fraction draws nothing
    progress_update(20000);  // a smaller one is ignored
    EXPECT_EQ(progress_state().last_fraction, 30000);
    EXPECT_EQ(progress_state().marker_draws, draws + 1);
    // 30000 * 201 / 65536 and 30100 * 201 / 65536 both cut to 92, marker_h 97, so only the stored
    // fraction moves.
    progress_update(30100);  // further, but the marker stays on the same pixel
    EXPECT_EQ(progress_state().last_fraction, 30100);
    EXPECT_EQ(progress_state().marker_draws, draws + 1);
    progress_end();
}

TEST_F(shell_alerts, CancelDuringProgress) {
    set_command_period_probe(probe);
    const unsigned char message[] = "\x04Work";
    // A leftover abort from earlier work, which would otherwise cancel the new run at its first
    // report.
    set_user_abort(1);
    progress_start(message);
    EXPECT_EQ(user_abort(), 0);  // cleared by the start
    EXPECT_FALSE(progress_update(100));
    // The probe takes the keystroke at 200; the report at 300 finds nothing queued and answers
    // from the flag.
    period_queued = true;
    EXPECT_TRUE(progress_update(200));
    EXPECT_TRUE(progress_update(300));  // stays set
    progress_end();
    EXPECT_EQ(user_abort(), 1);  // until somebody clears it

    // Suppressed: nothing starts and Command-period is not reported.
    set_user_abort(0);
    set_progress_suppressed(1);
    progress_start(message);
    period_queued = true;
    EXPECT_FALSE(progress_update(100));
    EXPECT_EQ(progress_state().phase, progress_phase::none);
    set_progress_suppressed(0);
}

}  // namespace
