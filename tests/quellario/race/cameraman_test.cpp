/*
 * Tests how CameraMan picks, switches, moves and shakes its camera controller, and how it updates
 * and draws its HUD. The fixture adds one racer at (100, 200, 300) and copies that pose into the
 * first racer's model, which the cameras follow. make_man builds a fresh camera man, sets the
 * HUD's player and points any camera at that racer. step advances a shared clock. draws_in_update
 * counts the random numbers one update takes, and drawn_by counts what one render records. Shake
 * is checked three ways: by the number of draws, by exact angles for a fixed seed, and by the
 * range of the angles.
 */
#include "../hud/hudfixture.h"
#include "quellario/race/cameraman.h"
#include "support/allocationcounter.h"
#include "vexlor/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

// The expected effect of set_camera on the model's hidden flag: forced true, forced false, or left
// as it was before the switch.
enum class Hidden { set, cleared, kept };
// Marks a case whose view mode must keep the start value the test wrote.
constexpr int kKeptView = -1;

class CameraManTest : public test::HUDFixture {
protected:
    void SetUp() override
    {
        HUDFixture::SetUp();
        // model() reads racers.front(), and the pose copied into it below is this racer's state.
        followed = &add_racer("ACE");
        vlx::Matrix4 m = vlx::Matrix4::identity();
        m.set_translation({100.0f, 200.0f, 300.0f});
        // set_state takes the raw matrix elements, so the racer sits at (100, 200, 300) with no
        // rotation.
        followed->set_state(m.m);
        // The model gets the same orientation and position as the racer's state, so a camera
        // following either sees one pose.
        model().local_matrix = followed->_state.orientation;
        model().position = followed->_state.position;
    }

    void TearDown() override
    {
        // The camera man is built from the fixture's race, camera and font, so it is released
        // before the fixture tears those down.
        man.reset();
        HUDFixture::TearDown();
    }

    vlx::Object3D& model() { return racers.front()->model.model; }

    // A camera man over the player, following it as the race has it follow.
    CameraMan& make_man(int type = 1, SpeederController* first = nullptr)
    {
        // The old camera man is destroyed before the new one is built, so two never exist at once.
        man.reset();
        man = std::make_unique<CameraMan>(race, camera, *font, type, first);
        man->_hud._player = followed;
        // A type that builds no camera leaves _camera null, so the target can only be set when a
        // camera exists.
        if (man->_camera)
            man->_camera->set_target(followed);
        return *man;
    }

    vlx::FrameTime step(double delta = 0.02)
    {
        // The clock starts at 1.0 and only grows, so each frame's time is later than the last.
        clock += delta;
        vlx::FrameTime ft;
        ft.time = clock;
        ft.delta = delta;
        return ft;
    }

    // How many numbers the generator gave out during one camera man update.
    int draws_in_update(CameraMan& cm, const vlx::FrameTime& frame)
    {
        constexpr unsigned seed = 4711;
        // Seed, run one update, then take the number that would come next.
        vlx::srand(seed);
        cm.update(frame);
        const int next = vlx::rand();
        // Replay the same sequence from the seed and find the position of that next number. For
        // example, if the update drew six numbers, the next number is the seventh in the sequence,
        // at index 6, so the result is 6. The result is -1 if it is not found in 1000 draws.
        vlx::srand(seed);
        for (int n = 0; n < 1000; ++n) {
            if (vlx::rand() == next)
                return n;
        }
        return -1;
    }

    // Renders the camera man alone; the number of atoms drawn.
    std::size_t drawn_by(CameraMan& cm)
    {
        // Clears earlier records so the count covers only this render.
        device->forget_drawn();
        device->begin_scene();
        cm.render(*device);
        device->end_scene();
        return device->drawn.size();
    }

    // The guide curve that both behind cameras are expected to hold: the first path of the track's
    // curve.
    const vlx::BezierPath* sky_town_curve() const { return &track->_curve._curve->paths.front(); }

    test::TestController* followed = nullptr;
    std::unique_ptr<CameraMan> man;
    double clock = 1.0;
};

TEST_F(CameraManTest, ConstructorBuildsTheFirstCameraByType)
{
    struct Case {
        int type;
        const std::type_info* kind;   // null: no camera
        bool hides;
    };
    // Types 1 to 6 build a camera at construction, while 7, 0 and 9 build none (7 only gets a
    // camera through set_camera). Only the inside camera hides the model.
    const Case cases[] = {
        {1, &typeid(InsideCamera), true},      {2, &typeid(Behind1Camera), false},
        {3, &typeid(Behind2Camera), false},    {4, &typeid(SpinningCamera), false},
        {5, &typeid(WaitCamera), false},       {6, &typeid(DoneArcadeCamera), false},
        {7, nullptr, false},                   {0, nullptr, false},
        {9, nullptr, false},
    };
    for (const Case& k : cases) {
        const std::string what = "type " + std::to_string(k.type);
        // Shown before each case, so a hides of false proves the constructor left the flag alone.
        model().hidden = false;
        CameraMan& cm = make_man(k.type, followed);
        EXPECT_EQ(cm._type, k.type) << what;
        EXPECT_EQ(cm._race, &race) << what;
        // Even type 1, which hides the model, leaves the view mode at 0 when it is built.
        EXPECT_EQ(cm._hud._view_mode, 0) << what << ": the constructor leaves the view mode";
        EXPECT_EQ(model().hidden, k.hides) << what;
        if (k.kind == nullptr) {
            EXPECT_EQ(cm._camera, nullptr) << what;
            continue;
        }
        ASSERT_NE(cm._camera, nullptr) << what;
        EXPECT_EQ(std::type_index(typeid(*cm._camera)), std::type_index(*k.kind)) << what;
        EXPECT_EQ(cm._camera->_camera_object, &camera) << what;
        EXPECT_EQ(cm._camera->target(), followed) << what;
        if (auto* near = dynamic_cast<Behind1Camera*>(cm._camera.get())) {
            EXPECT_EQ(near->_guide_curve, sky_town_curve());
        }
        if (auto* far = dynamic_cast<Behind2Camera*>(cm._camera.get())) {
            EXPECT_EQ(far->_guide_curve, sky_town_curve());
        }
    }
}

TEST_F(CameraManTest, RaceStyleConstructionFollowsNobodyUntilTheRaceSetsATarget)
{
    model().hidden = false;
    // Built directly, without make_man, so neither the player nor a target is wired in. The camera
    // exists but follows no one, and the model stays shown.
    man = std::make_unique<CameraMan>(race, camera, *font, 1, nullptr);
    ASSERT_NE(man->_camera, nullptr);
    EXPECT_EQ(man->_camera->target(), nullptr);
    EXPECT_FALSE(model().hidden);
    EXPECT_EQ(man->_hud._player, nullptr);
}

TEST_F(CameraManTest, SetCameraSwitchesKindAndKeepsTheFollowedSpeeder)
{
    struct Case {
        int type;
        const std::type_info* kind;   // null: the old camera stays
        Hidden hidden;
        int view;
    };
    // Through set_camera, type 7 does build a DoneCamera. Types 0 and 9 keep whatever camera was
    // there.
    const Case cases[] = {
        {1, &typeid(InsideCamera), Hidden::set, 0},
        {2, &typeid(Behind1Camera), Hidden::cleared, 1},
        {3, &typeid(Behind2Camera), Hidden::cleared, 1},
        {4, &typeid(SpinningCamera), Hidden::cleared, 1},
        {5, &typeid(WaitCamera), Hidden::kept, kKeptView},
        {6, &typeid(DoneArcadeCamera), Hidden::kept, kKeptView},
        {7, &typeid(DoneCamera), Hidden::cleared, 2},
        {0, nullptr, Hidden::kept, kKeptView},
        {9, nullptr, Hidden::kept, kKeptView},
    };
    // From every kind the switch starts at, with the speeder shown and hidden.
    CameraMan& cm = make_man();
    // Seven starting kinds times nine cases times shown and hidden gives 126 switches.
    for (int from = 1; from <= 7; ++from) {
        for (const Case& k : cases) {
            for (bool was_hidden : {false, true}) {
                const std::string what =
                    std::to_string(from) + " -> " + std::to_string(k.type) + (was_hidden ? " hidden" : " shown");
                // The starting kind is set before the hidden flag and view mode, so the switch
                // under test is the only thing that changes them.
                cm.set_camera(from);
                model().hidden = was_hidden;
                const int start_view = 5;   // no real mode, so that "kept" shows
                cm._hud._view_mode = start_view;
                // Kept so that types 0 and 9 can be shown to leave the very same controller in
                // place.
                const CameraController* old = cm._camera.get();

                cm.set_camera(k.type);

                EXPECT_EQ(cm._type, k.type) << what;
                ASSERT_NE(cm._camera, nullptr) << what;
                if (k.kind == nullptr) {
                    EXPECT_EQ(cm._camera.get(), old) << what;
                } else {
                    EXPECT_EQ(std::type_index(typeid(*cm._camera)), std::type_index(*k.kind)) << what;
                }
                EXPECT_EQ(cm._camera->target(), followed) << what;
                EXPECT_EQ(cm._camera->_camera_object, &camera) << what;
                // Turns the table's Hidden value into the flag expected after this switch.
                const bool hidden = k.hidden == Hidden::set ? true : k.hidden == Hidden::cleared ? false : was_hidden;
                EXPECT_EQ(model().hidden, hidden) << what;
                EXPECT_EQ(cm._hud._view_mode, k.view == kKeptView ? start_view : k.view) << what;
                if (auto* near = dynamic_cast<Behind1Camera*>(cm._camera.get())) {
                    EXPECT_EQ(near->_guide_curve, sky_town_curve()) << what;
                }
                if (auto* far = dynamic_cast<Behind2Camera*>(cm._camera.get())) {
                    EXPECT_EQ(far->_guide_curve, sky_town_curve()) << what;
                }
            }
        }
    }
}

TEST_F(CameraManTest, SettingTheCurrentTypeAgainRestartsItsMotion)
{
    // Shake is off, so the camera's position comes from the kind's own motion alone.
    context->_options._shake_camera = false;
    for (int type : {4, 6}) {
        const std::string what = "type " + std::to_string(type);
        CameraMan& cm = make_man();
        cm.set_camera(type);
        cm.update(step(0.5));
        const vlx::Vector3 first = camera.position;
        cm.update(step(0.5));
        const vlx::Vector3 second = camera.position;
        // The spinning step turns about an axis close to the camera's own
        // offset (1, 1, 1), so it moves only a little each update.
        EXPECT_GT(vlx::length(second - first), 0.1f) << what << " moves on";

        cm.set_camera(type);
        // The clock has moved on since the first update, so matching the first position within
        // 1e-3 means the restart reset the kind's motion, whatever the clock says.
        cm.update(step(0.5));
        EXPECT_NEAR(vlx::length(camera.position - first), 0.0f, 1e-3f) << what << " starts over";
    }
}

TEST_F(CameraManTest, BuiltWithoutACameraSwitchesOnItsOwnCameraObjectAndFollowed)
{
    // Type 7 at construction builds no camera, yet the man still holds the camera object and the
    // followed speeder for a later switch.
    CameraMan& cm = make_man(7, followed);
    ASSERT_EQ(cm._camera, nullptr);
    // An update with no camera works the HUD only, with nothing to move.
    cm.update(step());   // the display only
    cm.set_camera(4);
    ASSERT_NE(cm._camera, nullptr);
    EXPECT_EQ(cm._camera->_camera_object, &camera);
    EXPECT_EQ(cm._camera->target(), followed);
}

TEST_F(CameraManTest, TypeZeroFreezesEverythingAndOtherValuesOnlyStoreTheType)
{
    context->_options._shake_camera = false;
    CameraMan& cm = make_man();
    cm.update(step());
    EXPECT_GT(drawn_by(cm), 0u);

    // Type 0: the camera stays where it is, the display neither updates nor draws.
    cm.set_camera(0);
    const CameraController* kept = cm._camera.get();
    const vlx::Vector3 frozen = camera.position;
    const std::string speed_text = cm._hud._speed_text.text;
    // The speed and the model position both change, so any update of the HUD or the camera would
    // show.
    followed->_speed = 20000.0f;
    model().position = model().position + vlx::Vector3{500.0f, 0.0f, 0.0f};
    cm.update(step());
    EXPECT_EQ(cm._camera.get(), kept);
    // A tolerance of zero: the camera must not move at all.
    EXPECT_NEAR(vlx::length(camera.position - frozen), 0.0f, 0.0f);
    EXPECT_EQ(cm._hud._speed_text.text, speed_text);
    EXPECT_EQ(drawn_by(cm), 0u);

    // Type 9: stored, the camera kept, and the work goes on as before.
    cm.set_camera(9);
    EXPECT_EQ(cm._type, 9);
    EXPECT_EQ(cm._camera.get(), kept);
    cm.update(step());
    // Under type 9 the camera follows the model again and moves the full 500 of the model's shift.
    EXPECT_NEAR(vlx::length(camera.position - frozen), 500.0f, 1e-2f);
    EXPECT_NE(cm._hud._speed_text.text, speed_text);
    EXPECT_GT(drawn_by(cm), 0u);
}

TEST_F(CameraManTest, DrawsTheDisplayOnlyWhileItIsVisible)
{
    CameraMan& cm = make_man();
    cm.update(step());
    EXPECT_GT(drawn_by(cm), 0u);
    cm._hud.visible = false;
    EXPECT_EQ(drawn_by(cm), 0u);
}

TEST_F(CameraManTest, ShakeOptionDrawsSixNumbersEveryFrameForEveryKind)
{
    // A shake large enough that a shaken matrix cannot match the unshaken one by chance.
    followed->_camera_shake = 5000.0f;
    CameraMan& cm = make_man();
    const vlx::FrameTime frame = step();
    for (int type = 1; type <= 7; ++type) {
        const std::string what = "type " + std::to_string(type);
        // What the kind alone sets for this frame, from a fresh start.
        cm.set_camera(type);
        // Only the controller is updated here, without the man's shake, to get the reference
        // matrix for this frame.
        cm._camera->update(frame);
        const vlx::Matrix4 unshaken = camera.local_matrix;

        context->_options._shake_camera = false;
        // Switching again restarts the kind, so the man's update below starts from the same state
        // as the reference did.
        cm.set_camera(type);
        EXPECT_EQ(draws_in_update(cm, frame), 0) << what;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(camera.local_matrix.m[i], unshaken.m[i]) << what << " without the option, element " << i;

        // Kinds without a shake factor draw all the same and stay unshaken.
        context->_options._shake_camera = true;
        cm.set_camera(type);
        // Six numbers are drawn even when the kind's shake factor is zero and nothing turns.
        EXPECT_EQ(draws_in_update(cm, frame), 6) << what;
        if (cm._camera->_shake_factor == 0.0f) {
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(camera.local_matrix.m[i], unshaken.m[i]) << what << " element " << i;
        }
    }
}

TEST_F(CameraManTest, ShakeTurnsByTheDrawnAnglesInRowVectorOrder)
{
    context->_options._shake_camera = true;
    followed->_camera_shake = 1000.0f;   // 3 degrees in the cockpit
    CameraMan& cm = make_man();   // inside; the speeder is upright, so the kind sets the identity
    constexpr unsigned seed = 99;
    vlx::srand(seed);
    cm.update(step());

    vlx::srand(seed);
    int draws[6];
    for (int& d : draws)
        d = vlx::rand();
    // The first three draws give the signs of the x, y and z angles, and the last three give their
    // sizes in reverse order: x takes draws[5] with the sign of draws[0].
    auto sign = [](int d) { return d <= 1073741823 ? 1.0f : -1.0f; };
    // s = 1000 × 0.003 = 3, the cockpit amplitude.
    const float s = 1000.0f * 0.003f;
    const float k = 8.1273235e-12f;
    vlx::Matrix4 expected;
    expected.set_rotation(static_cast<float>(draws[5]) * k * s * sign(draws[0]),
                          static_cast<float>(draws[4]) * k * s * sign(draws[1]),
                          static_cast<float>(draws[3]) * k * s * sign(draws[2]));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera.local_matrix.m[i], expected.m[i]) << "element " << i;
}

TEST_F(CameraManTest, ShakeAnglesStayWithinTheKindsAmplitude)
{
    context->_options._shake_camera = true;
    const float shake = 1000.0f;
    followed->_camera_shake = shake;
    struct Case {
        int type;
        float degrees;
    };
    // The inside camera allows 0.003 × 1000 = 3 degrees, and both behind cameras allow 1 degree.
    for (const Case& k : {Case{1, 0.003f * shake}, Case{2, 0.001f * shake}, Case{3, 0.001f * shake}}) {
        const std::string what = "type " + std::to_string(k.type);
        // In radians, 3 degrees is about 0.0524.
        const float bound = k.degrees * 3.14159265f / 180.0f;
        CameraMan& cm = make_man();
        cm.set_camera(k.type);
        vlx::srand(7);
        float largest = 0.0f;
        bool negative = false, positive = false;
        for (int frame = 0; frame < 150; ++frame) {
            // What the kind alone sets this frame, then the shaken result.
            vlx::Camera unshaken(camera);
            cm._camera->_camera_object = &unshaken;
            // A delta of zero keeps the kind from moving between its two updates, so the two
            // results differ only by the shake.
            cm._camera->update(step(0.0));
            cm._camera->_camera_object = &camera;
            cm.update(step(0.0));
            // The shake R with R x unshaken = shaken; rows of a rotation are orthonormal.
            vlx::Matrix4 inverse = unshaken.local_matrix;
            // The translation is cleared, so only the rotation is inverted.
            inverse.set_translation({});
            inverse.invert_orthonormal();
            vlx::Matrix4 r = camera.local_matrix * inverse;
            // set_rotation(x, y, z): element 2 is -sin y, 1 and 0 give z, 6 and 10 give x.
            const float angles[3] = {std::atan2(r.m[6], r.m[10]), std::asin(-r.m[2]), std::atan2(r.m[1], r.m[0])};
            for (float a : angles) {
                // 0.1% of slack for float rounding in atan2 and asin.
                EXPECT_LT(std::abs(a), bound * 1.001f) << what;
                largest = std::max(largest, std::abs(a));
                negative |= a < 0.0f;
                positive |= a > 0.0f;
            }
        }
        // Over 150 frames at least one angle must reach 90% of the bound, and both signs must
        // appear.
        EXPECT_GT(largest, 0.9f * bound) << what << ": the whole range is used";
        EXPECT_TRUE(negative && positive) << what;
    }
}

TEST_F(CameraManTest, ASteadyFrameAllocatesNothing)
{
    context->_options._shake_camera = true;
    followed->_camera_shake = 1000.0f;
    CameraMan& cm = make_man();
    for (int type = 1; type <= 7; ++type) {
        cm.set_camera(type);
        // Three warm-up updates after each switch keep one-time allocations out of the measured
        // frame.
        for (int n = 0; n < 3; ++n)
            cm.update(step());
        const vlx::FrameTime frame = step();
        const long before = test::heap_allocations();
        cm.update(frame);
        EXPECT_EQ(test::heap_allocations() - before, 0) << "type " << type;
    }
}

}  // namespace
