/*
 * Checks how automation script text and the app's command line are parsed, with no app running. A
 * script goes through Parse in one piece and comes back either as a list of steps in written order
 * or as an error message. The steps share one set of general fields, so the meaning of A, B, C,
 * Path, Text or Flag depends on the step's Kind. Each result is checked with Ok before its value
 * or its error is read.
 */
#include <gtest/gtest.h>

#include "app/AppOptions.h"
#include "app/AutomationScript.h"

namespace {

using app::StepKind;

TEST(AutomationScript, ParsesEveryStep) {
    const char* text =
        "# a demo\n"
        "tap Demo/Canvas/Button\n"
        "longpress Demo/**/Row 0.8\n"
        "drag Demo/Canvas/Slider 120 -4\n"
        "drag \"Demo/Canvas/My List\" 0 -300 0.5\n"
        "pinch Demo/Canvas/Picture 1.5\n"
        "type Demo/Canvas/Input  \"你好 world \"\n"
        "\n"
        "key back\n"
        "wait 0.5\n"
        "frames 3\n"
        "resize 844 390\n"
        "expect-text DelayCamera/**/LayoutContainer/#2/Label 10s\n"
        "expect-active Demo/Canvas/Toggle false\n"
        "expect-scene Demo loaded\n"
        "screenshot out dir/x.png\n"
        "log hello   there\r\n"
        "within 2.5 expect-active Demo/Canvas/Toggle true\n";
    auto parsed = app::AutomationScript::Parse(text);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    const auto& s = parsed.Value().Steps();
    // A fatal check, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(s.size(), 16u);
    EXPECT_EQ(s[0].Kind, StepKind::Tap);
    EXPECT_EQ(s[0].Path, "Demo/Canvas/Button");
    EXPECT_EQ(s[0].Line, 2);
    EXPECT_EQ(s[1].Kind, StepKind::LongPress);
    EXPECT_DOUBLE_EQ(s[1].A, 0.8);
    EXPECT_EQ(s[2].Kind, StepKind::Drag);
    EXPECT_DOUBLE_EQ(s[2].B, -4);
    EXPECT_DOUBLE_EQ(s[2].C, 0.25);  // default drag time
    EXPECT_EQ(s[3].Path, "Demo/Canvas/My List");
    EXPECT_DOUBLE_EQ(s[3].C, 0.5);
    EXPECT_EQ(s[4].Kind, StepKind::Pinch);
    // The quotes keep the trailing space as part of the text.
    EXPECT_EQ(s[5].Text, "你好 world ");
    EXPECT_EQ(s[6].Kind, StepKind::KeyBack);
    EXPECT_EQ(s[6].Line, 9);
    EXPECT_EQ(s[8].Count, 3);
    EXPECT_DOUBLE_EQ(s[9].A, 844);
    EXPECT_EQ(s[10].Path, "DelayCamera/**/LayoutContainer/#2/Label");
    EXPECT_EQ(s[10].Text, "10s");
    // Flag holds the second word of both expectations: "false" clears it here, and "loaded" sets
    // it for the scene below.
    EXPECT_FALSE(s[11].Flag);
    EXPECT_TRUE(s[12].Flag);
    EXPECT_EQ(s[13].Kind, StepKind::Screenshot);
    // An unquoted screenshot path may contain a space.
    EXPECT_EQ(s[13].Path, "out dir/x.png");
    // The run of spaces inside the message stays, while the carriage return of the CRLF ending is
    // dropped.
    EXPECT_EQ(s[14].Text, "hello   there");
    // Zero means the step has no "within" prefix; a written grace of 0 is refused in the next
    // test.
    EXPECT_DOUBLE_EQ(s[14].Within, 0);
    // "within" makes no step of its own: the expectation after it is the step and carries the
    // grace.
    EXPECT_EQ(s[15].Kind, StepKind::ExpectActive);
    EXPECT_EQ(s[15].Path, "Demo/Canvas/Toggle");
    EXPECT_TRUE(s[15].Flag);
    EXPECT_DOUBLE_EQ(s[15].Within, 2.5);
}

TEST(AutomationScript, RejectsBadStepsNamingTheLine) {
    struct Case {
        const char* text;
        // A part of the error message that must appear, so the rest of the wording can change
        // freely.
        const char* needle;
    };
    const Case cases[] = {
        {"tap\n", "line 1"},
        {"# c\nlongpress A/B\n", "line 2"},
        {"drag A/B 1\n", "drag needs"},
        {"pinch A/B 0\n", "pinch needs"},
        {"key home\n", "back"},
        {"wait soon\n", "wait needs"},
        {"frames 2.5\n", "whole number"},
        {"resize 0 10\n", "resize needs"},
        {"expect-active A/B yes\n", "true|false"},
        {"expect-scene A maybe\n", "loaded|unloaded"},
        {"jump A/B\n", "unknown step \"jump\""},
        {"tap A/B extra\n", "unexpected \"extra\""},
        {"tap A/B 12\n", "tap needs PATH [DX DY]"},
        {"screenshot\n", "screenshot needs"},
        {"within 0 expect-active A/B true\n", "within needs"},
        {"within soon expect-active A/B true\n", "within needs"},
        {"within 2 tap A/B\n", "within takes an expect"},
        {"within 2\n", "within takes an expect"},
        {"within 2 expect-active A/B\n", "true|false"},
        {"select-video\n", "select-video needs"},
        {"open\n", "open needs"},
        {"open ClassDetails now\n", "unexpected \"now\""},
        {"drop\n", "drop needs FILE"},
    };
    for (const auto& c : cases) {
        auto parsed = app::AutomationScript::Parse(c.text);
        // Stops at the first script that is wrongly accepted, since there would be no error to
        // search.
        ASSERT_FALSE(parsed.Ok()) << c.text;
        EXPECT_NE(parsed.Error().find(c.needle), std::string::npos) << parsed.Error();
    }
    // Quoting gives the same path as the unquoted form above, without the quote marks.
    auto quoted = app::AutomationScript::Parse("screenshot \"out dir/x.png\"\n");
    ASSERT_TRUE(quoted.Ok());
    EXPECT_EQ(quoted.Value().Steps()[0].Path, "out dir/x.png");
    auto selected = app::AutomationScript::Parse("select-video yoga-01\nopen ClassDetails\n");
    ASSERT_TRUE(selected.Ok()) << selected.Error();
    EXPECT_EQ(selected.Value().Steps()[0].Kind, StepKind::SelectVideo);
    EXPECT_EQ(selected.Value().Steps()[0].Path, "yoga-01");
    EXPECT_EQ(selected.Value().Steps()[1].Kind, StepKind::Open);
    EXPECT_EQ(selected.Value().Steps()[1].Path, "ClassDetails");
    // Like a screenshot path, the file name runs on over its space, whereas "open" refuses a
    // second word.
    auto dropped = app::AutomationScript::Parse("drop music/my song.mp3\n");
    ASSERT_TRUE(dropped.Ok()) << dropped.Error();
    EXPECT_EQ(dropped.Value().Steps()[0].Kind, StepKind::Drop);
    EXPECT_EQ(dropped.Value().Steps()[0].Path, "music/my song.mp3");
}

TEST(AppOptions, ParsesFlagsAndSettings) {
    // Values are given both as "--name=value" and as a separate argument, and "--set" may be
    // repeated.
    auto parsed = app::AppOptions::Parse({"--headless", "--fast", "--open", "Demo", "--seconds=1.5", "--frames", "30",
                                          "--screenshot", "out.png", "--script", "s.txt", "--settings", "a.json",
                                          "--set", "ServiceHost=127.0.0.1", "--set", "Empty=", "--print-settings",
                                          "--pick=/tmp/v.mp4", "--signin", "tester"});
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    const auto& o = parsed.Value();
    EXPECT_TRUE(o.Headless);
    EXPECT_TRUE(o.Fast);
    EXPECT_EQ(o.Open, "Demo");
    EXPECT_DOUBLE_EQ(*o.Seconds, 1.5);
    EXPECT_EQ(*o.Frames, 30);
    EXPECT_EQ(o.Screenshot, "out.png");
    EXPECT_EQ(o.Script, "s.txt");
    EXPECT_EQ(o.SettingsFile, "a.json");
    ASSERT_EQ(o.Sets.size(), 2u);
    // The outer parentheses keep the commas of the pair from splitting the macro's arguments.
    EXPECT_EQ(o.Sets[0], (std::pair<std::string, std::string>{"ServiceHost", "127.0.0.1"}));
    // "Empty=" is a valid setting with an empty value; "novalue" below fails for want of the
    // equals sign.
    EXPECT_EQ(o.Sets[1].second, "");
    EXPECT_TRUE(o.PrintSettings);
    EXPECT_EQ(o.Pick, "/tmp/v.mp4");
    EXPECT_EQ(o.SignIn, "tester");

    // Each inner list is a whole command line. "--fast" is refused alone although the command line
    // above takes it among other flags, and "--headless" accepts no value.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--seconds", "x"}, {"--frames", "-1"}, {"--open"}, {"--pick"}, {"--set", "novalue"}, {"--wat"}, {"--fast"},
             {"--headless=yes"}}) {
        EXPECT_FALSE(app::AppOptions::Parse(bad).Ok()) << bad[0];
    }
}

}  // namespace
