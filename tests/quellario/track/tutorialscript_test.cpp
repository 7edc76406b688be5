/*
 * Tests TutorialScript, which loads timed commands (end, camera, play, text) from a file in the
 * sandboxed common folder and sorts them by time. Each update(time) runs every event whose time
 * has come, once and in time order, and returns true when no event is left to run. Recording
 * doubles stand in for the camera switch and the text board through the script's _camera_man and
 * _board pointers. When a pointer is null, its events pass without effect. A bad line throws and
 * leaves the loaded events as they were.
 */
#include "quellario/track/tutorialscript.h"

#include "quellario/base/musicplayer.h"
#include "quellario/track/cameraswitch.h"
#include "quellario/track/textboard.h"
#include "vexlor/gamefixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class RecordingCameras : public CameraSwitch {
public:
    // Keeps each view number the script passes, in call order, so a test can check both the chosen
    // view and that the event ran only once.
    void set_camera(int camera) override { cameras.push_back(camera); }
    std::vector<int> cameras;
};

class RecordingBoard : public TextBoard {
public:
    // Keeps each text and its display time as two parallel lists; the tests expect every time to
    // be TutorialScript::text_seconds.
    void show_text(const std::string& text, float seconds) override
    {
        texts.push_back(text);
        durations.push_back(seconds);
    }
    std::vector<std::string> texts;
    std::vector<float> durations;
};

// A sandboxed "Common" folder, the music player and a camera double.
class Tutorial : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The script reads from the common folder under the fixture's data directory, so the
        // folder must exist before load writes tutorial.txt there.
        std::filesystem::create_directories(data("common"));
        script._camera_man = &cameras;
        script._board = &board;
    }

    // Writes the text as the whole of common/tutorial.txt and loads it by its bare name, so each
    // call replaces the file of the call before.
    void load(const std::string& text)
    {
        test::write_file(data("common/tutorial.txt"), text);
        script.load("tutorial.txt");
    }

    // Renders each event as time:command:first:second plus a space; a text event's words are left
    // out, so the text test checks them directly.
    static std::string events(const TutorialScript& script)
    {
        std::string out;
        for (const TutorialEvent& e : script._events)
            out += std::to_string(e.time) + ':' + std::to_string(e.command) + ':' + std::to_string(e.first_number) +
                   ':' + std::to_string(e.second_number) + ' ';
        return out;
    }

    MusicPlayer music;
    RecordingCameras cameras;
    RecordingBoard board;
    // Declared after the doubles it points at, so the script is destroyed first and never outlives
    // them.
    TutorialScript script;
};

TEST_F(Tutorial, LoadsEventsSortedByTime)
{
    // CRLF and LF endings are both read, tokens past the numbers a command needs are dropped, and
    // unused numbers stay 0; the events come out ordered 16, 17.5, 18, 20.
    load("20 end\r\n16 camera 2.5 ignored\r\n17.5 play 10 2 and more\n18 camera 0\r\n");
    TutorialScript expected;
    expected._events = {{16.0f, TutorialEvent::camera, 2.5f, 0.0f, ""},
                        {17.5f, TutorialEvent::play, 10.0f, 2.0f, ""},
                        {18.0f, TutorialEvent::camera, 0.0f, 0.0f, ""},
                        {20.0f, TutorialEvent::end, 0.0f, 0.0f, ""}};
    EXPECT_EQ(events(script), events(expected));
    EXPECT_EQ(script._next, 0);
}

TEST_F(Tutorial, BadLinesFailAndLeaveTheScriptAlone)
{
    load("30 end\r\n");
    const std::string before = events(script);
    // Before each of these loads the script holds only the 30 end event, so a failed load must
    // neither add nor drop events.
    const char* bad[] = {
        "16 end\r\n\r\n",      // a trailing empty line
        "x end\r\n",           // no time
        "16\r\n",              // no command
        "16 jump 1\r\n",       // unknown command
        "16 END\r\n",          // commands are case-sensitive
        "16 play 10\r\n",      // play without its length
        "16 play\r\n",
        "16 camera\r\n",       // camera without its view
        "16 camera x\r\n",
        "16 camera 4\r\n",     // views are 0 to 3
        "16 camera 3.5\r\n",   // 3.5 goes to the even 4
        "16 camera -1\r\n",
        "16 text\r\n",        // a text without words
        "16 text \t \r\n",
        "16 TEXT HELLO\r\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            load(text);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& error) {
            // Every kind of fault throws a runtime_error with this one message.
            EXPECT_STREQ(error.what(), "Unrecognized command in tutorial file");
        }
        EXPECT_EQ(events(script), before);
    }
}

TEST_F(Tutorial, TextsKeepTheirWordsAndShowOnceAtTheirTime)
{
    // The words are the rest of the line after the blanks and tabs that
    // follow "text"; inner and trailing blanks stay, the CR goes.
    load("21 text ROLL LEFT  AND ROLL RIGHT \r\n16 text\t \tTHRUST: HOLD IT\r\n18.5 camera 0\r\n19 text BOOSTER\n");
    // Sorted by time the events are 16 text, 18.5 camera, 19 text, 21 text, so index 1 is the
    // camera and is not checked for words.
    ASSERT_EQ(script._events.size(), 4u);
    EXPECT_EQ(script._events[0].command, TutorialEvent::text);
    EXPECT_EQ(script._events[0].words, "THRUST: HOLD IT");
    EXPECT_EQ(script._events[2].words, "BOOSTER");
    EXPECT_EQ(script._events[3].words, "ROLL LEFT  AND ROLL RIGHT ");

    EXPECT_FALSE(script.update(15.9f));
    EXPECT_TRUE(board.texts.empty());
    EXPECT_FALSE(script.update(16.0f));
    EXPECT_FALSE(script.update(17.0f));
    EXPECT_EQ(board.texts, std::vector<std::string>{"THRUST: HOLD IT"});
    // At 20 both the 18.5 camera (view 0, passed as 1) and the 19 text are due and run in one
    // call; the pending 21 text keeps the result false.
    EXPECT_FALSE(script.update(20.0f));   // the camera and the next text together
    EXPECT_EQ(cameras.cameras, std::vector<int>{1});
    EXPECT_TRUE(script.update(21.0f));
    EXPECT_EQ(board.texts, (std::vector<std::string>{"THRUST: HOLD IT", "BOOSTER", "ROLL LEFT  AND ROLL RIGHT "}));
    EXPECT_EQ(board.durations, std::vector<float>(3, TutorialScript::text_seconds));

    // Without a board the texts are passed over and the script goes on.
    TutorialScript unseen;
    // This script has neither board nor camera switch, yet runs through the same file and reports
    // the end at 30.
    unseen.load("tutorial.txt");
    EXPECT_TRUE(unseen.update(30.0f));
}

TEST_F(Tutorial, MissingFileIsNamed)
{
    try {
        script.load("tutorial.txt");
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        // The message names the path with a capital C and a backslash, not as the folder made in
        // SetUp is spelled.
        EXPECT_NE(std::string(error.what()).find("Common\\tutorial.txt"), std::string::npos) << error.what();
    }
}

TEST_F(Tutorial, EventRunsOnceInTheFirstFrameAtOrAfterItsTime)
{
    load("16.0 camera 1\r\n");
    EXPECT_FALSE(script.update(15.9f));
    EXPECT_TRUE(cameras.cameras.empty());
    EXPECT_TRUE(script.update(16.0f));
    // A later frame still reports the end but does not repeat the camera call.
    EXPECT_TRUE(script.update(16.1f));
    EXPECT_EQ(cameras.cameras, std::vector<int>{2});
}

TEST_F(Tutorial, DueEventsRunTogetherInTimeOrder)
{
    load("17 camera 1\r\n16 camera 0\r\n16.5 camera 3\r\n30 end\r\n");
    EXPECT_FALSE(script.update(18.5f));
    // All three cameras are due by 18.5 and run in the order 16, 16.5, 17; views 0, 3, 1 are
    // passed plus one as 1, 4, 2. _next then indexes the 30 end event at 3.
    EXPECT_EQ(cameras.cameras, (std::vector<int>{1, 4, 2}));
    EXPECT_EQ(script._next, 3);
}

TEST_F(Tutorial, CameraViewsGoToTheNearestEvenInteger)
{
    struct Case {
        float view;
        int camera;
    };
    // A view is rounded half to even and passed plus one: 2.5 and 1.5 both round to 2 and give 3,
    // while 0.5 and -0.4 round to 0 and give 1.
    const Case cases[] = {{0.0f, 1}, {2.5f, 3}, {1.5f, 3}, {3.0f, 4}, {-0.4f, 1}, {0.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        TutorialScript one;
        one._camera_man = &cameras;
        cameras.cameras.clear();
        // std::to_string prints six decimals, as in 16 camera 2.500000, so the loader must accept
        // that form.
        test::write_file(data("common/tutorial.txt"), "16 camera " + std::to_string(c.view) + "\r\n");
        one.load("tutorial.txt");
        EXPECT_TRUE(one.update(16.0f));
        EXPECT_EQ(cameras.cameras, std::vector<int>{c.camera});
    }
}

TEST_F(Tutorial, PlayAsksForTheStretchInBytes)
{
    const MusicStretch stretch = music_stretch(TutorialEvent{16.0f, TutorialEvent::play, 10.0f, 2.0f, ""});
    // from is the start in seconds times 176400, and to is start plus length times the same
    // factor: 10 and 2 give 1764000 and 2116800.
    EXPECT_EQ(stretch.from, 10.0f * 176400.0f);
    EXPECT_EQ(stretch.to, 12.0f * 176400.0f);
    load("16 play 10 2\r\n");
    EXPECT_TRUE(script.update(16.0f));
}

TEST_F(Tutorial, EmptyScriptEndsAtTheFirstUpdate)
{
    // A script that was never loaded has no events, so its first update already reports the end;
    // an empty file does the same.
    EXPECT_TRUE(script.update(15.0f));   // never loaded
    load("");
    EXPECT_TRUE(script.update(15.0f));
}

TEST_F(Tutorial, EndIsNotTheLastEventUnlessLatest)
{
    load("20 end\r\n25 camera 0\r\n");
    // The end command at 20 does not stop the script while the camera at 25 is still pending.
    EXPECT_FALSE(script.update(22.0f));
    EXPECT_TRUE(script.update(25.0f));
    EXPECT_EQ(cameras.cameras, std::vector<int>{1});
}

TEST_F(Tutorial, WithoutACameraManCamerasAreSkipped)
{
    // With the pointer cleared, the camera event is passed over and the update still reports the
    // end.
    script._camera_man = nullptr;
    load("16 camera 2\r\n");
    EXPECT_TRUE(script.update(16.0f));
}

}  // namespace
