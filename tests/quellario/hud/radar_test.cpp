// The radar: where its markers go and how they fade, when it builds its
// blips, names and checkpoint sprites, the pulse of the player's blip, what
// it draws in which order; and the shared handle that holds its sprites.

#include "hudfixture.h"

#include "quellario/hud/radar.h"
#include "quellario/hud/sharedhandle.h"
#include "vexlor/assertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

// Centimetres along the player's z axis that put a marker d strip units
// above the player's blip.
float depth_for(double d)
{
    return static_cast<float>(-d / 0.000015000004);
}

void expect_colour(const float* actual, float r, float g, float b, float a)
{
    EXPECT_NEAR(actual[0], r, 1e-5f);
    EXPECT_NEAR(actual[1], g, 1e-5f);
    EXPECT_NEAR(actual[2], b, 1e-5f);
    EXPECT_NEAR(actual[3], a, 1e-5f);
}

void expect_alpha(const float* colour, float alpha)
{
    expect_colour(colour, alpha, alpha, alpha, alpha);
}

class RadarTest : public test::HUDFixture {
protected:
    // A radar as the display builds it, with the first racer as its player.
    std::unique_ptr<Radar> make_radar()
    {
        auto radar = std::make_unique<Radar>(&race, nullptr, &*font);
        if (!race.racers.empty())
            radar->_player = race.racers.front();
        for (float* colour : {radar->_marker_colour, radar->_own_colour, radar->_opponent_colour})
            std::fill(colour, colour + 4, 1.0f);
        return radar;
    }

    void update(Radar& radar, double delta = 0.0)
    {
        vlx::FrameTime frame;
        frame.delta = delta;
        radar.update(&camera, frame);
    }

    // The start and finish: the first control point of the centre curve.
    vlx::Vector3 goal_point() const { return track->_curve._curve->paths.front().points.front(); }

    // Puts the player, facing along the world axes, so that point lies
    // offset (x, y, z) from it in the player's axes.
    static void put_player(SpeederController& player, const vlx::Vector3& point, const vlx::Vector3& offset)
    {
        player._state.orientation = vlx::Matrix4::identity();
        player._state.position = point - offset;
    }

    static void put(SpeederController& racer, const vlx::Vector3& position)
    {
        racer._state.orientation = vlx::Matrix4::identity();
        racer._state.position = position;
    }
};

TEST_F(RadarTest, ConstructionPlacesTheFixedSpritesOverTheirImages)
{
    Radar radar(&race, nullptr, &*font);
    EXPECT_EQ(radar._locator.base(), "HUD\\Textures\\");

    struct Case {
        const char* what;
        const vlx::Sprite* sprite;
        const vlx::SimpleTexture* texture;
        const vlx::GeneralImageParser* image;
        const char* image_name;
        float x, y, half_width, half_height, alpha;
    };
    const Case cases[] = {
        {"line", &radar._line, &radar._line_texture, &radar._line_image, "radar_line", -0.898f, 0.1f, 0.002f,
         0.5f, 0.0f},
        {"goal", &radar._goal, &radar._goal_texture, &radar._goal_image, "radar_goal", -0.898f, 0.5f, 0.05f,
         0.05f, 1.0f},
        {"own blip", &radar._own_blip, &radar._blimp_texture, &radar._blimp_image, "radar_blimp", -0.9f, 0.1f,
         0.02f, 0.01f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sprite->texture, c.texture);
        EXPECT_EQ(c.texture->producer, c.image);
        EXPECT_EQ(c.texture->max_levels, 1);
        EXPECT_EQ(c.texture->size_divisor, 1);
        EXPECT_EQ(c.image->image_name(), c.image_name);
        EXPECT_EQ(c.image->locator(), &radar._locator);
        EXPECT_FLOAT_EQ(c.sprite->x, c.x);
        EXPECT_FLOAT_EQ(c.sprite->y, c.y);
        EXPECT_FLOAT_EQ(c.sprite->half_width, c.half_width);
        EXPECT_FLOAT_EQ(c.sprite->half_height, c.half_height);
        expect_alpha(c.sprite->square().colour, c.alpha);
    }
    EXPECT_EQ(radar._checkpoint_texture.producer, &radar._checkpoint_image);
    EXPECT_EQ(radar._checkpoint_image.image_name(), "radar_checkpoint");
    EXPECT_EQ(radar._checkpoint_texture.max_levels, 1);
    EXPECT_EQ(radar._player, nullptr);
    EXPECT_TRUE(radar._blips.empty() && radar._names.empty() && radar._checkpoints.empty());

    EXPECT_THROW({ Radar without_font(&race, nullptr, nullptr); }, vlx::AssertionException);
}

// Without a player, or with the player alone, the radar keeps what it showed:
// the goal at its construction place in white, the blip white, no pulse.
TEST_F(RadarTest, NothingMovesWithoutAPlayerOrWithThePlayerAlone)
{
    test::TestController& player = add_racer("PLAYER");
    put_player(player, goal_point(), {0.0f, 0.0f, 0.0f});
    std::unique_ptr<Radar> radar = make_radar();
    radar->_own_colour[0] = 0.5f;

    for (bool with_player : {false, true}) {
        SCOPED_TRACE(with_player ? "player alone" : "no player");
        radar->_player = with_player ? &player : nullptr;
        update(*radar, 0.25);
        EXPECT_FLOAT_EQ(radar->_goal.y, 0.5f);
        expect_alpha(radar->_goal.square().colour, 1.0f);
        expect_alpha(radar->_own_blip.square().colour, 1.0f);
        EXPECT_EQ(radar->_phase, 0.0f);
        EXPECT_EQ(radar->_pulse, 1.0f);
        EXPECT_TRUE(radar->_blips.empty() && radar->_names.empty() && radar->_checkpoints.empty());
    }
}

// The sideways and vertical cut-off lies at 20000 cm; a marker beyond it is
// still placed and shown, with alpha 0.
TEST_F(RadarTest, CutsOffAt20000CentimetresSidewaysAndVertically)
{
    test::TestController& player = add_racer("PLAYER");
    test::TestController& other = add_racer("OTHER");
    put(player, {0.0f, 0.0f, 0.0f});
    std::unique_ptr<Radar> radar = make_radar();

    struct Case {
        vlx::Vector3 offset;
        float alpha;   // before the pulse
    };
    const Case cases[] = {
        {{19999.0f, 0.0f, 0.0f}, 1.0f},  {{20001.0f, 0.0f, 0.0f}, 0.0f},
        {{-19999.0f, 0.0f, 0.0f}, 1.0f}, {{-20001.0f, 0.0f, 0.0f}, 0.0f},
        {{0.0f, 19999.0f, 0.0f}, 1.0f},  {{0.0f, 20001.0f, 0.0f}, 0.0f},
        {{0.0f, -19999.0f, 0.0f}, 1.0f}, {{0.0f, -20001.0f, 0.0f}, 0.0f},
        {{19999.0f, -19999.0f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << ", " << c.offset.y);
        put(other, c.offset);
        update(*radar);
        ASSERT_EQ(radar->_blips.size(), 1u);
        const vlx::Sprite& blip = *radar->_blips[0];
        EXPECT_TRUE(blip.visible);
        EXPECT_TRUE(radar->_names[0]->visible);
        EXPECT_FLOAT_EQ(blip.y, 0.1f);
        expect_alpha(blip.square().colour, c.alpha * 0.8f);   // the pulse at phase 0
    }
}

// A racer is opaque up to |d| = 0.335 and gone from 0.5; its name sits level
// with its blip, in text units that grow downwards. The player's orientation
// decides what counts as ahead.
TEST_F(RadarTest, RacersFadeTowardsTheEndsOfTheStrip)
{
    test::TestController& player = add_racer("PLAYER");
    test::TestController& other = add_racer("OTHER");
    std::unique_ptr<Radar> radar = make_radar();
    radar->_opponent_colour[0] = 0.5f;

    const struct {
        double d;
        float alpha;
    } cases[] = {{0.0, 1.0f}, {0.3, 1.0f}, {-0.3, 1.0f}, {0.4175, 0.5f}, {-0.4175, 0.5f}, {0.5, 0.0f}, {0.7, 0.0f}};
    for (bool turned : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "d " << c.d << (turned ? ", turned" : ""));
            put(player, {100.0f, 200.0f, 300.0f});
            put(other, player._state.position + vlx::Vector3{0.0f, 0.0f, depth_for(c.d)});
            if (turned) {
                // Facing the other way round the y axis: the same world point
                // lies at -d.
                player._state.orientation(0, 0) = -1.0f;
                player._state.orientation(2, 2) = -1.0f;
            }
            update(*radar);
            const float d = turned ? -static_cast<float>(c.d) : static_cast<float>(c.d);
            const float alpha = c.alpha * 0.8f;
            const vlx::Sprite& blip = *radar->_blips[0];
            const vlx::Text& name = *radar->_names[0];
            EXPECT_NEAR(blip.x, -0.9f, 1e-6f);
            EXPECT_NEAR(blip.y, d + 0.1f, 1e-5f);
            expect_colour(blip.square().colour, 0.5f * alpha, alpha, alpha, alpha);
            EXPECT_NEAR(name.x, -0.89f, 1e-6f);
            EXPECT_NEAR(name.y, -0.1f - d, 1e-5f);
            EXPECT_EQ(name.text, "OTHER");
            expect_colour(name.colour, 0.5f * alpha, alpha, alpha, alpha);
            for (const float* corner : name.corner_colours)
                expect_colour(corner, 0.5f * alpha, alpha, alpha, alpha);
        }
    }
}

// The goal fades from |d| = 0.25 to 0.5, checkpoints like racers but without
// the pulse; both sit on the strip's line.
TEST_F(RadarTest, GoalAndCheckpointsFadeByTheirOwnRules)
{
    test::TestController& player = add_racer("PLAYER");
    add_racer("OTHER");
    std::unique_ptr<Radar> radar = make_radar();
    radar->_marker_colour[1] = 0.25f;
    ASSERT_FALSE(track->_checkpoint_positions.empty());

    const struct {
        double d;
        float goal_alpha, checkpoint_alpha;
    } cases[] = {{0.25, 1.0f, 1.0f},        {0.335, 0.66f, 1.0f},     {-0.375, 0.5f, 0.757576f},
                 {0.375, 0.5f, 0.757576f}, {0.4175, 0.33f, 0.5f},    {0.5, 0.0f, 0.0f},
                 {-0.6, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "d " << c.d);
        const vlx::Vector3 ahead{0.0f, 0.0f, depth_for(c.d)};
        put_player(player, goal_point(), ahead);
        update(*radar);
        EXPECT_TRUE(radar->_goal.visible);
        EXPECT_FLOAT_EQ(radar->_goal.x, -0.9f);
        EXPECT_NEAR(radar->_goal.y, c.d + 0.1, 1e-5);
        const float g = c.goal_alpha;
        expect_colour(radar->_goal.square().colour, g, 0.25f * g, g, g);

        const std::size_t last = track->_checkpoint_positions.size() - 1;
        put_player(player, track->_checkpoint_positions[last], ahead);
        update(*radar);
        ASSERT_EQ(radar->_checkpoints.size(), track->_checkpoint_positions.size());
        const vlx::Sprite& checkpoint = *radar->_checkpoints[last];
        EXPECT_TRUE(checkpoint.visible);
        EXPECT_FLOAT_EQ(checkpoint.x, radar->_line.half_width - 0.9f);
        EXPECT_NEAR(checkpoint.y, c.d + 0.1, 1e-5);
        const float a = c.checkpoint_alpha;
        expect_colour(checkpoint.square().colour, a, 0.25f * a, a, a);
    }
}

// Racers out of the race take no slot; the slots left over are hidden. New
// blips start hidden in the opponent colour, names with one character cell
// of 0.03 anchored at their left middle.
TEST_F(RadarTest, RacersOutOfTheRaceTakeNoSlot)
{
    test::TestController& player = add_racer("PLAYER");
    test::TestController& crashed = add_racer("CRASHED");
    test::TestController& driving = add_racer("DRIVING");
    put(player, {0.0f, 0.0f, 0.0f});
    put(crashed, {0.0f, 0.0f, -1000.0f});
    put(driving, {0.0f, 0.0f, -2000.0f});
    crashed._destroyed = 1;
    std::unique_ptr<Radar> radar = make_radar();
    radar->_opponent_colour[2] = 0.75f;
    update(*radar);

    ASSERT_EQ(radar->_blips.size(), 2u);
    ASSERT_EQ(radar->_names.size(), 2u);
    EXPECT_TRUE(radar->_blips[0]->visible);
    EXPECT_TRUE(radar->_names[0]->visible);
    EXPECT_EQ(radar->_names[0]->text, "DRIVING");
    EXPECT_NEAR(radar->_blips[0]->y, 2000.0 * 0.000015000004 + 0.1, 1e-6);
    EXPECT_FALSE(radar->_blips[1]->visible);
    EXPECT_FALSE(radar->_names[1]->visible);

    const vlx::Sprite& hidden = *radar->_blips[1];
    EXPECT_EQ(hidden.texture, &radar->_blimp_texture);
    EXPECT_FLOAT_EQ(hidden.half_width, 0.02f);
    EXPECT_FLOAT_EQ(hidden.half_height, 0.01f);
    expect_colour(hidden.square().colour, 1.0f, 1.0f, 0.75f, 1.0f);
    const vlx::Text& name = *radar->_names[1];
    EXPECT_EQ(name.font, &*font);
    EXPECT_FALSE(name.absolute_size);
    EXPECT_FLOAT_EQ(name.size_x, 0.03f);
    EXPECT_FLOAT_EQ(name.size_y, 0.03f);
    EXPECT_FLOAT_EQ(name.anchor_x, 0.0f);
    EXPECT_FLOAT_EQ(name.anchor_y, 0.5f);
    for (const SharedHandle<vlx::Sprite>& checkpoint : radar->_checkpoints) {
        EXPECT_EQ(checkpoint->texture, &radar->_checkpoint_texture);
        EXPECT_FLOAT_EQ(checkpoint->half_width, 0.065f);
        EXPECT_FLOAT_EQ(checkpoint->half_height, 0.065f);
    }

    // Back in the race: both slots in race order.
    crashed._destroyed = 0;
    update(*radar);
    EXPECT_EQ(radar->_names[0]->text, "CRASHED");
    EXPECT_EQ(radar->_names[1]->text, "DRIVING");
    EXPECT_TRUE(radar->_blips[1]->visible && radar->_names[1]->visible);
}

// Sprites and texts are made only when the counts change: a racer leaving
// the race's list or a checkpoint more rebuilds that list, a steady frame
// keeps every object.
TEST_F(RadarTest, RebuildsOnlyWhenTheCountsChange)
{
    add_racer("PLAYER");
    add_racer("SECOND");
    add_racer("THIRD");
    std::unique_ptr<Radar> radar = make_radar();
    update(*radar);
    ASSERT_EQ(radar->_blips.size(), 2u);
    const SharedHandle<vlx::Sprite> old_blip = radar->_blips[0];
    const SharedHandle<vlx::Text> old_name = radar->_names[0];
    const SharedHandle<vlx::Sprite> old_checkpoint = radar->_checkpoints[0];
    EXPECT_EQ(old_blip.count(), 2u);

    update(*radar);
    EXPECT_EQ(radar->_blips[0].get(), old_blip.get());
    EXPECT_EQ(radar->_names[0].get(), old_name.get());
    EXPECT_EQ(radar->_checkpoints[0].get(), old_checkpoint.get());

    race.racers.pop_back();
    update(*radar);
    ASSERT_EQ(radar->_blips.size(), 1u);
    ASSERT_EQ(radar->_names.size(), 1u);
    EXPECT_EQ(old_blip.count(), 1u);   // released by the radar
    EXPECT_EQ(old_name.count(), 1u);
    EXPECT_NE(radar->_blips[0].get(), old_blip.get());
    EXPECT_NE(radar->_names[0].get(), old_name.get());
    EXPECT_EQ(radar->_names[0]->text, "SECOND");
    EXPECT_EQ(radar->_checkpoints[0].get(), old_checkpoint.get());

    const std::size_t checkpoints = track->_checkpoint_positions.size();
    track->_checkpoint_positions.push_back(goal_point());
    update(*radar);
    track->_checkpoint_positions.pop_back();
    EXPECT_EQ(radar->_checkpoints.size(), checkpoints + 1);
    EXPECT_EQ(old_checkpoint.count(), 1u);
}

// A two-second cycle between 0.6 and 1.0 that scales the player's blip.
TEST_F(RadarTest, PulseRunsATwoSecondCycle)
{
    add_racer("PLAYER");
    add_racer("OTHER");
    std::unique_ptr<Radar> radar = make_radar();
    radar->_own_colour[0] = 0.5f;

    const struct {
        double elapsed;   // seconds of frame deltas so far
        float phase, pulse;
    } steps[] = {{0.5, 0.25f, 1.0f}, {1.0, 0.5f, 0.8f}, {1.5, 0.75f, 0.6f}, {2.5, 0.25f, 1.0f}};
    double elapsed = 0.0;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "after " << step.elapsed << " s");
        while (elapsed < step.elapsed) {
            update(*radar, 0.25);
            elapsed += 0.25;
        }
        EXPECT_NEAR(radar->_phase, step.phase, 1e-6f);
        EXPECT_NEAR(radar->_pulse, step.pulse, 1e-6f);
        expect_colour(radar->_own_blip.square().colour, 0.5f * step.pulse, step.pulse, step.pulse, step.pulse);
        EXPECT_FLOAT_EQ(radar->_own_blip.y, 0.1f);
    }
}

// A player missing from the racer list lets every racer qualify, one more
// than there are slots: the radar fills the slots it has and stops.
TEST_F(RadarTest, PlayerMissingFromTheRacersDoesNotOverrunTheSlots)
{
    add_racer("FIRST");
    add_racer("SECOND");
    add_racer("THIRD");
    test::HUDRacer outsider(speeder_race, SpeederController::player, "OUTSIDER");
    std::unique_ptr<Radar> radar = make_radar();
    radar->_player = &outsider.controller;
    update(*radar);

    ASSERT_EQ(radar->_blips.size(), 2u);
    ASSERT_EQ(radar->_names.size(), 2u);
    EXPECT_EQ(radar->_names[0]->text, "FIRST");
    EXPECT_EQ(radar->_names[1]->text, "SECOND");
    EXPECT_TRUE(radar->_blips[1]->visible);
}

// Line, goal, visible checkpoints, each visible blip followed by its name,
// the player's blip on top; the line, goal and own blip whatever their flags.
TEST_F(RadarTest, RendersInLayerOrder)
{
    test::TestController& player = add_racer("PLAYER");
    add_racer("AHEAD");
    test::TestController& crashed = add_racer("CRASHED");
    crashed._destroyed = 1;
    put(player, goal_point());
    std::unique_ptr<Radar> radar = make_radar();

    auto drawn_order = [&] {
        device->forget_drawn();
        device->begin_scene();
        radar->render(*device);
        device->end_scene();
        std::vector<const vlx::RenderAtom*> atoms;
        for (const test::DrawnAtom& drawn : device->drawn)
            atoms.push_back(drawn.atom);
        return atoms;
    };

    radar->_line.visible = false;
    radar->_goal.visible = false;
    radar->_own_blip.visible = false;
    EXPECT_EQ(drawn_order(), (std::vector<const vlx::RenderAtom*>{&radar->_line.atom(), &radar->_goal.atom(),
                                                                   &radar->_own_blip.atom()}));

    update(*radar);
    ASSERT_GE(radar->_checkpoints.size(), 2u);
    radar->_checkpoints[1]->visible = false;
    std::vector<const vlx::RenderAtom*> expected{&radar->_line.atom(), &radar->_goal.atom()};
    for (std::size_t i = 0; i < radar->_checkpoints.size(); ++i) {
        if (i != 1)
            expected.push_back(&radar->_checkpoints[i]->atom());
    }
    expected.push_back(&radar->_blips[0]->atom());
    expected.push_back(&radar->_names[0]->atom());
    expected.push_back(&radar->_own_blip.atom());
    EXPECT_EQ(drawn_order(), expected);
    for (const test::DrawnAtom& drawn : device->drawn)
        EXPECT_EQ(drawn.queue_id, 4);
    EXPECT_EQ(device->drawn[0].parameters.diffuse_texture, &radar->_line_texture);
}

struct Counted {
    explicit Counted(int& deletions) : deleted(deletions) {}
    ~Counted() { ++deleted; }
    int& deleted;
};

TEST(SharedHandle, CountsItsCopiesAndTheLastReleaseDeletes)
{
    int deletions = 0;
    SharedHandle<Counted> first(new Counted(deletions));
    EXPECT_EQ(first.count(), 1u);
    {
        SharedHandle<Counted> second = first;
        SharedHandle<Counted> third;
        third = second;
        EXPECT_EQ(first.count(), 3u);
        EXPECT_EQ(third.get(), first.get());
        second.reset();
        EXPECT_FALSE(second);
        EXPECT_EQ(second.count(), 0u);
        EXPECT_EQ(first.count(), 2u);
    }
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(deletions, 0);

    SharedHandle<Counted> moved = std::move(first);
    EXPECT_EQ(moved.count(), 1u);
    EXPECT_EQ(deletions, 0);
    moved = SharedHandle<Counted>(new Counted(deletions));   // the old object's last handle
    EXPECT_EQ(deletions, 1);
    moved.reset();
    EXPECT_EQ(deletions, 2);
    moved.reset();   // an empty handle lets go of nothing
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(SharedHandle<Counted>(nullptr).count(), 0u);
}

}  // namespace
