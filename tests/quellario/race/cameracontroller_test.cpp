/*
 * Tests the race camera controllers against a speeder posed on the rig's oval track. The fixture
 * places one test controller on the curve, banks it a little and poses its model 7 units higher.
 * Each test then builds one camera kind, calls update with hand-made frame times and checks where
 * the vlx::Camera ends up and which way it faces. Expected points are built from the controller's
 * axes (o), the drawn model's axes (s) and the nearest points on the curve's first path, so no
 * clock is read.
 */
#include "../speeder/speederrig.h"
#include "quellario/race/cameracontroller.h"
#include "vexlor/camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

void expect_near(const vlx::Vector3& actual, const vlx::Vector3& expected, float tolerance,
                 const std::string& what = std::string())
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The camera looks along minus its z axis, so its z axis points from the
// target back to the camera; its x axis lies across up.
void expect_looks_at(const vlx::Camera& camera, const vlx::Vector3& target, const vlx::Vector3& up,
                     const std::string& what = std::string())
{
    const vlx::Vector3 back = vlx::normalized(camera.position - target);
    expect_near(camera.local_matrix.row(2), back, 1e-4f, what + " view axis");
    // A row 0 at right angles to up means the camera has no roll; a positive row 1 along up means
    // it is not upside down.
    EXPECT_NEAR(vlx::dot(camera.local_matrix.row(0), up), 0.0f, 1e-4f) << what << " level";
    EXPECT_GT(vlx::dot(camera.local_matrix.row(1), up), 0.0f) << what << " upright";
}

// Controllers on the rig's oval. The cameras read no clock, and the camera
// man's tests in this program keep their own engine timer, so the rig's
// process-wide headless timer is left out.
class OvalRig {
public:
    OvalRig() { vlx::build_sqrt_table(); }

    test::TestController& add(int kind = SpeederController::base)
    {
        models.push_back(std::make_unique<test::FakeModel>(block));
        controllers.push_back(std::make_unique<test::TestController>(race, *models.back(), kind));
        race.controllers.push_back(controllers.back().get());
        place(*controllers.back(), 0.5f * static_cast<float>(controllers.size()));
        return *controllers.back();
    }

    const vlx::BezierGroup& curve() const { return *race.track_.curve_group; }

    // Upright, facing along the track, 340 cm below the curve at param.
    void place(SpeederController& c, float param) const
    {
        vlx::Matrix4 m = vlx::Matrix4::identity();
        // Row 2 is minus the tangent, so the speeder's minus z, its forward direction, runs along
        // the track; row 1 keeps the identity's world up, and row 0 is that up crossed with back.
        const vlx::Vector3 back = vlx::normalized(-curve().tangent(param, 0));
        m.set_row(2, back);
        m.set_row(0, vlx::cross({0, 1, 0}, back));
        m.set_translation(curve().position(param, 0) - vlx::Vector3{0, 340.0f, 0});
        c.set_state(m.m);
    }

    SpeederParameters block = test::new_pilot_parameters();
    test::FakeRace race;
    std::vector<std::unique_ptr<test::FakeModel>> models;
    std::vector<std::unique_ptr<test::TestController>> controllers;
};

class CameraControllerTest : public ::testing::Test {
protected:
    // c and node bind to the first controller and its model; the body below moves that controller
    // from param 0.5 to 3.2.
    CameraControllerTest() : c(rig.add()), node(rig.models.back()->model)
    {
        // Banked a little, so that the model's up axis is not the world's.
        rig.place(c, 3.2f);
        // Only the three axis rows of the product are copied back, so the translation set by place
        // is kept.
        vlx::Matrix4 bank;
        bank.set_rotation(0.0f, 0.0f, 0.2f);
        const vlx::Matrix4 turned = bank * c._state.orientation;
        for (int row = 0; row < 3; ++row)
            c._state.orientation.set_row(row, turned.row(row));
        pose_model();
        // An arbitrary start, so that a test can tell whether update moved the camera.
        camera.position = {1.0f, 2.0f, 3.0f};
    }

    // The model as the controller draws it: its orientation, and its
    // position with a hover wobble, so that Pc and Ps differ.
    void pose_model()
    {
        node.local_matrix = c._state.orientation;
        // The 7-unit lift lets a test tell whether a camera works from node.position or from
        // c._state.position.
        node.position = c._state.position + vlx::Vector3{0.0f, 7.0f, 0.0f};
    }

    vlx::Vector3 closest(const vlx::Vector3& a) const
    {
        vlx::Vector3 point;
        // Only the nearest point is wanted; the other outputs of find_closest are passed as null.
        rig.curve().paths.front().find_closest(a, nullptr, &point, nullptr, nullptr);
        return point;
    }

    static vlx::FrameTime frame(double time, double delta)
    {
        vlx::FrameTime ft;
        ft.time = time;
        ft.delta = delta;
        return ft;
    }

    // o reads the controller's axes and s the drawn model's; pose_model makes them equal, but s
    // follows node wherever a test moves it.
    vlx::Vector3 o(int row) const { return c._state.axis(row); }
    vlx::Vector3 s(int row) const { return node.local_matrix.row(row); }

    OvalRig rig;
    test::TestController& c;
    vlx::Object3D& node;
    vlx::Camera camera;
};

TEST_F(CameraControllerTest, KindsCarryTheirShakeFactorsAndTheirTarget)
{
    struct Case {
        std::unique_ptr<CameraController> camera;
        float shake;
    };
    // Only the cockpit and the two chase cameras shake; every other kind carries a factor of zero.
    Case cases[] = {
        {std::make_unique<InsideCamera>(&camera, &c), 0.003f},
        {std::make_unique<Behind1Camera>(&camera, &c), 0.001f},
        {std::make_unique<Behind2Camera>(&camera, &c), 0.001f},
        {std::make_unique<SpinningCamera>(&camera, &c), 0.0f},
        {std::make_unique<WaitCamera>(&camera, &c), 0.0f},
        {std::make_unique<DoneArcadeCamera>(&camera, &c), 0.0f},
        {std::make_unique<DoneCamera>(&camera, &c), 0.0f},
    };
    test::TestController& other = rig.add(SpeederController::computer);
    for (Case& k : cases) {
        // The dynamic type's name labels each failure with the camera kind.
        const char* kind = typeid(*k.camera).name();
        EXPECT_FLOAT_EQ(k.camera->_shake_factor, k.shake) << kind;
        EXPECT_EQ(k.camera->_camera_object, &camera) << kind;
        EXPECT_EQ(k.camera->target(), &c) << kind;
        k.camera->set_target(&other);
        EXPECT_EQ(k.camera->target(), &other) << kind;
    }
}

TEST_F(CameraControllerTest, InsideCameraTurnsTheCockpitByTheRollInput)
{
    InsideCamera inside(&camera, &c);
    // A computer's speeder never has a roll input; the player's is -1 to 1.
    for (float roll : {0.0f, 1.0f, -1.0f, 0.5f}) {
        rig.models.back()->roll_input = roll;
        node.hidden = true;
        camera.dirty = 0;
        inside.update(frame(1.0, 0.02));
        const std::string what = "roll " + std::to_string(roll);
        // Expected turn angle: a roll of 1 gives 0.14323944, a roll of 0.5 gives half that.
        const float turn = 0.001f * 143.23944f * roll;
        const vlx::Matrix4& m = camera.local_matrix;
        // With no roll the camera's matrix must be exactly the speeder's orientation, element for
        // element.
        if (roll == 0.0f) {
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(m.m[i], c._state.orientation.m[i]) << what << " element " << i;
        }
        // A turn about the up axis: up stays, the view axis swings sideways.
        expect_near(m.row(1), o(1), 1e-6f, what + " up");
        EXPECT_NEAR(vlx::dot(m.row(2), o(2)), std::cos(turn), 1e-6f) << what;
        EXPECT_NEAR(vlx::dot(m.row(2), o(0)), std::sin(turn), 1e-6f) << what;
        // The eye sits 150 units from the model along the view direction and 50 up.
        expect_near(camera.position, node.position - 150.0f * m.row(2) + 50.0f * m.row(1), 1e-2f, what);
        EXPECT_TRUE(node.hidden) << what << ": the cockpit camera leaves the hidden flag alone";
        EXPECT_NE(camera.dirty, 0u) << what;
    }
}

TEST_F(CameraControllerTest, ChaseCamerasRideTheCurveAtASpeedDependentDistance)
{
    // Inputs that give the full distance range: about 8333 for the near camera and about 13889 for
    // the far one.
    const float near_full = 1.0f / 0.00012f;
    const float far_full = 1.0f / 0.000072f;
    struct Case {
        const char* name;
        bool far;
        bool attached;
        float ride_speed;
        vlx::Vector3 velocity;
        float distance;
    };
    // The near camera spans 300 to 400 and the far one 600 to 900, scaled by speed and clamped at
    // both ends. An attached speeder uses its ride speed and ignores its velocity (350 in the
    // second case despite 90000); a detached one uses its speed, so (3000, 0, 4000) has length
    // 5000, giving 300 + 100 * 5000 * 0.00012 = 360.
    const Case cases[] = {
        {"near at rest", false, true, 0.0f, {}, 300.0f},
        {"near attached rides its ride speed", false, true, 0.5f * near_full, {0, 0, 90000}, 350.0f},
        {"near reaches its far end", false, true, near_full, {}, 400.0f},
        {"near stays at its far end", false, true, 3.0f * near_full, {}, 400.0f},
        {"near reversing stays near", false, true, -near_full, {}, 300.0f},
        {"near detached follows its velocity", false, false, 90000.0f, {3000, 0, 4000}, 360.0f},
        {"far at rest", true, true, 0.0f, {}, 600.0f},
        {"far detached at half", true, false, 0.0f, {0, 0.5f * far_full, 0}, 750.0f},
        {"far reaches its far end", true, true, far_full, {}, 900.0f},
        {"far stays at its far end", true, false, 0.0f, {2.0f * far_full, 0, 0}, 900.0f},
    };
    for (const Case& k : cases) {
        c._attached = k.attached ? 1 : 0;
        c._ride_speed = k.ride_speed;
        c._state.velocity = k.velocity;
        node.hidden = true;
        std::unique_ptr<CameraController> chase;
        if (k.far) {
            auto far = std::make_unique<Behind2Camera>(&camera, &c);
            far->_guide_curve = &rig.curve().paths.front();
            chase = std::move(far);
        } else {
            auto near = std::make_unique<Behind1Camera>(&camera, &c);
            near->_guide_curve = &rig.curve().paths.front();
            chase = std::move(near);
        }
        chase->update(frame(1.0, 0.02));
        // The eye is the curve point nearest to distance units behind the model, lowered 100 along
        // the model's up; it looks at a point 500 ahead of the model and 250 up.
        expect_near(camera.position, closest(c._state.position + k.distance * s(2)) - 100.0f * s(1), 1e-2f, k.name);
        expect_looks_at(camera, node.position - 500.0f * s(2) + 250.0f * s(1), s(1), k.name);
        // A chase camera unhides the model that the cockpit camera leaves hidden.
        EXPECT_FALSE(node.hidden) << k.name;
    }
}

// Without a _guide_curve, update changes nothing: the position, the matrix, the dirty flag and the
// model's hidden flag all stay as they were.
TEST_F(CameraControllerTest, ChaseCameraWithoutGuideCurveLeavesTheCameraAlone)
{
    Behind1Camera near(&camera, &c);
    Behind2Camera far(&camera, &c);
    camera.local_matrix.set_rotation(0.1f, 0.2f, 0.3f);
    const vlx::Camera before(camera);
    node.hidden = true;
    for (CameraController* chase : {static_cast<CameraController*>(&near), static_cast<CameraController*>(&far)}) {
        camera.dirty = 0;
        chase->update(frame(1.0, 0.02));
        expect_near(camera.position, before.position, 0.0f);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(camera.local_matrix.m[i], before.local_matrix.m[i]);
        EXPECT_EQ(camera.dirty, 0u);
        EXPECT_TRUE(node.hidden);
    }
}

TEST_F(CameraControllerTest, SpinningCameraTurnsOneFixedStepPerUpdate)
{
    // One fixed turn of 0.03 about each axis per update, whatever the frame's length.
    vlx::Matrix4 step;
    step.set_rotation(0.03f, 0.03f, 0.03f);
    SpinningCamera slow(&camera, &c);
    vlx::Camera other_camera;
    SpinningCamera fast(&other_camera, &c);

    // The first update already turns by one step from (130, 130, 130).
    vlx::Vector3 offset = vlx::transform_direction({130.0f, 130.0f, 130.0f}, step);
    for (int n = 1; n <= 50; ++n) {
        const std::string what = "update " + std::to_string(n);
        slow.update(frame(n * 0.1, 0.1));
        fast.update(frame(n * 0.001, 0.001));
        expect_near(camera.position, c._state.position + offset, 0.05f, what);
        // The two cameras get deltas a hundred times apart yet must agree exactly, so the turn is
        // counted per update, not per second.
        expect_near(other_camera.position, camera.position, 0.0f, what + ": the frame's length does not count");
        // A rotation keeps length, so the offset stays 130 * sqrt(3), about 225.17.
        EXPECT_NEAR(vlx::length(camera.position - c._state.position), 130.0f * std::sqrt(3.0f), 0.05f) << what;
        expect_looks_at(camera, c._state.position, o(1), what);
        offset = vlx::transform_direction(offset, step);
    }
}

TEST_F(CameraControllerTest, WaitCameraSwaysAroundAFixedPointAheadOfTheSpeeder)
{
    WaitCamera wait(&camera, &c);
    // The base point is fixed at construction: the curve point nearest to 500 units ahead of the
    // speeder.
    const vlx::Vector3 base = closest(c._state.position - 500.0f * o(2));
    expect_near(wait._base_point, base, 1e-3f);
    expect_near(camera.position, base, 1e-3f, "placed at construction");
    expect_looks_at(camera, c._state.position, o(1), "at construction");

    // Whoever it follows later and wherever the speeder goes, the points stay.
    const vlx::Vector3 look = c._state.position;
    const vlx::Vector3 up = o(1);
    test::TestController& other = rig.add(SpeederController::computer);
    wait.set_target(&other);
    rig.place(c, 10.0f);
    pose_model();

    struct Case {
        double time, delta;
    };
    // The sway depends only on the frame's time, so zero, huge and negative deltas and a negative
    // time all still land on the formula.
    for (const Case& k : {Case{0.0, 0.0}, Case{kPi / 2.0, 0.02}, Case{2.5, 7.0}, Case{-1.0, 0.0}}) {
        const std::string what = "time " + std::to_string(k.time);
        wait.update(frame(k.time, k.delta));
        const float t = static_cast<float>(k.time);
        // At time 0 the eye is 20 units along world x and 30 along z from the base; at pi/2 it is
        // 20 up.
        expect_near(camera.position, base + vlx::Vector3{20 * std::cos(t), 20 * std::sin(t), 30 * std::cos(t)}, 1e-3f,
                    what);
        expect_looks_at(camera, look, up, what);
    }
    // The look point and up were taken at construction and survive both the retarget and the
    // speeder's move.
    expect_near(wait._look_point, look, 0.0f);
    expect_near(wait._up, up, 0.0f);
}

TEST_F(CameraControllerTest, ArcadeCameraSwingsInFrontOfTheSpeederEveryEightSeconds)
{
    DoneArcadeCamera arcade(&camera, &c);
    auto pose_at = [&](float angle) {
        // At angle 0 the eye is 250 to the side and 250 ahead; at pi/2 it widens to 300 to the
        // side and comes in to 200 ahead, always 150 up.
        const float a = 250.0f + 50.0f * std::sin(angle);
        const float b = 250.0f - 50.0f * std::sin(angle);
        return node.position + a * s(0) + 150.0f * s(1) - b * s(2);
    };
    node.hidden = true;
    arcade.update(frame(0.0, 0.0));
    expect_near(camera.position, pose_at(0.0f), 1e-2f, "start");
    expect_looks_at(camera, node.position, s(1), "start");
    EXPECT_FALSE(node.hidden);

    // 80 updates of 0.1 s make 8 s and one full turn, so the angle reaches pi/2 after 2 s and
    // stays within 0 to 2 pi on every update.
    for (int n = 1; n <= 80; ++n) {
        arcade.update(frame(n * 0.1, 0.1));
        EXPECT_GE(arcade._angle, 0.0f);
        EXPECT_LT(arcade._angle, 2.0f * kPi);
        if (n == 20)
            expect_near(camera.position, pose_at(kPi / 2.0f), 0.05f, "after 2 s: widest to the side");
    }
    expect_near(camera.position, pose_at(0.0f), 0.05f, "after 8 s: back at the start pose");

    // The pose is relative to the speeder, wherever it goes.
    rig.place(c, 7.0f);
    pose_model();
    arcade.update(frame(8.0, 0.0));
    expect_near(camera.position, pose_at(arcade._angle), 1e-2f, "moved speeder");

    // A frame of days still leaves a proper angle, at once.
    const auto started = std::chrono::steady_clock::now();
    arcade.update(frame(1e9, 1e9));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_GE(arcade._angle, 0.0f);
    EXPECT_LT(arcade._angle, 2.0f * kPi);
}

TEST_F(CameraControllerTest, FinishCameraGlidesAlongTheCurveAndSlowsDown)
{
    // Minus z is forward, so this velocity moves the speeder along the track at 2000.
    const vlx::Vector3 v = -2000.0f * o(2);   // forward along the track
    c._state.velocity = v;
    DoneCamera done(&camera, &c);
    // Placed on the curve 1000 behind the speeder, looking at the curve point nearest to it.
    expect_near(camera.position, closest(c._state.position + 1000.0f * o(2)), 1e-3f, "placed behind");
    expect_near(done._look_point, closest(c._state.position), 1e-3f);
    expect_looks_at(camera, done._look_point, o(1), "at construction");
    expect_near(done._velocity, v, 0.0f);

    // A new target changes neither the velocity nor the points.
    test::TestController& other = rig.add(SpeederController::computer);
    done.set_target(&other);
    expect_near(done._velocity, v, 0.0f);

    vlx::Vector3 before = camera.position;
    for (int n = 1; n <= 20; ++n) {
        done.update(frame(n * 0.1, 0.1));
        // Every update moves the eye further along the original velocity while keeping it within
        // 0.5 of the curve.
        EXPECT_GT(vlx::dot(camera.position - before, v), 0.0f) << "update " << n << " moves on";
        expect_near(closest(camera.position), camera.position, 0.5f, "stays on the curve");
        expect_looks_at(camera, done._look_point, o(1), "update " + std::to_string(n));
        before = camera.position;
        if (n == 10) {
            EXPECT_NEAR(vlx::length(done._velocity), 0.2f * 2000.0f, 0.5f) << "after 1 s";
        }
    }
    // The speed drops to a fifth per second: 2000 becomes 400 after 1 s and 80 after 2 s.
    EXPECT_NEAR(vlx::length(done._velocity), 0.04f * 2000.0f, 0.1f) << "after 2 s";
}

}  // namespace
