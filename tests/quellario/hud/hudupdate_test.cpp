#include "hudfixture.h"

#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class HUDUpdateTest : public test::HUDFixture {
protected:
    // Names the racers "R1" ... and gives them positions 1 ... in list order.
    std::vector<test::TestController*> add_racers(int count)
    {
        std::vector<test::TestController*> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(&add_racer("R" + std::to_string(i + 1)));
            out.back()->_race_position = i + 1;
        }
        return out;
    }

    // Rewrites a racer's lap-time table with per_lap checkpoints for six
    // laps and marks entry last as its latest; time(i) gives entry i.
    template <class Time>
    static void fill_table(HUD::LapTimeTable& table, int per_lap, int last, Time time)
    {
        table.checkpoints_per_lap = per_lap;
        table.entries.clear();
        for (int i = 0; i < per_lap * 6; ++i) {
            table.entries.emplace_back(new HUD::LapTimeEntry);
            table.entries.back()->lap = i / per_lap;
            table.entries.back()->time = time(i);
        }
        table.last_index = last;
    }

    // Puts the camera 20 m behind a box of every marker family that the
    // track has, looking at it, so that each of those families shows one.
    void look_at_icon_boxes()
    {
        const std::vector<vlx::Matrix4>* lists[] = {&track->_icon_boxes, &track->_x_icon_boxes,
                                                    &track->_i_icon_boxes, &track->_b_icon_boxes,
                                                    &track->_c_icon_boxes};
        for (const std::vector<vlx::Matrix4>* list : lists) {
            if (!list->empty()) {
                camera.position = list->front().row(3) + vlx::Vector3{0.0f, 0.0f, 2000.0f};
                refresh_camera();
                return;
            }
        }
    }

    static std::size_t marker_count(const HUD& hud)
    {
        std::size_t count = 0;
        for (const HUD::MarkerList& list : hud._markers)
            count += list.transforms.size();
        return count;
    }

    static std::vector<const vlx::RenderAtom*> atoms_of(const HUDIcon& icon)
    {
        std::vector<const vlx::RenderAtom*> out;
        for (const vlx::RenderAtom& atom : icon.atoms())
            out.push_back(&atom);
        return out;
    }

    // What the display itself queues, in the order render must queue it,
    // judged by the flags and strings the last update left.
    static std::vector<const vlx::RenderAtom*> expected_order(const HUD& hud)
    {
        std::vector<const vlx::RenderAtom*> out;
        auto add_icon = [&](HUD::IconIndex index) {
            for (const vlx::RenderAtom* atom : atoms_of(hud._icons[std::size_t(index)]))
                out.push_back(atom);
        };
        auto add_text = [&](const vlx::Text& text) {
            if (!text.text.empty())
                out.push_back(&text.atom());
        };
        for (HUD::IconIndex index :
             {HUD::rotator1_icon, HUD::rotator2_icon, HUD::center_icon, HUD::accbar_icon, HUD::coolthing_parts_icon,
              HUD::coolthing_icon, HUD::grid_icon, HUD::rpm_icon, HUD::drake_icon, HUD::gear_icon, HUD::acc_icon,
              HUD::booster_icon, HUD::heat_icon, HUD::heater_icon, HUD::glow_icon, HUD::detach_icon,
              HUD::pointer_icon})
            add_icon(index);
        if (hud._wrong_way_text.visible)
            add_text(hud._wrong_way_text);
        for (HUD::IconIndex index :
             {HUD::iobstk_icon, HUD::iobstx_icon, HUD::iobsti_icon, HUD::ibooster_icon, HUD::icooler_icon})
            add_icon(index);
        for (std::size_t i = hud._standings.size(); i > 0; --i) {
            if (hud._standings[i - 1]->visible)
                add_text(*hud._standings[i - 1]);
        }
        for (const vlx::Text* text : {&hud._speed_text, &hud._mach_text, &hud._lap_label, &hud._lap_text,
                                      &hud._position_text, &hud._position_suffix_text, &hud._race_time_text,
                                      &hud._lap_time_text, &hud._mega_booster_text})
            add_text(*text);
        for (int i = 0; i < HUD::debug_text_count; ++i)
            add_text(hud._debug_texts[i]);
        add_text(hud._message_text);
        if (hud._award_text.visible)
            add_text(hud._award_text);
        return out;
    }

    std::vector<const vlx::RenderAtom*> submitted_among(const std::vector<const vlx::RenderAtom*>& known) const
    {
        const std::set<const vlx::RenderAtom*> set(known.begin(), known.end());
        std::vector<const vlx::RenderAtom*> out;
        for (const vlx::RenderAtom* atom : device->submitted) {
            if (set.count(atom))
                out.push_back(atom);
        }
        return out;
    }
};

TEST_F(HUDUpdateTest, NumericTextsFollowThePlayer)
{
    test::TestController& player = add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    double t = 1.0;

    struct SpeedCase {
        float speed;
        bool attached;
        vlx::Vector3 velocity;
        bool mph;
        const char* shown;
        const char* mach;
    };
    const SpeedCase speeds[] = {
        {10000.0f, true, {}, false, "0360", "MACH 0.3"},
        {10000.0f, true, {}, true, "0224", "MACH 0.3"},
        {33000.0f, true, {}, false, "1188", "MACH 1.0"},
        {33000.0f, true, {}, true, "0738", "MACH 1.0"},
        {0.0f, true, {}, false, "0000", "MACH 0.0"},
        // 12.5 and 2.5 km/h exactly: ties round to the even neighbour.
        {347.222229f, true, {}, false, "0012", "MACH 0.0"},
        {69.4444504f, true, {}, false, "0002", "MACH 0.0"},
        // Off the track the velocity's length counts, not the track speed.
        {99999.0f, false, {3000.0f, 4000.0f, 0.0f}, false, "0180", "MACH 0.2"},
    };
    for (const SpeedCase& c : speeds) {
        SCOPED_TRACE(c.shown);
        player._speed = c.speed;
        player._attached = c.attached ? 1 : 0;
        player._state.velocity = c.velocity;
        context->_options._use_mph = c.mph;
        frame(*hud, t += 0.02);
        EXPECT_EQ(hud->_speed_text.text, c.shown);
        EXPECT_EQ(hud->_mach_text.text, c.mach);
    }

    struct LapCase {
        std::int32_t wraps;
        const char* shown;
    };
    for (const LapCase& c : {LapCase{0, "1"}, LapCase{-2, "3"}, LapCase{-10, "11"}}) {
        player._track_point.wraps = c.wraps;
        frame(*hud, t += 0.02);
        EXPECT_EQ(hud->_lap_text.text, c.shown) << c.wraps;
    }

    struct PositionCase {
        int position;
        const char* number;
        const char* suffix;
    };
    const PositionCase positions[] = {
        {1, "1", "ST"}, {2, "2", "ND"}, {3, "3", "RD"}, {4, "4", "TH"}, {12, "12", "TH"}, {21, "21", "TH"},
        // No position yet: the last one stays.
        {0, "21", "TH"}, {-1, "21", "TH"},
    };
    for (const PositionCase& c : positions) {
        player._race_position = c.position;
        frame(*hud, t += 0.02);
        EXPECT_EQ(hud->_position_text.text, c.number) << c.position;
        EXPECT_EQ(hud->_position_suffix_text.text, c.suffix) << c.position;
    }

    player._mega_boost_time = 3.456;
    frame(*hud, t += 0.02);
    EXPECT_EQ(hud->_mega_booster_text.text, "3.46");
    player._mega_boost_time = 0.0;
    frame(*hud, t += 0.02);
    EXPECT_EQ(hud->_mega_booster_text.text, "");

    race.clock = 83.45;
    player._last_lap_time = 0.0;
    frame(*hud, t += 0.02);
    EXPECT_EQ(hud->_race_time_text.text, "01.23.45");
    EXPECT_EQ(hud->_lap_time_text.text, "");
    player._last_lap_time = 61.15;
    frame(*hud, t += 0.02);
    EXPECT_EQ(hud->_lap_time_text.text, "LAP TIME 01.01.15");
    // A lap time of exactly 0 leaves the last one on show.
    player._last_lap_time = 0.0;
    frame(*hud, t += 0.02);
    EXPECT_EQ(hud->_lap_time_text.text, "LAP TIME 01.01.15");
}

TEST_F(HUDUpdateTest, NumericTextsAreLaidOutEveryFrame)
{
    test::TestController& player = add_racer("ACE");
    player._race_position = 2;
    player._track_point.wraps = -11;
    std::unique_ptr<HUD> hud = make_hud();
    frame(*hud, 1.0);
    frame(*hud, 1.02);

    EXPECT_FLOAT_EQ(hud->_lap_text.size_x, 0.11f);
    EXPECT_FLOAT_EQ(hud->_lap_text.x, -0.435f);
    EXPECT_FLOAT_EQ(hud->_lap_text.y, 0.24f);
    const float lap_width = hud->_lap_text.extent().width;
    EXPECT_GT(lap_width, 0.0f);
    EXPECT_FLOAT_EQ(hud->_lap_label.x, -0.435f - lap_width);
    EXPECT_FLOAT_EQ(hud->_lap_label.y, 0.24f - 0.00977f);
    EXPECT_FLOAT_EQ(hud->_lap_label.size_y, 0.031f);

    const float position_width = hud->_position_text.extent().width;
    EXPECT_GT(position_width, 0.0f);
    EXPECT_FLOAT_EQ(hud->_position_suffix_text.x, 0.435f + position_width);
    EXPECT_FLOAT_EQ(hud->_position_suffix_text.y, 0.24f - 0.00977f);

    // One line at the Mach text's own scale sits under the speed.
    EXPECT_FLOAT_EQ(hud->_mach_text.y, 0.49f + 0.031f);
    EXPECT_FLOAT_EQ(hud->_speed_text.y, 0.49f);
    EXPECT_FLOAT_EQ(hud->_race_time_text.y, 0.1395f);
    EXPECT_FLOAT_EQ(hud->_lap_time_text.y, 0.1705f);
    EXPECT_FLOAT_EQ(hud->_mega_booster_text.x, 1.0f);
    EXPECT_FLOAT_EQ(hud->_mega_booster_text.size_x, 0.11f);
    EXPECT_FLOAT_EQ(hud->_message_text.y, -0.75f);
}

TEST_F(HUDUpdateTest, MessagesShowTheNewestFiveLines)
{
    test::TestController& player = add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();

    for (int i = 1; i <= 7; ++i)
        player._messages.push_back({"LINE " + std::to_string(i), 100.0f});
    frame(*hud, 1.0);
    EXPECT_EQ(hud->_message_text.text, "LINE 3\nLINE 4\nLINE 5\nLINE 6\nLINE 7");

    player._messages.erase(player._messages.begin(), player._messages.begin() + 6);
    frame(*hud, 1.02);
    EXPECT_EQ(hud->_message_text.text, "LINE 7");

    player._messages.clear();
    frame(*hud, 1.04);
    EXPECT_EQ(hud->_message_text.text, "");
}

TEST_F(HUDUpdateTest, DebugReadoutsShowDeviceCountsAndThePlayersPlace)
{
    test::TestController& player = add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    player._state.orientation.m[2] = 0.25f;
    player._state.orientation.m[6] = -0.5f;
    player._state.orientation.m[10] = 0.75f;
    player._track_point.param = 12.5f;

    device->frame_count = 255;
    device->vertex_count = 0x1000000ABull;
    device->primitive_count = 0x100000064ull;   // low word 100
    at(1.0);
    hud->update(vlx::FrameTime{1.0, 0.02, false});
    EXPECT_EQ(hud->_debug_texts[0].text, "000000FF");
    EXPECT_EQ(hud->_debug_texts[1].text, "000000AB");
    EXPECT_EQ(hud->_debug_texts[2].text, "00000100");
    EXPECT_EQ(hud->_last_primitives, 0x100000064ull);
    EXPECT_EQ(hud->_debug_texts[3].text, "0.250000");
    EXPECT_EQ(hud->_debug_texts[4].text, "-0.500000");
    EXPECT_EQ(hud->_debug_texts[5].text, "0.750000");
    EXPECT_EQ(hud->_debug_texts[6].text, "12.50000");
    EXPECT_EQ(hud->_debug_texts[7].text, "12.50000");

    // Only the primitives drawn since the last update count.
    device->primitive_count = 0x100000064ull + 30;
    at(1.02);
    hud->update(vlx::FrameTime{1.02, 0.02, false});
    EXPECT_EQ(hud->_debug_texts[2].text, "00000030");
}

TEST_F(HUDUpdateTest, ViewModeTwoAdvancesOnlyTheFirstSteps)
{
    std::vector<test::TestController*> racers = add_racers(2);
    test::TestController& player = *racers[0];
    player._speed = 10000.0f;
    std::unique_ptr<HUD> hud = make_hud();
    frame(*hud, 1.0);
    ASSERT_EQ(hud->_speed_text.text, "0360");
    ASSERT_EQ(hud->_standings_count, 2);
    const float phase = hud->_radar._phase;

    hud->_view_mode = 2;
    player._speed = 20000.0f;
    player._messages.push_back({"HELLO", 100.0f});
    racers[1]->_destroyed = 1;
    this->racers[0]->model.model.position = vlx::Vector3{0.0f, 0.0f, 5000.0f};
    this->racers[0]->model.model.mark_dirty();
    const vlx::Vector3 cone = hud->_nose_cone.parent()->position;
    queue_voice(HUD::voice_go);
    frame(*hud, 1.5);
    EXPECT_EQ(hud->_speed_text.text, "0360");
    EXPECT_EQ(hud->_message_text.text, "");
    EXPECT_EQ(hud->_standings_count, 1);
    EXPECT_NE(hud->_radar._phase, phase);
    EXPECT_NE(hud->_nose_cone.parent()->position.z, cone.z);
    EXPECT_EQ(hud->_current_voice, HUD::voice_go);
    EXPECT_TRUE(device->submitted.empty());
}

TEST_F(HUDUpdateTest, WithoutAPlayerOnlyTheFirstStepsRun)
{
    add_racers(2);
    std::unique_ptr<HUD> hud = make_hud();
    // As before the race's start stores the player.
    hud->_player = nullptr;
    hud->_nose_cone._player = nullptr;
    hud->_radar._player = nullptr;
    frame(*hud, 1.0);
    frame(*hud, 1.02);
    EXPECT_EQ(hud->_standings_count, 2);
    EXPECT_EQ(hud->_speed_text.text, "");
    EXPECT_EQ(hud->_debug_texts[0].text, "");
}

TEST_F(HUDUpdateTest, GapsCompareWithThePlayerAtTheLastSharedCheckpoint)
{
    std::vector<test::TestController*> racers = add_racers(2);
    std::unique_ptr<HUD> hud = make_hud();
    frame(*hud, 1.0);
    ASSERT_EQ(hud->_lap_times.size(), 2u);
    HUD::LapTimeTable& own = *hud->_lap_times[0];
    HUD::LapTimeTable& other = *hud->_lap_times[1];
    ASSERT_EQ(own.controller, racers[0]);
    ASSERT_EQ(other.controller, racers[1]);

    // Nobody has passed a checkpoint: no gaps at all.
    EXPECT_EQ(hud->gap_text(racers[0]), "");
    EXPECT_EQ(hud->gap_text(racers[1]), "");

    struct GapCase {
        int player_entry;
        int racer_entry;
        double racer_time;   // at every entry; the player passes entry i at 10 + i seconds
        const char* own;
        const char* gap;
    };
    const GapCase cases[] = {
        // Ahead and behind at the shared entry 10 (the player passed at 20 s).
        {12, 10, 18.0, "00:22:00", "-00:02:00"},
        {12, 10, 22.25, "00:22:00", "+00:02:25"},
        {10, 12, 20.0, "00:20:00", "-00:00:00"},
        // Exactly one lap of checkpoints apart still compares times.
        {10, 5, 15.5, "00:20:00", "+00:00:50"},
        // Further apart: whole laps of checkpoints.
        {3, 10, 0.0, "00:13:00", "-1LAP"},
        {20, 10, 0.0, "00:30:00", "+2LAPS"},
        {20, 3, 0.0, "00:30:00", "+3LAPS"},
        {0, 29, 0.0, "00:10:00", "-5LAPS"},
        // A racer without a pass has no gap.
        {20, -1, 0.0, "00:30:00", ""},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.player_entry) + " " + std::to_string(c.racer_entry));
        fill_table(own, 5, c.player_entry, [](int i) { return 10.0 + i; });
        fill_table(other, 5, c.racer_entry, [&](int) { return c.racer_time; });
        EXPECT_EQ(hud->gap_text(racers[0]), c.own);
        EXPECT_EQ(hud->gap_text(racers[1]), c.gap);
        std::string reused = "left over";
        hud->gap_text(racers[1], reused);
        EXPECT_EQ(reused, c.gap);
    }

    // A controller without a table, and a player without a pass.
    test::TestController& stranger = add_racer("NEW");
    EXPECT_EQ(hud->gap_text(&stranger), "");
    own.last_index = -1;
    other.last_index = 10;
    EXPECT_EQ(hud->gap_text(racers[1]), "");
}

// The controllers' race, whose display is the HUD under test: a checkpoint
// passed goes to the HUD as in the game's race.
class RaceShownOnHUD : public test::FakeRace {
public:
    SpeederDisplay& display() override { return hud ? static_cast<SpeederDisplay&>(*hud) : display_; }
    HUD* hud = nullptr;
};

// A single race with known checkpoint times, passed by the racers' own
// controllers: every line compares its racer with the player at the last
// checkpoint both have passed; "-" ahead there, "+" behind, whatever the
// places now.
TEST_F(HUDUpdateTest, AStandingsLineShowsTheGapAtTheLastCheckpointBothPassed)
{
    RaceShownOnHUD race_shown;
    std::vector<std::unique_ptr<test::HUDRacer>> field;
    const char* names[] = {"ACE", "BOB", "CAT", "DAN"};
    for (const char* name : names) {
        const bool player = field.empty();
        field.push_back(std::make_unique<test::HUDRacer>(
            race_shown, player ? SpeederController::player : SpeederController::computer, name));
        field.back()->controller.local = player;
        race.racers.push_back(&field.back()->controller);
    }
    ASSERT_GE(track->_checkpoint_positions.size(), 3u);
    std::unique_ptr<HUD> hud = make_hud();
    race_shown.hud = hud.get();
    frame(*hud, 1.0);   // the tables are made at the first update

    struct Pass {
        int racer;   // index into names
        int checkpoint;
        double time;
    };
    const Pass passes[] = {
        {1, 0, 9.0}, {3, 0, 9.5}, {0, 0, 10.0}, {2, 0, 10.5},
        {1, 1, 18.5}, {3, 1, 19.0}, {0, 1, 20.0}, {2, 1, 21.25},
        {1, 2, 28.0}, {0, 2, 30.0},
    };
    for (const Pass& p : passes) {
        SpeederController& racer = field[std::size_t(p.racer)]->controller;
        race_shown.clock = p.time;
        racer.pass_checkpoint(p.checkpoint, 0, p.time);
    }
    // BOB leads; ACE overtook DAN after their last shared checkpoint.
    const int places[] = {2, 1, 3, 4};
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i]->controller._race_position = places[i];
    frame(*hud, 31.0);

    const std::vector<std::string> lines{
        "1 BOB -00:02:00",   // ahead at the player's checkpoint 3, by 30.0 - 28.0
        "2 ACE 00:30:00",    // the player's own time at its last checkpoint
        "3 CAT +00:01:25",   // behind at its checkpoint 2, by 21.25 - 20.0
        "4 DAN -00:01:00",   // ahead at checkpoint 2, where it was last compared
    };
    ASSERT_EQ(hud->_standings_count, 4);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(hud->_standings[i]->text, lines[i]) << "place " << i + 1;

    // The player overtakes BOB and leads. BOB, behind now, keeps its "-"
    // until it passes the next checkpoint after the player: the player's
    // lead shows at checkpoints, not between them, and the gaps (each taken
    // at its own checkpoint) need not run in the order of the places.
    const int leading[] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i]->controller._race_position = leading[i];
    frame(*hud, 32.0);
    const std::vector<std::string> led{"1 ACE 00:30:00", "2 BOB -00:02:00", "3 CAT +00:01:25", "4 DAN -00:01:00"};
    for (std::size_t i = 0; i < led.size(); ++i)
        EXPECT_EQ(hud->_standings[i]->text, led[i]) << "led, place " << i + 1;

    // The checkpoint after checkpoint 3: the fourth, or the next lap's first.
    const bool fourth = track->_checkpoint_positions.size() > 3;
    for (const Pass& p : {Pass{0, fourth ? 3 : 0, 39.0}, Pass{1, fourth ? 3 : 0, 39.75}}) {
        SpeederController& racer = field[std::size_t(p.racer)]->controller;
        if (!fourth)
            racer._track_point.wraps = -1;
        race_shown.clock = p.time;
        racer.pass_checkpoint(p.checkpoint, 0, p.time);
    }
    frame(*hud, 40.0);
    EXPECT_EQ(hud->_standings[0]->text, "1 ACE 00:39:00");
    EXPECT_EQ(hud->_standings[1]->text, "2 BOB +00:00:75") << "behind the player at the next checkpoint";
    EXPECT_EQ(hud->_standings[3]->text, "4 DAN -00:01:00") << "not compared again before it passes one";
}

TEST_F(HUDUpdateTest, StandingsCloseUpOverHiddenRacers)
{
    std::vector<test::TestController*> racers = add_racers(8);
    // Lines go by position, not by list order.
    racers[2]->_race_position = 7;
    racers[6]->_race_position = 3;
    racers[1]->_destroyed = 1;   // position 2
    racers[4]->_destroyed = 1;   // position 5
    std::unique_ptr<HUD> hud = make_hud();
    hud->_own_standing_colour[0] = 0.25f;
    hud->_other_standing_colour[0] = 0.75f;
    frame(*hud, 1.0);

    ASSERT_EQ(hud->_standings.size(), 8u);
    EXPECT_EQ(hud->_standings_count, 6);
    EXPECT_EQ(hud->_standings[0]->text, "1 R1 ");
    EXPECT_EQ(hud->_standings[2]->text, "3 R7 ");
    EXPECT_EQ(hud->_standings[6]->text, "7 R3 ");
    EXPECT_EQ(hud->_standings[7]->text, "8 R8 ");
    EXPECT_FALSE(hud->_standings[1]->visible);
    EXPECT_FALSE(hud->_standings[4]->visible);

    const float height = hud->_standings[0]->extent().height;
    EXPECT_FLOAT_EQ(height, 0.031f);
    const int shown[] = {8, 7, 6, 4, 3, 1};
    for (int k = 0; k < 6; ++k) {
        const vlx::Text& line = *hud->_standings[std::size_t(shown[k] - 1)];
        SCOPED_TRACE(line.text);
        EXPECT_FLOAT_EQ(line.x, -1.0f);
        EXPECT_FLOAT_EQ(line.y, 0.73f - float(k) * height);
        EXPECT_EQ(device->drawn_for(&line.atom()).size(), 1u);
        EXPECT_FLOAT_EQ(line.colour[0], shown[k] == 1 ? 0.25f : 0.75f);
        EXPECT_FLOAT_EQ(line.corner_colours[vlx::Text::kBottomRight][0], shown[k] == 1 ? 0.25f : 0.75f);
    }
    for (int hidden : {2, 5})
        EXPECT_TRUE(device->drawn_for(&hud->_standings[std::size_t(hidden - 1)]->atom()).empty());

    // Without a count change lines and tables stay, stored times included.
    const vlx::Text* first_line = hud->_standings[0].get();
    hud->_lap_times[0]->last_index = 0;
    racers[1]->_destroyed = 0;
    racers[7]->_race_position = 0;
    racers[6]->_race_position = -3;
    racers[3]->_left = 1;   // position 4: a player who left the race
    frame(*hud, 1.02);
    EXPECT_EQ(hud->_standings[0].get(), first_line);
    EXPECT_EQ(hud->_lap_times[0]->last_index, 0);
    EXPECT_EQ(hud->_standings_count, 4);
    EXPECT_TRUE(hud->_standings[1]->visible);
    EXPECT_FALSE(hud->_standings[3]->visible);
    EXPECT_FALSE(hud->_standings[7]->visible);

    // A new racer rebuilds everything and drops the stored times.
    add_racer("R9")._race_position = 9;
    frame(*hud, 1.04);
    ASSERT_EQ(hud->_standings.size(), 9u);
    ASSERT_EQ(hud->_lap_times.size(), 9u);
    EXPECT_NE(hud->_standings[0].get(), first_line);
    EXPECT_EQ(hud->_lap_times[0]->last_index, -1);
    EXPECT_EQ(hud->_lap_times[8]->controller, race.racers[8]);
    EXPECT_EQ(hud->_lap_times[8]->checkpoints_per_lap, int(track->_checkpoint_positions.size()));
    EXPECT_EQ(hud->_lap_times[8]->entries.size(), track->_checkpoint_positions.size() * std::size_t(race.laps));
    EXPECT_EQ(hud->_standings[8]->text, "9 R9 ");
    EXPECT_EQ(hud->_standings_count, 5);
}

TEST_F(HUDUpdateTest, RenderOrderByViewMode)
{
    test::TestController& player = *add_racers(2)[0];
    player._last_lap_time = 61.0;
    player._mega_boost_time = 2.0;
    player._messages.push_back({"HELLO", 100.0f});
    std::unique_ptr<HUD> hud = make_hud();
    look_at_icon_boxes();
    environment->fog_enabled = false;

    hud->_view_mode = 1;
    frame(*hud, 1.0);
    hud->_award_text.text = "NICE MOVE";
    hud->_award_text.visible = true;
    frame(*hud, 1.02);
    {
        const std::vector<const vlx::RenderAtom*> expected = expected_order(*hud);
        EXPECT_EQ(device->submitted, expected);   // no nose cone, no radar
        EXPECT_EQ(device->scenes_begun, 2);
        EXPECT_TRUE(environment->fog_enabled);
        EXPECT_EQ(device->submitted.back(), &hud->_award_text.atom());
        EXPECT_GT(marker_count(*hud), 0u);
    }

    hud->_view_mode = 0;
    environment->fog_enabled = false;
    hud->_award_text.visible = false;
    frame(*hud, 1.04);
    {
        const std::vector<const vlx::RenderAtom*> expected = expected_order(*hud);
        EXPECT_EQ(submitted_among(expected), expected);
        // The nose cone and the radar come before everything else.
        ASSERT_GT(device->submitted.size(), expected.size());
        const std::size_t extra = device->submitted.size() - expected.size();
        EXPECT_EQ(std::vector<const vlx::RenderAtom*>(device->submitted.begin() + long(extra), device->submitted.end()),
                  expected);
        EXPECT_EQ(device->scenes_begun, 5);   // the nose cone's scene and the one it reopens
        EXPECT_TRUE(environment->fog_enabled);
        EXPECT_EQ(std::count(device->submitted.begin(), device->submitted.end(), &hud->_award_text.atom()), 0);
    }

    hud->_view_mode = 2;
    environment->fog_enabled = false;
    hud->_award_text.visible = true;
    frame(*hud, 1.06);
    EXPECT_TRUE(device->submitted.empty());
    EXPECT_FALSE(environment->fog_enabled);
}

TEST_F(HUDUpdateTest, SteadyFrameAllocatesNothing)
{
    std::vector<test::TestController*> racers = add_racers(8);
    test::TestController& player = *racers[0];
    player._speed = 12345.0f;
    player._last_lap_time = 61.0;
    player._mega_boost_time = 5.0;
    for (int i = 0; i < 7; ++i)
        player._messages.push_back({"CHECKPOINT " + std::to_string(i) + " AT 00:12:34", 100.0f});
    race.clock = 20.0;
    std::unique_ptr<HUD> hud = make_hud();
    hud->_intro_start = 0.5;
    hud->_nose_cone._enabled = false;   // it closes the scene, and the recording device records
    look_at_icon_boxes();
    frame(*hud, 1.0);
    // Gaps on every line: the player and the others have passed checkpoints.
    for (std::size_t i = 0; i < hud->_lap_times.size(); ++i) {
        HUD::LapTimeTable& table = *hud->_lap_times[i];
        ASSERT_GE(table.entries.size(), 2u);
        table.entries[0]->time = 10.0 + double(i);
        table.entries[1]->time = 20.0 + double(i);
        table.last_index = i % 2 == 0 ? 1 : 0;
    }
    for (int i = 1; i < 4; ++i)
        frame(*hud, 1.0 + 0.02 * i);
    ASSERT_EQ(hud->_standings_count, 8);
    ASSERT_GT(marker_count(*hud), 0u);

    at(1.1);
    const long before = test::heap_allocations();
    hud->update(vlx::FrameTime{1.1, 0.02, false});
    device->forget_drawn();
    device->begin_scene();
    hud->render(*device);
    const long after = test::heap_allocations();
    device->end_scene();
    EXPECT_EQ(after - before, 0);
    EXPECT_EQ(hud->_standings[1]->text, "2 R2 +00:01:00");
}

}  // namespace
