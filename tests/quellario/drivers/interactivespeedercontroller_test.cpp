// The local player's driver over scripted controls on the oval: nothing
// before the start, the booster, the cooler button, steering, the attach
// button's machine with the jump-off, the flashes, the stunt awards and the
// voices of the last lap and the finish.

#include "quellario/drivers/interactivespeedercontroller.h"

#include "quellario/hud/hud.h"
#include "quellario/input/inputsystem.h"
#include "quellario/speeder/speederparameters.h"
#include "tests/support/allocationcounter.h"
#include "tools/headlessrace/headlesscontext.h"

#include "../input/fakeinput.h"
#include "../speeder/speederfixture.h"
#include "../speeder/speederrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Driver = InteractiveSpeederController;
using vlx::Vector3;

// Class numbers for start() and set_difficulty(): rookie is 0 and pro is 1; every other class acts
// like pro in these tests.
constexpr int rookie = 0;
constexpr int pro = 1;
// Button targets. They are bound one to one to buttons 0 to 2 of pad 0, so press() with these
// numbers reaches the same target.
constexpr int booster = 0;
constexpr int attach = 1;
constexpr int cooler = 2;
// Axis targets 0 to 4. set_axis() splits each one as pad axis / 3 and slot axis % 3, so thrust (4)
// is slot 1 of pad 1.
constexpr int yaw = 0;
constexpr int pitch = 1;
constexpr int roll = 2;
constexpr int thrust = 4;
// Each frame() advances time by 0.02 s, which is 50 frames a second. Expected times and tints
// below are multiples of it: three frames give a boost time of 0.06.
constexpr double frame_seconds = 0.02;

// Compares component by component, so the tolerance holds on each axis separately. A tolerance of
// 0 asks for exact equality.
void expect_near(const Vector3& a, const Vector3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The player's speeder on the oval's start grid, its controls on two
// scripted pads: pad 0 drives axes 0 to 2 and buttons 0 to 2, pad 1 axes 3
// and 4. Voices are queued (environmental audio on).
class PlayerDriver : public testing::Test {
protected:
    PlayerDriver()
    {
        // voice_queue() is reached without the fixture, so it is cleared here. Otherwise voices
        // queued by an earlier test would count in this one.
        context._options._environmental_audio = 1;
        voice_queue().clear();
        // The same pad is pushed twice. Pad 0 gets three axes and three buttons; the copy, pad 1,
        // gets three axes and no buttons.
        test::FakeJoystick pad;
        pad.axis_count = 3;
        pad.button_count = 3;
        backend.joysticks.push_back(pad);
        pad.button_count = 0;
        backend.joysticks.push_back(pad);
        // The input system is built over the fake backend, so the tests drive it only by writing
        // to backend.joysticks.
        input = std::make_unique<InputSystem>(5, 16, backend);
        input->enable_devices();
        // Increase 5 cancels the system's 0.2 scale: a full stick reads 1.
        for (int axis = 0; axis < 5; ++axis)
            input->add_binding(binding(Binding::axis_to_axis, 1 + axis / 3, axis % 3, axis, 5.0f));
        // Binding device numbers start at 1 for pad 0, so axes 3 and 4 go to device 2, objects 0
        // and 1. Buttons are all on device 1.
        for (int button = 0; button < 3; ++button)
            input->add_binding(binding(Binding::button_to_button, 1, button, button, 1.0f));
        // Each test starts with a fresh pro driver. Tests that need rookie call start() again,
        // which replaces the driver and the model.
        start(pro);
    }

    // Builds one binding from its five fields. Every field not set here keeps the default from
    // Binding's constructor.
    static Binding binding(std::int32_t type, int device, int object, int target, float increase)
    {
        Binding b;
        b.type = type;
        b.device = device;
        b.object = object;
        b.target = target;
        b.increase = increase;
        return b;
    }

    // A new driver in the given class, racing, on grid slot 0.
    void start(int difficulty)
    {
        rig.race.set_difficulty(difficulty);
        // The race's controller list is emptied before the old driver is destroyed. This way the
        // race never holds a pointer to a deleted driver.
        rig.race.controllers.clear();
        driver.reset();
        // A new fake model is built on each start(). Its counters (cooler bursts, explosions,
        // detach sounds) therefore begin at zero for each table case.
        model = std::make_unique<test::FakeModel>(rig.block);
        driver = std::make_unique<Driver>(rig.race, *model, "PLAYER 1", nullptr, *input);
        rig.race.controllers.push_back(driver.get());
        // The driver is placed on grid slot 0 of the oval's curve. set_state() takes the matrix's
        // raw elements.
        const vlx::Matrix4 grid = grid_start_transform(rig.race.track_.track_curve, 0);
        driver->set_state(grid.m);
        // The driver is put straight into racing. Tests about the start or the finish overwrite
        // this state afterwards.
        driver->_race_state = SpeederController::racing;
    }

    // value in -1 to 1.
    void set_axis(int axis, float value)
    {
        // Maps -1..1 onto the signed 16-bit range. For example, 1.0 gives 32768, which is clamped
        // to 32767; 0.5 gives 16384; -1.0 gives -32768.
        const float raw = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
        backend.joysticks[static_cast<std::size_t>(axis / 3)].axes[static_cast<std::size_t>(axis % 3)] =
            static_cast<std::int16_t>(raw);
    }
    // All three buttons are on pad 0, so the button number is also the index into its buttons.
    void press(int button, bool down = true) { backend.joysticks[0].buttons[static_cast<std::size_t>(button)] = down; }

    // One frame of the race's work list: the controls, then the driver.
    void frame()
    {
        // Time moves on before either update, so the input system and the driver see the same
        // frame time. The delta is always 0.02 s.
        time.time += frame_seconds;
        time.delta = frame_seconds;
        // The controls are read before the driver runs, so the driver acts on this frame's sticks
        // and buttons. In the other order it would lag one frame behind.
        input->update(time);
        driver->update(time);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    // Copies the queue into a vector so it can be compared with expected lists in one check.
    std::vector<std::int32_t> voices() const { return {voice_queue().begin(), voice_queue().end()}; }
    const SpeederParameters& p() const { return driver->parameters(); }

    // Declared first, so it is built before, and destroyed after, the rig, the input system, the
    // model and the driver.
    HeadlessContext context;
    test::SpeederRig rig;
    test::FakeInputBackend backend;
    // Members are destroyed in reverse order, so the driver goes first, then the model, then the
    // input system. The driver is constructed with references to both of those.
    std::unique_ptr<InputSystem> input;
    std::unique_ptr<test::FakeModel> model;
    std::unique_ptr<Driver> driver;
    vlx::FrameTime time;
};

TEST_F(PlayerDriver, WhatItIs)
{
    EXPECT_EQ(driver->kind(), SpeederController::player);
    EXPECT_TRUE(driver->is_local_player());
    EXPECT_EQ(driver->_attach_state, Driver::free_waiting);
    // A new driver starts with a full booster load, so holding the booster first counts that load
    // down.
    EXPECT_EQ(driver->_booster_load, p().booster_load_time);
}

TEST_F(PlayerDriver, BeforeTheStartNothingIsTouched)
{
    driver->_race_state = SpeederController::waiting;
    // All event bits are set beforehand, so the check also shows that nothing was cleared while
    // waiting.
    driver->_events = 0xFFu;
    driver->_fuel = p().booster_max_fuel;
    const Vector3 position = driver->_state.position;
    set_axis(thrust, 1.0f);
    set_axis(roll, 1.0f);
    for (int button : {booster, attach, cooler})
        press(button);
    frames(3);
    EXPECT_EQ(driver->_events, 0xFFu);
    EXPECT_EQ(driver->_thrust, 0.0f);
    EXPECT_EQ(driver->_boosting, 0);
    EXPECT_EQ(driver->_cooler_time, 0.0f);
    EXPECT_EQ(driver->_attach_state, Driver::free_waiting);
    EXPECT_EQ(model->roll_input, 0.0f);
    EXPECT_EQ(model->cooler_bursts, 0);
    // Zero tolerance: while waiting, the state is not integrated at all.
    expect_near(driver->_state.position, position, 0.0f, "not moved");
}

TEST_F(PlayerDriver, AfterTheFinishOnlyThePostFinishDriveRuns)
{
    // The out state is combined with a destroyed speeder, so the post-finish drive has to run even
    // after an explosion.
    driver->_race_state = SpeederController::out;
    driver->_destroyed = 1;   // also after the explosion
    driver->_events = 0x1FFu;
    driver->_fuel = p().booster_max_fuel;
    driver->_booster_load = 0.0f;
    set_axis(thrust, 1.0f);
    press(booster);
    press(cooler);
    frame();
    // Of the nine bits set, only in_score_gate survives the frame.
    EXPECT_EQ(driver->_events, speeder_event::in_score_gate);
    EXPECT_EQ(driver->_boosting, 0);
    EXPECT_EQ(driver->_thrust, 0.0f);
    EXPECT_EQ(model->cooler_bursts, 0);
    // Forward is minus the orientation's third row, so the speeder keeps riding straight at the
    // fixed post-finish speed.
    expect_near(driver->_state.velocity, driver->_state.axis(2) * -SpeederController::post_finish_speed, 0.5f,
                "rides on at the post-finish speed");
}

// The booster's start as a table: pressed, fuel against the threshold, and
// whether a boost is already running (thrust above the engine's).
TEST_F(PlayerDriver, BoosterStartsAboveTheThresholdAndGoesOnBelowIt)
{
    // The table only makes sense with a positive threshold, and with a boost gain above 1 so that
    // a boost's thrust can be told from the engine's.
    ASSERT_GT(p().booster_use_threshold, 0.0f);
    ASSERT_GT(p().boost_gain, 1.0f);
    struct Case {
        const char* name;
        bool pressed;
        // Fuel as a multiple of the threshold: 1.5 means one and a half times
        // booster_use_threshold.
        float fuel;         // of the threshold
        float thrust;       // of the engine's thrust, before the frame
        bool fires;
    };
    // A boost starts only with fuel strictly above the threshold: at exactly 1.0 it does not fire.
    // A boost already running (thrust 2x the engine's) goes on below the threshold, but not at
    // zero fuel.
    const Case cases[] = {
        {"above the threshold",               true,  1.5f, 0.0f, true},
        {"at the threshold",                  true,  1.0f, 1.0f, false},
        {"below the threshold, boosting",     true,  0.5f, 2.0f, true},
        {"no fuel, boosting",                 true,  0.0f, 2.0f, false},
        {"released",                          false, 1.5f, 2.0f, false},
    };
    // Half throttle is used so that a case that does not fire shows the engine's own thrust. On
    // the grid the speeder is attached, so that thrust is 0.5 × thrust × attach_loss.
    set_axis(thrust, 0.5f);
    for (const Case& k : cases) {
        start(pro);
        rig.race.boost_tints.clear();
        // A zero load lets a boost fire in the first frame instead of waiting out
        // booster_load_time.
        driver->_booster_load = 0.0f;
        driver->_fuel = k.fuel * p().booster_use_threshold;
        driver->_thrust = k.thrust * p().thrust;
        press(booster, k.pressed);
        frame();
        EXPECT_EQ(driver->_boosting, k.fires ? 1 : 0) << k.name;
        if (k.fires) {
            EXPECT_FLOAT_EQ(driver->_thrust, p().boost_gain * p().thrust) << k.name;
            EXPECT_EQ(rig.race.boost_tints, std::vector<float>{0.0f}) << k.name;
            EXPECT_LT(driver->_fuel, k.fuel * p().booster_use_threshold) << k.name;
        } else {
            EXPECT_FLOAT_EQ(driver->_thrust, 0.5f * p().thrust * p().attach_loss) << k.name << ": attach loss";
            // A frame without a boost resets the load to its full time.
            EXPECT_EQ(driver->_booster_load, p().booster_load_time) << k.name;
            EXPECT_TRUE(rig.race.boost_tints.empty()) << k.name;
        }
    }
}

TEST_F(PlayerDriver, BoostRunsUntilTheFuelIsGone)
{
    driver->_booster_load = 0.0f;
    driver->_fuel = 2.0f * p().booster_use_threshold;
    set_axis(thrust, 1.0f);
    press(booster);
    int boosted = 0;
    // The 10000-frame bound stops the loop if the fuel never runs out. Each pass that boosted is
    // counted.
    for (int i = 0; i < 10000 && driver->_fuel > 0.0f; ++i, ++boosted) {
        // The heat is reset before every frame, so a long boost never overheats and explodes.
        driver->_heat = 0.0f;   // long boosts would overheat the engine
        frame();
        ASSERT_EQ(driver->_boosting, 1) << "frame " << i;
    }
    EXPECT_GT(boosted, 1);
    // The fuel ends at exactly 0, never below it.
    EXPECT_EQ(driver->_fuel, 0.0f);
    frame();
    // The booster is still held, but with no fuel the boost stops.
    EXPECT_EQ(driver->_boosting, 0) << "out of fuel";
}

// Held in free flight, the booster only counts its load down; the boost
// starts with the first attached frame, and its tint grows from 0.
TEST_F(PlayerDriver, BoosterLoadsInFreeFlightAndBoostsOnceAttached)
{
    ASSERT_GT(p().booster_load_time, 0.0f);
    driver->_attached = 0;
    driver->_fuel = p().booster_max_fuel;
    set_axis(thrust, 0.5f);
    press(booster);
    // Enough frames to count the load down with five to spare. For example, a load time of 1 s
    // gives 55 frames.
    const int loading = static_cast<int>(p().booster_load_time / frame_seconds) + 5;
    frames(loading);
    EXPECT_EQ(driver->_boosting, 1);
    // The boost flag is set and the load has passed zero. Still, free flight applies neither the
    // gain nor the tint, and the boost time does not run.
    EXPECT_LT(driver->_booster_load, 0.0f);
    EXPECT_FLOAT_EQ(driver->_thrust, 0.5f * p().thrust) << "no attach loss in free flight";
    EXPECT_EQ(driver->_boost_time, 0.0f);
    EXPECT_TRUE(rig.race.boost_tints.empty());

    driver->_attached = 1;
    // Each tint is half of the boost time before its frame: 0, 0.01 and 0.02 against boost times
    // of 0, 0.02 and 0.04. After the third frame the boost time is 0.06.
    frames(3);
    EXPECT_FLOAT_EQ(driver->_thrust, p().boost_gain * p().thrust);
    ASSERT_EQ(rig.race.boost_tints.size(), 3u);
    EXPECT_FLOAT_EQ(rig.race.boost_tints[0], 0.0f);
    EXPECT_FLOAT_EQ(rig.race.boost_tints[1], 0.01f);
    EXPECT_FLOAT_EQ(rig.race.boost_tints[2], 0.02f);
    EXPECT_FLOAT_EQ(driver->_boost_time, 0.06f);
}

TEST_F(PlayerDriver, ReleasingTheBoosterRestoresTheLoadAndTheTint)
{
    driver->_fuel = p().booster_max_fuel;
    driver->_booster_load = 0.0f;
    press(booster);
    frames(10);
    ASSERT_GT(rig.race.boost_tints.back(), 0.0f);

    // Releasing the booster clears the boost, its time and the load in a single frame.
    press(booster, false);
    frame();
    EXPECT_EQ(driver->_boosting, 0);
    EXPECT_EQ(driver->_boost_time, 0.0f);
    EXPECT_EQ(driver->_booster_load, p().booster_load_time);

    rig.race.boost_tints.clear();
    press(booster);
    frame();
    EXPECT_EQ(driver->_boosting, 1);
    // A new press starts loading again: one frame takes 0.02 s off the full load. The boost flag
    // is already set during this.
    EXPECT_FLOAT_EQ(driver->_booster_load, p().booster_load_time - static_cast<float>(frame_seconds));
    EXPECT_TRUE(rig.race.boost_tints.empty()) << "loading again";
    driver->_booster_load = 0.0f;
    frame();
    EXPECT_EQ(rig.race.boost_tints, std::vector<float>{0.0f}) << "the tint starts over";
}

TEST_F(PlayerDriver, MegaBoostDoublesTheGain)
{
    driver->_fuel = p().booster_max_fuel;
    driver->_booster_load = 0.0f;
    // While the mega boost time is above zero, the boost gain is doubled. Setting it back to zero
    // restores the plain gain in the next frame.
    driver->_mega_boost_time = 10.0;
    press(booster);
    frame();
    EXPECT_FLOAT_EQ(driver->_thrust, 2.0f * p().boost_gain * p().thrust);
    driver->_mega_boost_time = 0.0;
    frame();
    EXPECT_FLOAT_EQ(driver->_thrust, p().boost_gain * p().thrust);
}

TEST_F(PlayerDriver, CoolerFiresOncePerRun)
{
    // The cooler must run longer than four frames, so that it is still running during the presses
    // that follow.
    ASSERT_GT(p().cooler_time, 4.0f * frame_seconds);
    driver->_heat = 0.5f * p().max_heat;
    press(cooler);
    frame();
    EXPECT_EQ(model->cooler_bursts, 1);
    // The burst's strength matches the heat as a fraction of max_heat: here 0.5.
    EXPECT_FLOAT_EQ(model->cooler_strength, 0.5f);
    EXPECT_TRUE(driver->_events & speeder_event::cooler_on);
    EXPECT_GT(driver->_cooler_time, p().cooler_time - 2.0f * frame_seconds) << "set, then run down by the heat step";

    // Neither holding the button nor pressing it again while the cooler runs adds a burst.
    frames(3);   // held, and pressed again while it runs
    press(cooler, false);
    frame();
    press(cooler);
    frame();
    EXPECT_EQ(model->cooler_bursts, 1);

    // Emptying the run time makes the cooler ready. The button is still held from the last press,
    // and that is enough to fire again.
    driver->_cooler_time = 0.0f;
    frame();
    EXPECT_EQ(model->cooler_bursts, 2) << "ready again";
}

// Attached, only the roll axis turns the speeder; in free flight pitch and
// yaw add, squared and strengthened by the control stability with speed.
TEST_F(PlayerDriver, SteeringFollowsTheModelsAxes)
{
    set_axis(yaw, 0.5f);
    set_axis(pitch, -1.0f);
    set_axis(roll, 0.5f);
    // After the first frame the model's node holds the speeder's orientation. Its rows are then
    // used as the turning axes.
    frame();   // the model takes the speeder's place
    const vlx::Matrix4 axes = model->node().local_matrix;
    frame();
    EXPECT_FLOAT_EQ(model->roll_input, 0.5f);
    // Attached: only the roll axis counts, about row 2, scaled by p().roll.
    expect_near(driver->_turn_rate, axes.row(2) * (0.5f * p().roll), 1e-4f, "attached: roll only");

    // High speed and half stability make the stability gain show up in free flight.
    driver->_attached = 0;
    driver->_speed = 10000.0f;
    driver->_stability = 0.5f;
    model->node().local_matrix = axes;
    set_axis(roll, -0.5f);
    // Updates once without advancing time, so this frame still runs with the 0.02 s delta and the
    // axes captured before.
    input->update(time);
    driver->update(time);
    // The gain grows with speed over stability when control_stability is above 1, and is 1
    // otherwise. For example, 1.0001 gives 1 + 1 / 0.5 = 3.
    const float gain = 1.0f + std::max(0.0f, (p().control_stability - 1.0f) * 10000.0f) / 0.5f;
    // Pitch and yaw are squared but keep their sign: -1 stays -1, and 0.5 becomes 0.25.
    const Vector3 expected = axes.row(2) * (-0.5f * p().roll) + axes.row(0) * (gain * -1.0f * p().pitch) +
                             axes.row(1) * (gain * 0.25f * p().yaw);
    // The tolerance grows with the size of the expected vector, because a large gain scales up
    // float error.
    expect_near(driver->_turn_rate, expected, 1e-3f * std::max(1.0f, vlx::length(expected)), "free flight");
    EXPECT_FLOAT_EQ(model->roll_input, -0.5f);
}

// One frame of the attach button's machine from every state, with the button
// pressed or not and the speeder attached or free, in both kinds of class.
TEST_F(PlayerDriver, AttachButtonMachine)
{
    // keep marks a request that must not be written. The check then reads the 0 that the request
    // was reset to.
    enum { keep = -1 };
    struct Case {
        int state;
        bool pressed;
        bool attached;
        int rookie_next, pro_next;
        int rookie_request, pro_request;   // keep: not written (left at 0)
        bool rookie_detach, pro_detach;
    };
    // The state numbers match the named tests: 3 is free_waiting, 5 attached_released, 0
    // jump_off_requested, 1 flipping, 2 auto_attaching and 6 detached_held.
    const Case cases[] = {
        // state pressed attached  next R, P   request R, P   detaches R, P
        {0, false, true,   1, 1,   0, 0,        true,  true},
        {0, true,  false,  0, 0,   keep, keep,  false, false},
        {1, false, false,  2, 2,   keep, keep,  false, false},   // flip done
        {2, false, false,  2, 2,   1, 1,        false, false},
        {2, true,  true,   4, 4,   0, 0,        false, false},
        {2, false, true,   5, 5,   0, 0,        false, false},
        {3, true,  false,  2, 3,   keep, 1,     false, false},
        {3, false, false,  2, 3,   keep, 0,     false, false},
        {3, true,  true,   2, 4,   keep, 0,     false, false},
        {3, false, true,   2, 4,   keep, 0,     false, false},
        {4, true,  false,  6, 6,   keep, keep,  false, false},
        {4, true,  true,   4, 4,   keep, keep,  false, false},
        {4, false, true,   5, 5,   keep, keep,  false, false},
        {5, true,  true,   0, 6,   keep, keep,  false, true},
        {5, false, true,   5, 5,   keep, keep,  false, false},
        {5, false, false,  3, 3,   keep, keep,  false, false},   // thrown off
        {6, true,  false,  2, 6,   keep, keep,  false, false},
        {6, false, false,  2, 3,   keep, keep,  false, false},
    };
    for (int difficulty : {rookie, pro}) {
        for (const Case& k : cases) {
            start(difficulty);
            const bool at_rookie = difficulty == rookie;
            driver->_attach_state = k.state;
            driver->_attached = k.attached ? 1 : 0;
            // The request is reset to 0 and the flip is marked done, so each case starts from the
            // same inputs and state 1 can move on at once.
            driver->_attach_request = 0;
            driver->_flip_done = true;
            press(attach, k.pressed);
            frame();
            const std::string what = std::string(at_rookie ? "ROOKIE" : "PRO") + " state " + std::to_string(k.state) +
                                     (k.pressed ? " pressed" : " released") + (k.attached ? " attached" : " free");
            EXPECT_EQ(driver->_attach_state, at_rookie ? k.rookie_next : k.pro_next) << what;
            const int request = at_rookie ? k.rookie_request : k.pro_request;
            // A kept request has to read exactly 0, so any stray write shows up.
            EXPECT_EQ(driver->_attach_request, request == keep ? 0 : request) << what;
            const bool detaches = at_rookie ? k.rookie_detach : k.pro_detach;
            EXPECT_EQ((driver->_events & speeder_event::detached) != 0, detaches) << what;
        }
    }
}

TEST_F(PlayerDriver, AtRookieTheButtonJumpsOffWithAHalfRoll)
{
    start(rookie);
    frames(2);   // 3 -> 2 -> 5: attached, button released
    ASSERT_EQ(driver->_attach_state, Driver::attached_released);
    // The jump-off velocity below is built from this ride speed.
    driver->_ride_speed = 5000.0f;
    const vlx::Matrix4 before = driver->_state.orientation;
    press(attach);
    frame();
    EXPECT_EQ(driver->_attach_state, Driver::jump_off_requested);
    EXPECT_EQ(driver->_attached, 1) << "the jump comes in the next frame";

    frame();
    // The flip starts in the frame where the speeder leaves the track, and lasts 0.3 s.
    const float start = static_cast<float>(time.time);
    EXPECT_EQ(driver->_attach_state, Driver::flipping);
    EXPECT_EQ(driver->_attached, 0);
    EXPECT_EQ(model->detach_sounds, 1);
    // The jump velocity is 5000 cm/s along forward (minus row 2), plus 1500 cm/s along the old up
    // axis.
    expect_near(driver->_state.velocity, before.row(2) * -5000.0f + before.row(1) * 1500.0f, 0.05f,
                "ride speed forwards, 1500 cm/s away from the track");
    EXPECT_FLOAT_EQ(driver->_flip_start, start);
    EXPECT_FLOAT_EQ(driver->_flip_end, start + 0.3f);

    // On the way the up axis turns about the forward axis, which stays.
    frames(7);
    // Seven more frames are 0.14 s, so f is about 0.47. At that point the up axis has turned about
    // 0.47 × 180 degrees: its dot with the old up is about 0.1.
    const float f = (static_cast<float>(time.time) - start) / 0.3f;
    ASSERT_GT(f, 0.3f);
    ASSERT_LT(f, 0.7f);
    const vlx::Matrix4& o = driver->_state.orientation;
    EXPECT_NEAR(vlx::dot(o.row(1), before.row(1)), std::cos(f * 3.14159265f), 0.02f);
    EXPECT_NEAR(vlx::dot(o.row(2), before.row(2)), 1.0f, 1e-3f);

    // Up to 30 frames are allowed for the flip, which should end after 0.3 s, about 15 frames.
    for (int i = 0; i < 30 && !driver->_flip_done; ++i)
        frame();
    ASSERT_TRUE(driver->_flip_done);
    EXPECT_GT(time.time, start + 0.29);
    // A half roll about the forward axis negates the x and y rows and leaves z as it was.
    expect_near(o.row(0), -before.row(0), 1e-3f, "upside down: x negated");
    expect_near(o.row(1), -before.row(1), 1e-3f, "upside down: y negated");
    expect_near(o.row(2), before.row(2), 1e-3f, "z kept");
    frame();
    EXPECT_EQ(driver->_attach_state, Driver::auto_attaching);
    // One frame in auto_attaching without the button sets the attach request by itself.
    frame();
    EXPECT_EQ(driver->_attach_request, 1) << "re-attaches by itself";
}

TEST_F(PlayerDriver, InTheOtherClassesThePressOnlyDetaches)
{
    frame();   // 3 -> 4 with the button released
    frame();   // 4 -> 5
    ASSERT_EQ(driver->_attach_state, Driver::attached_released);
    driver->_ride_speed = 5000.0f;
    const vlx::Matrix4 before = driver->_state.orientation;
    press(attach);
    frame();
    EXPECT_EQ(driver->_attach_state, Driver::detached_held);
    EXPECT_EQ(driver->_attached, 0);
    // Leaving the track in the other classes gives only a 300 cm/s kick along the up axis, with no
    // half roll.
    EXPECT_NEAR(vlx::dot(driver->_state.velocity, before.row(1)), 300.0f, 0.05f) << "the base's kick";
    frames(20);
    for (int row = 0; row < 3; ++row)
        expect_near(driver->_state.orientation.row(row), before.row(row), 1e-4f, "no roll");
    press(attach, false);
    frame();
    // Releasing the button returns to free_waiting without requesting an attach.
    EXPECT_EQ(driver->_attach_state, Driver::free_waiting);
    EXPECT_EQ(driver->_attach_request, 0) << "attaches only while held";
}

TEST_F(PlayerDriver, FlashesAtCheckpointsAndInSlowDownBoxes)
{
    driver->pass_checkpoint(0, 1, 1.0);
    // A checkpoint flashes once. The lap time is stored by the base controller.
    EXPECT_EQ(rig.race.checkpoint_flashes, 1);
    EXPECT_EQ(rig.race.display_.lap_times.size(), 1u) << "the base records the time";

    frame();
    EXPECT_EQ(rig.race.event_flashes, 0);
    // The fake track reports a slow-down box, and the driver turns that into the slowdown event
    // and one flash.
    rig.race.track_.in_slowdown = true;
    frame();
    ASSERT_TRUE(driver->_events & speeder_event::slowdown);
    EXPECT_EQ(rig.race.event_flashes, 1);
}

TEST_F(PlayerDriver, StuntAwards)
{
    struct Case {
        float top_speed;   // cm/s
        bool fast;
        const char* text;   // null: nothing shown
        int cash;
    };
    // The speeds are in cm/s; dividing by 0.036 converts from km/h. 22222.223 is 800 km/h, 34000
    // is 1224 km/h and 69444.445 is 2500 km/h. The table tests both sides of each boundary.
    const Case cases[] = {
        {10000.0f,   false, nullptr,         0},
        {15000.0f,   true,  "NICE MOVE",     0},
        {22222.223f, true,  "NICE MOVE",     0},
        {22300.0f,   true,  "SPEEDFREAK",    100},
        {34000.0f,   true,  "SPEEDFREAK",    100},
        {34001.0f,   true,  "SUPERSONIC",    250},
        {50000.0f,   true,  "LIKE A BULLET", 500},
        {69444.445f, true,  "DAREDEVIL",     1000},
        {70000.0f,   true,  "QUELLARIOS",    2500},
        {80000.0f,   false, "QUELLARIOS",    2500},   // cash shows even without the fast flag
    };
    for (const Case& k : cases) {
        rig.race.display_.awards.clear();
        // The score starts at 40, so any cash awarded shows up as the increase over 40.
        driver->_score = 40;
        driver->_money_zone_top_speed = k.top_speed;
        driver->_money_zone_fast = k.fast ? 1 : 0;
        driver->check_award();
        if (!k.text) {
            // Without the fast flag, 10000 cm/s shows nothing. At 80000 the award still appears.
            EXPECT_TRUE(rig.race.display_.awards.empty()) << k.top_speed;
        } else {
            const std::vector<std::pair<std::string, int>> expected{{k.text, k.cash}};
            EXPECT_EQ(rig.race.display_.awards, expected) << k.top_speed;
        }
        EXPECT_EQ(driver->_score, 40 + k.cash) << k.top_speed;
    }
}

TEST_F(PlayerDriver, FinalLapVoice)
{
    struct Case {
        int laps;
        int wraps;
        bool destroyed;
        bool voice;
    };
    // The lap shown is 1 − wraps, so wraps -2 is lap 3 of 3, the final one. In a one-lap race,
    // wraps 0 is already final.
    const Case cases[] = {
        {3, -2, false, true},
        {3, -1, false, false},
        {3, -2, true,  false},
        {1, 0,  false, true},   // a one-lap race: final from the start
    };
    for (const Case& k : cases) {
        voice_queue().clear();
        rig.race.lap_flashes = 0;
        rig.race.laps = k.laps;
        driver->_track_point.wraps = k.wraps;
        driver->_destroyed = k.destroyed ? 1 : 0;
        driver->lap_completed();
        EXPECT_EQ(voices(), k.voice ? std::vector<std::int32_t>{HUD::voice_final_lap} : std::vector<std::int32_t>{})
            << k.laps << " laps, wraps " << k.wraps;
        // The lap flash comes on every completed lap, whether or not the voice plays, and even
        // after a crash.
        EXPECT_EQ(rig.race.lap_flashes, 1);
    }
}

TEST_F(PlayerDriver, FinishVoices)
{
    int network_stand_in = 0;   // the message interface is only compared with null
    IoInterface* network = reinterpret_cast<IoInterface*>(&network_stand_in);
    struct Case {
        const char* name;
        IoInterface* io;
        bool destroyed;
        int position;
        std::vector<std::int32_t> voices;
        int lap_flashes;
    };
    // Places 1 to 8 each add a place voice; 9 adds none. A crash replaces the place voice with
    // voice_you_crashed and skips the lap flash. With a network interface only voice_race_over
    // plays.
    const Case cases[] = {
        {"first",     nullptr, false, 1, {HUD::voice_race_over, HUD::voice_you_came_in, HUD::voice_first}, 1},
        {"third",     nullptr, false, 3, {HUD::voice_race_over, HUD::voice_you_came_in, HUD::voice_first + 2}, 1},
        {"eighth",    nullptr, false, 8, {HUD::voice_race_over, HUD::voice_you_came_in, 17}, 1},
        {"no place",  nullptr, false, 9, {HUD::voice_race_over, HUD::voice_you_came_in}, 1},
        {"crashed",   nullptr, true,  2, {HUD::voice_race_over, HUD::voice_you_crashed}, 0},
        {"network",   network, false, 1, {HUD::voice_race_over}, 0},
        {"net crash", network, true,  1, {HUD::voice_race_over}, 0},
    };
    for (const Case& k : cases) {
        start(pro);
        voice_queue().clear();
        rig.race.lap_flashes = 0;
        rig.race.reported.clear();
        driver->_io = k.io;
        driver->_destroyed = k.destroyed ? 1 : 0;
        driver->_race_position = k.position;
        driver->finish();
        EXPECT_EQ(driver->_retired, 1) << k.name;
        EXPECT_EQ(model->positional_switches, 1) << k.name;
        EXPECT_EQ(rig.race.reported, std::vector<SpeederController*>{driver.get()}) << k.name;
        EXPECT_EQ(voices(), k.voices) << k.name;
        EXPECT_EQ(rig.race.lap_flashes, k.lap_flashes) << k.name;
        driver->_io = nullptr;
    }
}

// The explosion in a frame finishes through the driver, once.
TEST_F(PlayerDriver, OverheatingFinishesAsCrashed)
{
    // Heat above the maximum makes the next frame explode the speeder. The driver then finishes as
    // crashed.
    driver->_heat = p().max_heat + 1.0f;
    frame();
    EXPECT_EQ(driver->_destroyed, 1);
    EXPECT_EQ(model->explosions, 1);
    EXPECT_EQ(rig.race.reported.size(), 1u);
    EXPECT_EQ(voices(), (std::vector<std::int32_t>{HUD::voice_race_over, HUD::voice_you_crashed}));
    // The frames after the explosion run the post-finish drive and do not report the driver again.
    frames(3);
    EXPECT_EQ(rig.race.reported.size(), 1u) << "the post-finish drive runs after";
}

TEST_F(PlayerDriver, SteadyFrameAllocatesNothing)
{
    driver->_fuel = p().booster_max_fuel;
    set_axis(thrust, 1.0f);
    set_axis(roll, 0.3f);
    press(booster);
    // Space is reserved so that the fake race's push_backs during the measured frames do not count
    // as the driver's allocations.
    rig.race.boost_tints.reserve(200);   // the fake race's record, not the driver's
    // Fifty frames to warm up: the boost is running and any first-time allocations happen before
    // counting starts.
    frames(50);
    ASSERT_FALSE(rig.race.boost_tints.empty()) << "boosting by now";
    const long before = test::heap_allocations();
    for (int i = 0; i < 50; ++i) {
        // The heat is cleared every frame, so an explosion never interrupts the steady boost being
        // measured.
        driver->_heat = 0.0f;
        frame();
    }
    EXPECT_EQ(test::heap_allocations(), before);
}

// What the driver asks of the real speeder: the roll for its sounds and the
// cameras, and the switch to positional engine sound at the finish.
using PlayerSpeeder = test::SpeederFixture;

TEST_F(PlayerSpeeder, RollInputFeedsTheRollSoundAndTheCameras)
{
    Speeder& s = build(1);
    s.set_roll_input(-0.4f);
    // The sound takes the absolute roll, while the input and roll() keep its sign.
    EXPECT_FLOAT_EQ(s._sounds._roll, 0.4f) << "the sound takes the magnitude";
    EXPECT_FLOAT_EQ(s._roll_input, -0.4f);
    EXPECT_FLOAT_EQ(s.roll(), -0.4f);
}

TEST_F(PlayerSpeeder, FinishSwitchesALocalSetToPositionalSound)
{
    struct Case {
        const char* name;
        int local;
        bool running;
        int positional_plays;   // of the first positional engine sound
    };
    const Case cases[] = {
        {"local, running",   1, true,  1},   // restarted on the positional sounds
        {"local, stopped",   1, false, 0},   // only marked
        {"opponent, running", 0, true, 1},  // left as it is, not restarted
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The engine sound option is set before each build, so every speeder is built under the
        // same sound setting.
        context()._options._engine_sound = 2;
        Speeder& s = build(k.local);
        s._sound_mode = Speeder::sound_mode_full;
        if (k.running)
            s._sounds.start();
        // Only a local speeder's running set is expected to play its plain engine clip before the
        // switch.
        if (k.running && k.local == 1) {
            ASSERT_TRUE(s._sounds.clip(SpeederSounds::clip_engine_1).is_playing());
        }
        s.use_positional_sound();
        // After the switch the set is no longer local in every case, and keeps its running flag.
        EXPECT_EQ(s._sounds._local, 0);
        EXPECT_EQ(s._sounds._running, k.running);
        EXPECT_FALSE(s._sounds.clip(SpeederSounds::clip_engine_1).is_playing()) << "the plain clips are silent";
        const test::RecordedVoice* positional = sounds.find(s.speed_sound_1().voice());
        ASSERT_NE(positional, nullptr);
        EXPECT_EQ(positional->playing, k.running);
        // A stopped local set is only marked and not played. A running set plays its first
        // positional engine sound once.
        EXPECT_EQ(positional->plays, k.positional_plays);
        // The built speeders are cleared, so each case builds its speeder in an empty fixture.
        speeders.clear();
    }
}

}  // namespace
