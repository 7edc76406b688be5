/*
 * Tests TrackDescription: loading a track's text file into items, logging skipped lines, and the
 * shared static registry of sound comments. It also covers the cursor that triggers items as a
 * speeder moves, and the hints, messages and sounds those items give the controller. The fixture
 * writes each file into a sandboxed data directory and loads it by display name. Items are read
 * back through describe, one string per item. A PassRecorder stands in for the driver so that
 * checkpoint passes can be compared in order, with direction and time. SoundComments adds helpers
 * that report whether a pass actually started a voice on the recording device.
 */
#include "quellario/track/trackdescription.h"

#include "quellario/base/soundclip.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/gamefixture.h"
#include "vexlor/random.h"
#include "vexlor/recordingsounddevice.h"

#include "../speeder/speederrig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A driver that records its checkpoint passes instead of counting them, so
// that the order and direction of triggered items can be read back.
class PassRecorder : public test::TestController {
public:
    // Equality compares time exactly, so an expected pass must carry the very double the item
    // handed over.
    struct Pass {
        int checkpoint, direction;
        double time;
        bool operator==(const Pass& o) const
        {
            return checkpoint == o.checkpoint && direction == o.direction && time == o.time;
        }
    };
    using TestController::TestController;
    // Appends each pass instead of counting it, so tests can compare the whole sequence.
    void pass_checkpoint(int checkpoint, int direction, double time) override
    {
        passes.push_back(Pass{checkpoint, direction, time});
    }
    std::vector<Pass> passes;
};

// One line per item, as a reader would write it back.
std::string describe(const DescriptionItem& item)
{
    // Each branch tests for one item type and prints that type's fields. Anything matching none
    // prints "plain". Every line ends with the kind, so the type and the kind number are checked
    // together.
    std::ostringstream out;
    out << item._position << ' ';
    if (auto* text = dynamic_cast<const TextMessageItem*>(&item))
        out << "text [" << text->_text << ']';
    else if (auto* fetch = dynamic_cast<const FetchPointItem*>(&item))
        out << "fetchpoint " << fetch->_value;
    else if (dynamic_cast<const CurveItem*>(&item))
        out << "curve";
    else if (auto* straight = dynamic_cast<const StraightItem*>(&item))
        out << "straight " << straight->_value;
    else if (auto* checkpoint = dynamic_cast<const CheckpointItem*>(&item))
        out << "checkpoint " << checkpoint->_number;
    else if (auto* sound = dynamic_cast<const SoundCommentItem*>(&item))
        out << "sound [" << sound->_name << "] " << sound->_min_interval << ' ' << sound->_chance << " #"
            << sound->_number;
    else
        out << "plain";
    out << " kind " << item._kind;
    return out.str();
}

// A sandboxed data directory, the recording sound device, a context with
// environmental audio on and a controller on the oval.
class Description : public test::GameFixture {
protected:
    // The recording device is installed before any load, so every clip created while loading binds
    // to it. Environmental audio is switched on because sound comments need it. srand(1) makes the
    // chance draws repeatable.
    void SetUp() override
    {
        GameFixture::SetUp();
        SoundClip::set_sound_device(&sound);
        context._options._environmental_audio = 1;
        vlx::srand(1);
    }
    void TearDown() override
    {
        // The device is unhooked before the base teardown, which runs after the fixture's members
        // still refer to it.
        SoundClip::set_sound_device(nullptr);
        GameFixture::TearDown();
    }

    void write_track(const std::string& mapped_name, const std::string& text)
    {
        std::filesystem::create_directories(data("tracks/" + mapped_name));
        test::write_file(data("tracks/" + mapped_name + "/" + mapped_name + ".txt"), text);
    }

    // The file is written as Oval_Run but loaded as "Oval Run": the constructor maps the display
    // name to a file name. Each call overwrites the same file, so every load sees only its own
    // text.
    std::unique_ptr<TrackDescription> load(const std::string& text)
    {
        write_track("Oval_Run", text);
        return std::make_unique<TrackDescription>("Oval Run");
    }

    static std::vector<std::string> lines(const TrackDescription& description)
    {
        std::vector<std::string> out;
        for (const std::unique_ptr<DescriptionItem>& item : description._items)
            out.push_back(describe(*item));
        return out;
    }

    // Moves the controller to path position d on lap counter lap and
    // advances its cursor as its update would.
    void move(const TrackDescription& description, float d, int lap, double time = 20.0)
    {
        // The controller's previous cursor goes in and the returned one is stored, as a frame
        // update would do. The time defaults to 20 s.
        controller._track_point.param = d;
        controller._track_point.wraps = lap;
        controller._description_cursor =
            description.trigger(controller._description_cursor, controller, vlx::FrameTime{time, 0.0, false});
    }

    test::RecordingSoundDevice sound;
    HeadlessContext context;
    test::SpeederRig rig;
    test::FakeModel model{rig.block};
    PassRecorder controller{rig.race, model, SpeederController::player};
};

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<std::string> items;
};

TEST_F(Description, ParsesLinesIntoItemsInFileOrder)
{
    // Keywords are case sensitive and must be followed by what they need. "1.5 Curve" and "1 bogus
    // 3" are dropped. So are "3 fetchpoint" with no number and "1e99 curve" with an unreadable
    // position. Text keeps everything after the single separating blank. Checkpoint arguments are
    // ignored, and checkpoints are numbered 0, 1, … in file order.
    const ParseCase cases[] = {
        {"text keeps inner and trailing blanks", "5.5 text  hello  world \r\n", {"5.5 text [hello  world ] kind 1"}},
        {"blank, empty and comment lines", "\r\n   \r\n\t; a comment\r\n;1 curve\r\n  1 curve\r\n", {"1 curve kind 3"}},
        {"unknown and miscased keywords", "1 bogus 3\r\n1.5 Curve\r\n2 curve\r\n", {"2 curve kind 3"}},
        {"line feeds only", "1 curve\n2 straight 5\n", {"1 curve kind 3", "2 straight 5 kind 4"}},
        {"tabs between the fields", "\t1\tfetchpoint\t7.5 trailing\r\n", {"1 fetchpoint 7.5 kind 2"}},
        {"last line without its line end", "1 checkpoint\r\n2 checkpoint", {"1 checkpoint 0 kind 5", "2 checkpoint 1 kind 5"}},
        {"arguments of curve and checkpoint ignored", "1 curve left\r\n2 checkpoint 7\r\n",
         {"1 curve kind 3", "2 checkpoint 0 kind 5"}},
        {"text repeating its keyword", "3 text text me\r\n", {"3 text [text me] kind 1"}},
        {"empty text", "4 text\r\n", {"4 text [] kind 1"}},
        {"unreadable position, keyword or number skipped",
         "x curve\r\n7\r\n3 fetchpoint\r\n4 straight abc\r\n1e99 curve\r\n8 curve\r\n", {"8 curve kind 3"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(*load(c.text)), c.items);
    }
}

TEST_F(Description, SkippedLinesAreLoggedWithFileAndLine)
{
    // Line numbers count from 1 and include the first good line, so the bad lines report 2 and 3.
    load("1 curve\r\nx curve\r\n3 fetchpoint\r\n");
    const std::string log = log_text();
    EXPECT_NE(log.find("Oval_Run.txt line 2: no readable position"), std::string::npos) << log;
    EXPECT_NE(log.find("Oval_Run.txt line 3: no readable number"), std::string::npos) << log;
}

// Loading the same text twice gives numbers from 0 both times, so the checkpoint count is not
// carried from one description to the next.
TEST_F(Description, CheckpointsNumberFromZeroInEveryLoad)
{
    const std::vector<std::string> expected = {"1 checkpoint 0 kind 5", "2 curve kind 3", "3 checkpoint 1 kind 5"};
    const auto first = load("1 checkpoint\r\n2 curve\r\n3 checkpoint\r\n");
    EXPECT_EQ(lines(*first), expected);
    const auto second = load("1 checkpoint\r\n2 curve\r\n3 checkpoint\r\n");
    EXPECT_EQ(lines(*second), expected);
}

TEST_F(Description, SoundArgumentsAndMediaFolder)
{
    // Sound arguments are split on commas into name, minimum interval and chance. The defaults are
    // 60 and 100, and the name keeps its inner blank. An unreadable or empty field gives 0, as in
    // "e.wav,x,". A trailing unit after a number is ignored, so "2.5s" reads 2.5 and "12.5%" reads
    // 12.5. Each item gets the next registry number.
    const auto description = load("1 sound a b.wav\r\n2 sound c.wav, 30\r\n3 sound d.wav,30,50\r\n"
                                  "4 sound e.wav,x,\r\n5 sound f.wav,2.5s , 12.5%\r\n");
    EXPECT_EQ(lines(*description), (std::vector<std::string>{
                                        "1 sound [a b.wav] 60 100 #0 kind 6",
                                        "2 sound [c.wav] 30 100 #1 kind 6",
                                        "3 sound [d.wav] 30 50 #2 kind 6",
                                        "4 sound [e.wav] 0 0 #3 kind 6",
                                        "5 sound [f.wav] 2.5 12.5 #4 kind 6",
                                    }));
    // Every sound item opens one voice at load time, with its folder under the track's Media
    // directory.
    ASSERT_EQ(sound.voices().size(), 5u);
    EXPECT_EQ(sound.voices()[0]->file_name, "a b.wav");
    EXPECT_EQ(sound.voices()[0]->folder, "Tracks\\Oval_Run\\Media\\");
    ASSERT_EQ(SoundCommentItem::_clips.size(), 5u);
    // The static registry holds a pointer to each item's own clip, in item number order.
    EXPECT_EQ(SoundCommentItem::_clips[2], &static_cast<SoundCommentItem&>(*description->_items[2])._clip);
}

TEST_F(Description, MissingFileNamesTheMappedFile)
{
    try {
        TrackDescription description("No (Such) Track");
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        // Space and parentheses each become an underscore: "No (Such) Track" maps to
        // No__Such__Track.txt.
        EXPECT_STREQ(error.what(), "TrackDescription::TrackDescription - Could not find No__Such__Track.txt");
    }
}

TEST_F(Description, DestroyingTheDescriptionResetsTheSoundState)
{
    {
        // While the description lives, triggering item 0 forwards marks it as playing, and _count
        // equals the number of sound items, 2.
        const auto description = load("1 sound a.wav\r\n2 sound b.wav\r\n");
        description->_items[0]->trigger(DescriptionItem::forwards, controller, vlx::FrameTime{20.0, 0.0, false});
        EXPECT_EQ(SoundCommentItem::_playing, 0);
        EXPECT_EQ(SoundCommentItem::_count, 2);
    }
    // Destroying the description returns every static to its empty state: no clips, nothing
    // playing, count 0, last start −1.
    EXPECT_TRUE(SoundCommentItem::_clips.empty());
    EXPECT_EQ(SoundCommentItem::_playing, -1);
    EXPECT_EQ(SoundCommentItem::_count, 0);
    EXPECT_EQ(SoundCommentItem::_last_start, -1.0f);
}

// Cursor walks: each step moves the speeder and names the checkpoint
// passes it fires, (number, direction), and the new index.
struct Step {
    float d;
    int lap;
    std::vector<std::pair<int, int>> fired;
    int index;
};

struct WalkCase {
    const char* name;
    const char* text;
    std::vector<Step> steps;   // the first places the cursor
};

// The index is the number of items at or before the cursor position. With items at 3 and 4,
// placing at 3 gives 1. Moving to 4 fires checkpoint 1 forwards and gives 2, and going back to 3
// fires it backwards. A lap counter lower by one means crossing the start line forwards. A change
// of two laps is treated as a single crossing. The first step only places the cursor and fires
// nothing.
TEST_F(Description, CursorTriggersWhatWasPassed)
{
    const int f = DescriptionItem::forwards, b = DescriptionItem::backwards;
    const WalkCase cases[] = {
        {"first advance triggers nothing", "1 checkpoint\r\n2 checkpoint\r\n5 checkpoint\r\n",
         {{3.0f, 0, {}, 2}, {3.0f, 0, {}, 2}}},
        {"items at 3 and 4",
         "3 checkpoint\r\n4 checkpoint\r\n",
         {{3.0f, 0, {}, 1}, {3.0f, 0, {}, 1}, {4.0f, 0, {{1, f}}, 2}, {3.0f, 0, {{1, b}}, 1}}},
        {"across the start line both ways",
         "0.2 checkpoint\r\n10 checkpoint\r\n21 checkpoint\r\n",
         {{20.5f, 0, {}, 2}, {0.5f, -1, {{2, f}, {0, f}}, 1}, {20.5f, 0, {{0, b}, {2, b}}, 2}}},
        {"a wrap onto the first item",
         "0.2 checkpoint\r\n10 checkpoint\r\n21 checkpoint\r\n",
         {{21.5f, 0, {}, 3}, {0.2f, -1, {{0, f}}, 1}, {21.5f, 0, {{0, b}}, 3}}},
        {"a lap change of two as one", "1 checkpoint\r\n5 checkpoint\r\n",
         {{3.0f, 0, {}, 1}, {2.0f, -2, {{1, f}, {0, f}}, 1}, {4.0f, 1, {{0, b}, {1, b}}, 1}}},
        {"equal positions together",
         "1 checkpoint\r\n5 checkpoint\r\n5 checkpoint\r\n5 checkpoint\r\n",
         {{4.0f, 0, {}, 1}, {6.0f, 0, {{1, f}, {2, f}, {3, f}}, 4}, {4.0f, 0, {{3, b}, {2, b}, {1, b}}, 1},
          {5.0f, 0, {{1, f}, {2, f}, {3, f}}, 4}}},
        {"moving within one gap", "1 checkpoint\r\n5 checkpoint\r\n", {{2.0f, 0, {}, 1}, {4.0f, 0, {}, 1}, {1.5f, 0, {}, 1}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto description = load(c.text);
        // The cursor is reset for each case so that the case's first step places it afresh.
        controller._description_cursor = DescriptionCursor{};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            controller.passes.clear();
            move(*description, step.d, step.lap);
            std::vector<std::pair<int, int>> fired;
            for (const PassRecorder::Pass& pass : controller.passes)
                fired.emplace_back(pass.checkpoint, pass.direction);
            EXPECT_EQ(fired, step.fired);
            const DescriptionCursor& cursor = controller._description_cursor;
            EXPECT_TRUE(cursor.valid);
            // The cursor must store the position and lap of the latest move, not those of the last
            // item passed.
            EXPECT_EQ(cursor.position, step.d);
            EXPECT_EQ(cursor.lap, step.lap);
            EXPECT_EQ(cursor.index, step.index);
        }
    }
}

TEST_F(Description, EmptyDescriptionLeavesThePlacedCursorInvalid)
{
    const auto description = load("; nothing here\r\n");
    move(*description, 3.0f, 0);
    // With no items, placing still yields a valid cursor at index 0, but the next move marks it
    // invalid.
    EXPECT_TRUE(controller._description_cursor.valid);
    EXPECT_EQ(controller._description_cursor.index, 0);
    move(*description, 4.0f, 0);
    EXPECT_FALSE(controller._description_cursor.valid);
}

TEST_F(Description, ItemsWriteTheirHintsIntoTheController)
{
    const auto description = load("1 fetchpoint 9.5\r\n2 curve\r\n3 straight 12\r\n4 checkpoint\r\n");
    // Placing at 0.5, before every item, fires nothing. The move to 2.5 then passes the fetchpoint
    // and the curve at time 31.25.
    move(*description, 0.5f, 0);
    move(*description, 2.5f, 0, 31.25);
    EXPECT_EQ(controller._fetch_parameter, 9.5f);
    EXPECT_EQ(controller._in_curve, 1);
    move(*description, 4.5f, 0, 32.1);
    EXPECT_EQ(controller._in_curve, 0);
    EXPECT_EQ(controller._straight_end, 12.0f);
    // The checkpoint gets the frame time as a 32-bit float.
    ASSERT_EQ(controller.passes.size(), 1u);
    // 32.1 is not exact in float, so the expected time goes through the same float conversion the
    // item applies.
    EXPECT_EQ(controller.passes[0], (PassRecorder::Pass{0, 0, static_cast<double>(32.1f)}));
    // Backwards over the straight and into the curve: the straight clears
    // the flag, the curve then clears it too.
    controller._in_curve = 1;
    controller._fetch_parameter = 0.0f;
    // Going back from 4.5 to 0.5 passes all four items backwards. The fetchpoint still writes 9.5.
    // The checkpoint reports direction 1 at the default 20.0 s, which converts to float exactly.
    move(*description, 0.5f, 0);
    EXPECT_EQ(controller._in_curve, 0);
    EXPECT_EQ(controller._fetch_parameter, 9.5f);
    EXPECT_EQ(controller.passes.back(), (PassRecorder::Pass{0, 1, 20.0}));
}

TEST_F(Description, TextIsShownForTwoRealSeconds)
{
    const auto description = load("1 text SLOW DOWN\r\n");
    DescriptionItem& item = *description->_items[0];
    // Expiry comes from the real-time timer, not the 100 s frame time. Exact equality relies on
    // the fake counter staying still until the test advances it.
    const float now = static_cast<float>(vlx::Timer::instance().now());
    // Twice in quick succession, forwards and backwards: two entries.
    item.trigger(DescriptionItem::forwards, controller, vlx::FrameTime{100.0, 0.0, false});
    item.trigger(DescriptionItem::backwards, controller, vlx::FrameTime{100.0, 0.0, false});
    ASSERT_EQ(controller._messages.size(), 2u);
    for (const SpeederController::Message& message : controller._messages) {
        EXPECT_EQ(message.text, "SLOW DOWN");
        EXPECT_EQ(message.expiry, now + 2.0f);
    }
    // The first advance leaves both messages in place. The second carries the timer past now + 2,
    // and both expire together.
    test::fake_counter() += 1'900'000;
    controller.expire_messages();
    EXPECT_EQ(controller._messages.size(), 2u);
    test::fake_counter() += 200'000;
    controller.expire_messages();
    EXPECT_TRUE(controller._messages.empty());
}

// Sound comments: items a (interval 30), b (default 60) and c (chance 0).
class SoundComments : public Description {
protected:
    void SetUp() override
    {
        Description::SetUp();
        description = load("1 sound a.wav,30\r\n2 sound b.wav\r\n3 sound c.wav,60,0\r\n");
    }

    // Passes item i forwards (unless said) at race time t; answers whether it started.
    bool pass(int i, double t, int direction = DescriptionItem::forwards)
    {
        SoundCommentItem& item = static_cast<SoundCommentItem&>(*description->_items[static_cast<std::size_t>(i)]);
        const int before = voice(i).plays;
        item.trigger(direction, controller, vlx::FrameTime{t, 0.0, false});
        return voice(i).plays > before;
    }
    test::RecordedVoice& voice(int i)
    {
        const auto& item = static_cast<const SoundCommentItem&>(*description->_items[static_cast<std::size_t>(i)]);
        return sound.record_of(item._clip.voice());
    }

    // A seed whose first draw modulo 100 is (or is not) 0.
    static unsigned seed_with_first_remainder_zero(bool zero)
    {
        for (unsigned seed = 1;; ++seed) {
            vlx::srand(seed);
            if ((vlx::rand() % 100 == 0) == zero)
                return seed;
        }
    }

    std::unique_ptr<TrackDescription> description;
};

TEST_F(SoundComments, PlayOnlyForTheLocalPlayerForwardsWithAudioOn)
{
    struct Case {
        const char* name;
        int kind, direction, audio;
        bool plays;
    };
    const Case cases[] = {
        {"player forwards", SpeederController::player, DescriptionItem::forwards, 1, true},
        {"backwards", SpeederController::player, DescriptionItem::backwards, 1, false},
        {"computer", SpeederController::computer, DescriptionItem::forwards, 1, false},
        {"network", SpeederController::network, DescriptionItem::forwards, 1, false},
        {"ghost", SpeederController::ghost, DescriptionItem::forwards, 1, false},
        {"environmental audio off", SpeederController::player, DescriptionItem::forwards, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset must come before load. Assigning would construct the new description first,
        // and the old one's destructor would then clear the shared statics under it.
        description.reset();   // a fresh registry: the new item is number 0
        description = load("1 sound a.wav\r\n");
        controller.driver_kind = c.kind;
        context._options._environmental_audio = c.audio;
        EXPECT_EQ(pass(0, 20.0, c.direction), c.plays);
        EXPECT_EQ(SoundCommentItem::_playing, c.plays ? 0 : -1);
    }
}

TEST_F(SoundComments, SevenSecondsAfterAnyStartIsStillTooEarly)
{
    // Item 1 waits for its own default interval only after it has played, yet at 17 s it is still
    // refused. The 7 s since item 0 started is not enough, and 7.25 s is.
    ASSERT_TRUE(pass(0, 10.0));
    sound.finish_all();
    EXPECT_FALSE(pass(1, 17.0));
    EXPECT_TRUE(pass(1, 17.25));
    EXPECT_EQ(SoundCommentItem::_last_start, 17.25f);
}

TEST_F(SoundComments, TheSameItemWaitsForItsInterval)
{
    ASSERT_TRUE(pass(0, 10.0));
    sound.finish_all();
    // Exactly 30 s after its own start is refused, so the item's interval must be strictly
    // exceeded. _last_played then records the new start.
    EXPECT_FALSE(pass(0, 40.0));   // exactly 30 s: not yet
    EXPECT_TRUE(pass(0, 40.5));
    EXPECT_EQ(static_cast<SoundCommentItem&>(*description->_items[0])._last_played, 40.5f);
}

TEST_F(SoundComments, NothingStartsWhileTheLastCommentPlays)
{
    ASSERT_TRUE(pass(0, 10.0));
    // Item 0's voice has not finished, so item 1 is refused even after 10 s, and _playing keeps
    // pointing at item 0.
    EXPECT_FALSE(pass(1, 20.0));
    EXPECT_EQ(SoundCommentItem::_playing, 0);
    voice(0).finish();
    EXPECT_TRUE(pass(1, 21.0));
    EXPECT_EQ(SoundCommentItem::_playing, 1);
}

TEST_F(SoundComments, ChanceZeroPlaysOnlyOnRemainderZero)
{
    // With chance 0, the item plays only when the first draw modulo 100 is 0.
    vlx::srand(seed_with_first_remainder_zero(false));
    EXPECT_FALSE(pass(2, 20.0));
    vlx::srand(seed_with_first_remainder_zero(true));
    EXPECT_TRUE(pass(2, 20.0));
}

TEST_F(SoundComments, PlayingMarkBeyondTheRegistryIsDropped)
{
    // The registry holds three items, so number 7 names none. The first pass only clears the mark
    // to −1, and the next pass starts normally.
    SoundCommentItem::_playing = 7;
    EXPECT_FALSE(pass(1, 20.0));
    EXPECT_EQ(SoundCommentItem::_playing, -1);
    EXPECT_TRUE(pass(1, 20.0));
}

TEST_F(SoundComments, PassAfterASiblingDescriptionWentFails)
{
    // Loading a second description adds its item to the same static registry. Destroying it clears
    // every entry, including those of the description still alive.
    write_track("Other", "1 sound x.wav\r\n");
    auto other = std::make_unique<TrackDescription>("Other");
    other.reset();   // empties the shared registry under the first description
    EXPECT_TRUE(SoundCommentItem::_clips.empty());
    ASSERT_TRUE(pass(0, 20.0));
    try {
        // The first pass after the clear still starts a voice, but the next one throws.
        pass(1, 40.0);
        FAIL() << "passed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SoundCommentItem passed after sound item deleted");
    }
}

}  // namespace
