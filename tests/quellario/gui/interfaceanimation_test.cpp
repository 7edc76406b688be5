// Interface animations on a hand-driven engine timer: range widening, whole
// and partial playback, posing, pausing, and the degenerate ranges that
// would otherwise divide by zero. A marker object slides along x at 10 units
// a second, so its position tells the time it was posed at, and its anchor
// tells whether the anchors were refreshed.

#include "quellario/gui/anchortable.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/gui/screenanchor.h"

#include "vexlor/camera.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr float speed = 10.0f;    // marker units per second
constexpr float depth = -100.0f;  // in front of the camera

class InterfaceAnimationTest : public ::testing::Test {
protected:
    InterfaceAnimationTest()
    {
        // counter is static and shared by all tests, so it is zeroed before the timer is made.
        counter = 0;
        // The timer reads the engine counter through read_counter; at() stores microseconds in it.
        vlx::set_counter_source(read_counter);
        timer = std::make_unique<vlx::Timer>();
        environment.camera = &camera;
        // The camera's matrices are computed once so that projected() can give screen positions.
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();

        // The "MM" prefix ties the marker to the "MM" animations, and its anchor writes
        // AnchorTable::QUIT.
        marker.set_name("MM-X-QUIT");
        // x = -1 gives posed_time() -0.1 until a controller poses the marker.
        marker.position = {-1.0f, 0.0f, depth};
    }
    ~InterfaceAnimationTest() override
    {
        // The timer goes before the counter source is cleared.
        timer.reset();
        vlx::set_counter_source(nullptr);
    }

    // Moves the engine's counter to seconds after the test's start.
    static void at(double seconds) { counter = std::llround(seconds * 1e6); }

    // A controller that moves the object from x = speed x start to
    // x = speed x end over start..end seconds, straight along x; owned here.
    vlx::TMController* slide(vlx::Object3D* object, float start, float end)
    {
        auto position = std::make_unique<vlx::BezierPosController>();
        const vlx::Vector3 tangent{speed, 0.0f, 0.0f};
        position->track().insert_key(start, {{speed * start, 0.0f, depth}, tangent, tangent});
        // An equal start and end gets a single key, which builds the empty ranges tested below.
        if (end != start)
            position->track().insert_key(end, {{speed * end, 0.0f, depth}, tangent, tangent});
        auto controller = std::make_unique<vlx::TMController>();
        // The TMController is given a raw pointer; the fixture owns both controllers in its
        // vectors, so they outlive every animation in the test.
        controller->set_position_controller(position.get());
        controller->set_object(object);
        positions.push_back(std::move(position));
        controllers.push_back(std::move(controller));
        return controllers.back().get();
    }

    // The time the marker was last posed at.
    double posed_time() const { return marker.position.x / speed; }

    // The screen position of the object's world translation, which the anchor table is expected to
    // hold after a refresh.
    AnchorPosition projected(const vlx::Object3D& object) const
    {
        AnchorPosition p;
        camera.project(object.world_matrix.translation(), &p.x, &p.y);
        return p;
    }

    static int read_counter(std::int64_t* value)
    {
        *value = counter;
        // Returns 1 to report a reading.
        return 1;
    }
    static inline std::int64_t counter = 0;

    std::unique_ptr<vlx::Timer> timer;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
    vlx::Object3D marker;
    std::vector<std::unique_ptr<vlx::BezierPosController>> positions;
    std::vector<std::unique_ptr<vlx::TMController>> controllers;
};

TEST_F(InterfaceAnimationTest, TheRangeCoversEveryControllerAndStartsAtZero)
{
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> ranges;
        double start, end;
    };
    const std::vector<Case> cases = {
        {"no controller", {}, 0.0, -1.0},
        {"0..1 and 0..3", {{0.0f, 1.0f}, {0.0f, 3.0f}}, 0.0, 3.0},
        {"the wider first", {{0.0f, 3.0f}, {0.0f, 1.0f}}, 0.0, 3.0},
        {"a later start does not raise it", {{0.5f, 2.0f}}, 0.0, 2.0},
        {"an empty range at 0", {{0.0f, 0.0f}}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceAnimation animation("MM");
        for (auto [start, end] : c.ranges)
            animation.add_controller(slide(&marker, start, end));
        EXPECT_EQ(animation.start_time(), c.start);
        EXPECT_EQ(animation.end_time(), c.end);
        EXPECT_EQ(animation.controllers().size(), c.ranges.size());
        EXPECT_FALSE(animation.is_running());
        EXPECT_EQ(animation.name(), "MM");
    }
}

TEST_F(InterfaceAnimationTest, PlayRunsTheWholeRangeAndStopsOnTheEnd)
{
    InterfaceAnimation animation("MM");
    animation.add_controller(slide(&marker, 0.0f, 2.0f));
    animation.add_anchor(&marker);

    // Playback counts from when play is called, so at 10.5 s the animation is at 0.5.
    at(10.0);
    animation.play();
    at(10.5);
    animation.update();
    EXPECT_DOUBLE_EQ(animation.time(), 0.5);
    EXPECT_NEAR(posed_time(), 0.5, 1e-5);
    EXPECT_TRUE(animation.is_running());
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::QUIT).x, projected(marker).x);

    // The time is clamped to the end, and both the table and the anchor are refreshed there.
    at(12.5);   // past the end: the end itself is posed
    animation.update();
    EXPECT_DOUBLE_EQ(animation.time(), 2.0);
    EXPECT_NEAR(posed_time(), 2.0, 1e-5);
    EXPECT_FALSE(animation.is_running());
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::QUIT).x, projected(marker).x);
    EXPECT_FLOAT_EQ(animation.anchors().front()->position().x, projected(marker).x);
}

TEST_F(InterfaceAnimationTest, PlayRangePlaysHalvesAsFractionsOfTheRange)
{
    InterfaceAnimation animation("MM");
    animation.add_controller(slide(&marker, 0.0f, 4.0f));

    // (1, 0, 0.5): the first half in 0.5 s; then (1, 0.5, 1): the second.
    struct Step {
        double at;
        double time;
        bool running;
    };
    at(0.0);
    // The duration 1.0 covers the whole range 0..4, so the half 0..2 takes 0.5 s: at 0.25 s the
    // time is 4 × 0.25 = 1.0.
    animation.play_range(1.0, 0.0, 0.5);
    for (const Step& s : {Step{0.25, 1.0, true}, Step{0.5, 2.0, false}, Step{0.75, 2.0, false}}) {
        SCOPED_TRACE(s.at);
        at(s.at);
        animation.update();
        EXPECT_NEAR(animation.time(), s.time, 1e-9);
        EXPECT_NEAR(posed_time(), s.time, 1e-5);
        EXPECT_EQ(animation.is_running(), s.running);
    }

    at(1.0);
    // From 1.0 s: at 1.25 s the time is 2 + 4 × 0.25 = 3.0, and at 1.6 s it has passed 1.5 s, so
    // it clamps to 4.0 and stops.
    animation.play_range(1.0, 0.5, 1.0);
    for (const Step& s : {Step{1.0, 2.0, true}, Step{1.25, 3.0, true}, Step{1.6, 4.0, false}}) {
        SCOPED_TRACE(s.at);
        at(s.at);
        animation.update();
        EXPECT_NEAR(animation.time(), s.time, 1e-9);
        EXPECT_NEAR(posed_time(), s.time, 1e-5);
        EXPECT_EQ(animation.is_running(), s.running);
    }
}

TEST_F(InterfaceAnimationTest, ARestartBeginsAtTheNewStartAtOnce)
{
    InterfaceAnimation animation("MM");
    animation.add_controller(slide(&marker, 0.0f, 4.0f));
    at(0.0);
    animation.play();
    at(3.0);
    animation.update();
    EXPECT_NEAR(posed_time(), 3.0, 1e-5);

    // Updated at the same counter reading as the restart, so the new playback is at its start,
    // 0.0, not at 3.0.
    animation.play_range(1.0, 0.0, 0.5);
    animation.update();
    EXPECT_NEAR(animation.time(), 0.0, 1e-9);
    EXPECT_TRUE(animation.is_running());
}

TEST_F(InterfaceAnimationTest, SetTimeStopsAndPosesControllersAndAnchors)
{
    InterfaceAnimation animation("MM");
    animation.add_controller(slide(&marker, 0.0f, 4.0f));
    animation.add_anchor(&marker);
    at(0.0);
    animation.play();

    // Poses 1.5 at once and stops the running playback.
    animation.set_time(4.0, 1.5);
    EXPECT_FALSE(animation.is_running());
    EXPECT_NEAR(posed_time(), 1.5, 1e-5);
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::QUIT).x, projected(marker).x);

    // Idle: an update reads the timer and moves nothing.
    at(2.0);
    animation.update();
    EXPECT_NEAR(posed_time(), 1.5, 1e-5);
}

TEST_F(InterfaceAnimationTest, WithoutControllersItStopsAtOnceAndLeavesItsAnchors)
{
    InterfaceAnimation animation("MM");
    animation.add_anchor(&marker);
    marker.position = {20.0f, 0.0f, depth};
    // Marked dirty so that any refresh would write a projection different from the hand-set
    // values.
    marker.mark_dirty();
    AnchorTable::position(AnchorTable::QUIT) = {0.125f, 0.25f};

    at(0.0);
    animation.play();
    EXPECT_TRUE(animation.is_running());
    at(1.0);
    animation.update();
    EXPECT_FALSE(animation.is_running());
    // Play stopped on the first update without refreshing the anchors, so the table keeps its
    // hand-set values.
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::QUIT).x, 0.125f);
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::QUIT).y, 0.25f);
}

TEST_F(InterfaceAnimationTest, AZeroRangeOrDurationPosesTheEndAndStops)
{
    struct Case {
        const char* what;
        float end;                     // the controller covers 0..end
        void (*start)(InterfaceAnimation&);
        double posed;
    };
    const Case cases[] = {
        {"play of an empty range", 0.0f, [](InterfaceAnimation& a) { a.play(); }, 0.0},
        {"play_range of an empty range", 0.0f, [](InterfaceAnimation& a) { a.play_range(1.0, 0.0, 0.5); }, 0.0},
        {"play_range with duration 0", 2.0f, [](InterfaceAnimation& a) { a.play_range(0.0, 0.0, 1.0); }, 2.0},
        {"set_time with duration 0", 2.0f, [](InterfaceAnimation& a) { a.set_time(0.0, 0.5); }, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceAnimation animation("MM");
        animation.add_controller(slide(&marker, 0.0f, c.end));
        animation.add_anchor(&marker);
        at(0.0);
        c.start(animation);
        at(0.25);
        animation.update();
        EXPECT_FALSE(animation.is_running());
        EXPECT_DOUBLE_EQ(animation.time(), c.posed);
        EXPECT_NEAR(posed_time(), c.posed, 1e-5);
        const AnchorPosition anchor = animation.anchors().front()->position();
        // The anchor must hold a finite projection even in these cases.
        EXPECT_TRUE(std::isfinite(anchor.x) && std::isfinite(anchor.y));
    }
}

TEST_F(InterfaceAnimationTest, PausedItStandsStillAndStillRuns)
{
    InterfaceAnimation animation("CREDITS");
    animation.add_controller(slide(&marker, 0.0f, 2.0f));
    animation.add_anchor(&marker);
    at(0.0);
    animation.play();
    at(1.0);
    animation.update();
    const AnchorPosition before = AnchorTable::position(AnchorTable::QUIT);

    animation.pause();
    EXPECT_TRUE(animation.is_paused());
    const double paused_at = animation.pause_time();
    // Pausing records the timer's current time.
    EXPECT_DOUBLE_EQ(paused_at, timer->now());
    at(2.0);
    animation.pause();   // a second pause keeps the first pause time
    EXPECT_DOUBLE_EQ(animation.pause_time(), paused_at);
    at(3.0);
    animation.update();
    // Paused, it still counts as running, but the update neither moves the marker nor refreshes
    // the table.
    EXPECT_TRUE(animation.is_running());
    EXPECT_NEAR(posed_time(), 1.0, 1e-5);
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::QUIT).x, before.x);

    // Two seconds paused: it continues from 1.0 and ends two seconds late.
    animation.resume();
    EXPECT_FALSE(animation.is_paused());
    animation.resume();   // nothing more to resume
    // Paused from 1.0 to 3.0 s, the end moves from 2.0 to 4.0 s: at 3.5 s the time is 1.5, and it
    // stops at 4.0 s.
    at(3.5);
    animation.update();
    EXPECT_NEAR(animation.time(), 1.5, 1e-9);
    at(3.99);
    animation.update();
    EXPECT_TRUE(animation.is_running());
    at(4.0);
    animation.update();
    EXPECT_FALSE(animation.is_running());
    EXPECT_DOUBLE_EQ(animation.time(), 2.0);
}

TEST_F(InterfaceAnimationTest, ANewPlaybackIsNotFrozenByAnOldPause)
{
    InterfaceAnimation animation("CREDITS");
    animation.add_controller(slide(&marker, 0.0f, 2.0f));
    at(0.0);
    animation.play();
    animation.pause();
    at(5.0);
    // A new play clears the old pause, so at 5.5 s it is at 0.5.
    animation.play();
    EXPECT_FALSE(animation.is_paused());
    at(5.5);
    animation.update();
    EXPECT_NEAR(animation.time(), 0.5, 1e-9);
}

TEST_F(InterfaceAnimationTest, AnchorsKeepTheOrderOfAdditionAndABadNameAddsNone)
{
    vlx::Object3D label;
    label.set_name("CD-X-LABEL");
    vlx::Object3D own;
    own.set_name("CREDITS-X-7");
    vlx::Object3D short_name;
    short_name.set_name("CD");

    InterfaceAnimation animation("CD");
    animation.add_anchor(&own);
    animation.add_anchor(&label);
    // "CD" is too short to hold an anchor name; it throws and adds nothing.
    EXPECT_THROW(animation.add_anchor(&short_name), std::out_of_range);

    ASSERT_EQ(animation.anchors().size(), 2u);
    EXPECT_EQ(animation.anchors()[0]->object(), &own);
    // "CREDITS-X-7" maps to no table entry, shown by -1.
    EXPECT_EQ(animation.anchors()[0]->entry(), -1);
    EXPECT_EQ(animation.anchors()[1]->object(), &label);
    EXPECT_EQ(animation.anchors()[1]->entry(), AnchorTable::LABEL);
}

TEST_F(InterfaceAnimationTest, AnchorsUnderAMovingPanelFollowIt)
{
    // The controller moves the panel; the anchor sits on a child of it, as
    // in the interface model.
    vlx::Object3D panel;
    panel.set_name("MM-PANEL");
    vlx::Object3D yes;
    yes.set_name("MM-X-YES");
    yes.position = {0.0f, 5.0f, 0.0f};
    // The anchor's object is a child of the panel, and only the panel is driven.
    vlx::Object3D::set_parent(&yes, &panel);

    InterfaceAnimation animation("MM");
    animation.add_controller(slide(&panel, 0.0f, 2.0f));
    animation.add_anchor(&yes);
    at(0.0);
    animation.play();
    at(1.5);
    animation.update();

    // At 1.5 s the panel is at x = 15, and the child follows through its parent; the table entry
    // is the projection of the child's updated world position.
    EXPECT_NEAR(yes.world_matrix.translation().x, 15.0f, 1e-4f);
    const AnchorPosition expected = projected(yes);
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::YES).x, expected.x);
    EXPECT_FLOAT_EQ(AnchorTable::position(AnchorTable::YES).y, expected.y);
}

}  // namespace
