/*
 * Tests the race overlay that loads a stream holding a camera and named sign models, then shows
 * signs by mode, position and crash, queues countdown voices against the race clock and renders
 * the shown signs. Each test builds the overlay either from the sample data or from a stream it
 * writes itself with write_closure. It then drives set_mode, show_position, show_out, update and
 * render. Results are read back as a 16-flag string from shown(), as voice ids drained by
 * queued(), and from what the recording device was handed. The fixture's SetUp has to run before
 * any overlay is built, because the overlay reaches the device and the options through the
 * context.
 */
#include "quellario/race/raceclosure.h"

#include "quellario/hud/hud.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/frametime.h"
#include "vexlor/gamefixture.h"
#include "vexlor/imageparser.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/texture.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Sign = RaceClosure::Sign;

// The engine with the chains the signs use, the engine's classes, a
// recording device the context hands out, environmental audio on (so voices
// reach the queue) and an empty voice queue.
class RaceClosureTest : public test::GameFixture {
protected:
    // Each of the four chain names gets the same one-method line, for example "Gouraud { Method {
    // d3dff_transform shader White } }", and the whole text is parsed as render_methods.txt.
    void SetUp() override
    {
        GameFixture::SetUp();
        engine = std::make_unique<vlx::Engine>("");
        std::string methods;
        for (const char* chain : {"Gouraud", "Diffuse", "DiffuseSelfIllumination", "DiffuseEnvironmentalReflection"})
            methods += std::string(chain) + " { Method { d3dff_transform shader White } }\n";
        std::vector<unsigned char> bytes = test::bytes_of(methods);
        engine->render_methods.parse(*test::reader(bytes, "render_methods.txt"));
        vlx::register_engine_classes();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        device = std::make_unique<test::RecordingRenderDevice>();
        // The context is emplaced after the device exists so its _render_device can point at it;
        // the preloaded-texture checks read that same device.
        context.emplace();
        context->_render_device = device.get();
        context->_options._environmental_audio = 1;
        context->_options._animated_textures = true;
        voice_queue().clear();
    }

    // Releases in the reverse order of SetUp, so the context, which holds a raw device pointer,
    // goes before the device. The queue is cleared so voices cannot leak into the next test.
    void TearDown() override
    {
        voice_queue().clear();
        context.reset();
        device.reset();
        environment.reset();
        engine.reset();
        GameFixture::TearDown();
    }

    // The sample overlay of the data tool, linked in unchanged.
    void use_sample() { test::provide_sample_data(dirs.data(), {"fx"}, false); }

    // Writes "FX\Closure\Closure.vexlor" with these objects in this order.
    void write_closure(const std::vector<vlx::PersistentObject*>& objects)
    {
        // Objects are appended in the order given, and that order is observable: when two models
        // share a name, the later one takes the sign's entry.
        vlx::ObjectDatabase stream;
        for (vlx::PersistentObject* object : objects)
            stream.append(object);
        std::vector<unsigned char> bytes;
        stream.save_content(*test::writer(bytes), nullptr);
        test::make_dirs(data("fx/closure"));
        test::write_file(data("fx/closure/closure.vexlor"), std::string(bytes.begin(), bytes.end()));
    }

    static vlx::Model* model(const char* name)
    {
        // The name set here is the only thing the overlay matches a model to a sign by.
        auto* m = new vlx::Model();
        m->set_name(name);
        return m;
    }

    // The frame's time stands for the race clock; the default delta of 0.02 s is one frame at 50
    // Hz.
    static vlx::FrameTime at(double race_clock, double delta = 0.02)
    {
        vlx::FrameTime frame;
        frame.time = race_clock;
        frame.delta = delta;
        return frame;
    }

    // The signs shown, as a string of 16 flags ('1' shown) in _models order.
    static std::string shown(const RaceClosure& closure)
    {
        // A null entry counts as '0', so an overlay missing signs still yields 16 flags. For
        // example, countdown_only is "1111" followed by twelve '0's.
        std::string flags;
        for (const vlx::Model* m : closure._models)
            flags += m != nullptr && m->visible ? '1' : '0';
        return flags;
    }

    static std::vector<int> queued()
    {
        // Reading also drains the queue, so each call returns only the voices queued since the
        // previous call.
        std::deque<std::int32_t>& queue = voice_queue();
        std::vector<int> ids(queue.begin(), queue.end());
        queue.clear();
        return ids;
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    std::unique_ptr<test::RecordingRenderDevice> device;
    std::optional<HeadlessContext> context;
};

//                                           One Two Three Go Over 1st..8th Pos Crash Wait
constexpr const char* countdown_only      = "1111" "0" "00000000" "0" "0" "0";
// The groups are 4 + 1 + 8 + 1 + 1 + 1 = 16 flags, one per _models entry.
constexpr const char* waiting_only        = "0000" "0" "00000000" "0" "0" "1";
constexpr const char* nothing_shown       = "0000" "0" "00000000" "0" "0" "0";
constexpr const char* race_over_only      = "0000" "1" "00000000" "0" "0" "0";

// The fov of 1.0471976 is pi/3, which is 60 degrees.
TEST_F(RaceClosureTest, TheSampleOverlayStartsOnTheCountdown)
{
    use_sample();
    const RaceClosure closure(0);
    EXPECT_EQ(closure._mode, 0);
    EXPECT_EQ(closure._voices_queued, 0);
    ASSERT_NE(closure._camera, nullptr);
    EXPECT_NEAR(closure._camera->fov, 1.0471976f, 1e-6f);
    for (std::size_t i = 0; i < closure._models.size(); ++i) {
        ASSERT_NE(closure._models[i], nullptr) << RaceClosure::sign_names[i];
        EXPECT_EQ(closure._models[i]->name(), RaceClosure::sign_names[i]);
        EXPECT_EQ(closure._models[i]->parent, &closure) << "the overlay's scene holds every sign";
    }
    EXPECT_EQ(shown(closure), countdown_only);
    // Every sign's image is on the device before the race runs.
    EXPECT_EQ(device->preloaded_textures.size(), 16u);
}

// Modes 0 to 3 each set the whole sign pattern, while 7 and -1 only change _mode and leave the
// previous signs as they stand.
TEST_F(RaceClosureTest, ModesSetTheSignsAndAnyOtherValueOnlyIsStored)
{
    use_sample();
    RaceClosure closure(0);
    struct Step {
        std::int32_t mode;
        const char* shown;
    };
    const Step steps[] = {
        {1, waiting_only}, {0, countdown_only}, {2, nothing_shown}, {3, race_over_only}, {7, race_over_only},
        {-1, race_over_only}, {0, countdown_only},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        closure.set_mode(step.mode);
        EXPECT_EQ(closure._mode, step.mode);
        EXPECT_EQ(shown(closure), step.shown);
    }

    // A mode of 7 leaves a shown position and crash sign too; a defined mode
    // hides them again.
    closure.set_mode(3);
    closure.show_position(2);
    closure.show_out();
    const std::string before = shown(closure);
    closure.set_mode(7);
    EXPECT_EQ(shown(closure), before);
    closure.set_mode(3);
    EXPECT_EQ(shown(closure), race_over_only);
}

TEST_F(RaceClosureTest, ShowPositionShowsOneOrdinalOrNoPositionSignAtAll)
{
    use_sample();
    RaceClosure closure(3);
    struct Case {
        std::uint32_t position;
        const char* shown;
    };
    // Positions 1 to 8 show ordinal p - 1 plus the Pos sign; 3 gives "00100000". A position of 0,
    // 9 or the largest uint32 shows no ordinal and no Pos sign.
    const Case cases[] = {
        {3, "0000" "1" "00100000" "1" "0" "0"},
        {1, "0000" "1" "10000000" "1" "0" "0"},   // the earlier ordinal goes
        {8, "0000" "1" "00000001" "1" "0" "0"},
        {0, race_over_only},
        {9, race_over_only},
        {0xFFFFFFFFu, race_over_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        closure.show_position(c.position);
        EXPECT_EQ(shown(closure), c.shown);
    }
    // After position 0xFFFFFFFF only Race over was left, so this checks that show_out adds Crash
    // without bringing back Pos.
    closure.show_out();
    EXPECT_EQ(shown(closure), "0000" "1" "00000000" "0" "1" "0");
}

TEST_F(RaceClosureTest, QueuesTheFourCountdownVoicesOneUpdateAtATime)
{
    use_sample();
    RaceClosure closure(0);
    struct Step {
        double clock;
        std::vector<int> voices;
    };
    // The voices follow the countdown: 2 at 15.5, 1 at 16.5, 0 at 17.5 and 3 at 18.5. The times in
    // between queue nothing, and 40.0 queues nothing more once all four are out.
    const std::vector<Step> steps = {
        {0.0, {}},   {15.0, {}},  {15.49, {}}, {15.5, {2}}, {16.0, {}}, {16.5, {1}},
        {17.5, {0}}, {18.49, {}}, {18.5, {3}}, {19.0, {}},  {40.0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        closure.update(at(step.clock));
        EXPECT_EQ(queued(), step.voices);
    }
    EXPECT_EQ(closure._voices_queued, 4);
}

// A first update far past every threshold still queues a single voice per update, catching up over
// four calls instead of all at once.
TEST_F(RaceClosureTest, ALateFirstUpdateQueuesOnlyOneVoicePerUpdate)
{
    use_sample();
    RaceClosure closure(0);
    closure.update(at(20.0));
    EXPECT_EQ(queued(), std::vector<int>{2});
    closure.update(at(20.0));
    EXPECT_EQ(queued(), std::vector<int>{1});
    // A mode change does not start the countdown again.
    closure.set_mode(3);
    closure.set_mode(0);
    closure.update(at(20.0));
    closure.update(at(20.0));
    closure.update(at(20.0));
    EXPECT_EQ(queued(), (std::vector<int>{0, 3}));
    EXPECT_EQ(closure._voices_queued, 4);
}

TEST_F(RaceClosureTest, WaitingBlinksWithTheRaceClockAndQueuesNoVoice)
{
    use_sample();
    RaceClosure closure(1);
    struct Step {
        double clock;
        bool waiting;
    };
    // The steps fit a sign that is shown when the clock's whole seconds, truncated toward zero,
    // are odd. So 19.99 gives 19 and is shown, 20.0 gives 20 and is hidden, -0.5 gives 0 and is
    // hidden, and -1.5 gives -1 and is shown.
    const Step steps[] = {{15.2, true}, {16.7, false}, {17.0, true}, {18.5, false}, {19.99, true}, {20.0, false},
                          {0.5, false}, {-0.5, false}, {-1.5, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        closure.update(at(step.clock));
        EXPECT_EQ(closure._models[RaceClosure::sign_waiting]->visible, step.waiting);
        EXPECT_TRUE(queued().empty());
    }
    EXPECT_EQ(closure._voices_queued, 0);
}

// The sample's controllers keep each countdown sign in front of the camera
// in its own second only; the others stay where they rest.
TEST_F(RaceClosureTest, EachCountdownSignIsInViewInItsSecond)
{
    use_sample();
    RaceClosure closure(0);
    struct Step {
        double clock;
        int in_view;   // the countdown sign in front of the camera, -1 none
    };
    // Three is in view from 15.6 to 16.4, two at 16.6, one at 17.6, and go from 18.6 until some
    // time before 19.8.
    const Step steps[] = {{14.0, -1}, {15.4, -1}, {15.6, RaceClosure::sign_three}, {16.4, RaceClosure::sign_three},
                          {16.6, RaceClosure::sign_two}, {17.6, RaceClosure::sign_one}, {18.6, RaceClosure::sign_go},
                          {19.6, RaceClosure::sign_go}, {19.8, -1}, {30.0, -1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        closure.update(at(step.clock));
        for (int sign : {RaceClosure::sign_one, RaceClosure::sign_two, RaceClosure::sign_three, RaceClosure::sign_go}) {
            // Row 3 holds the world translation. A sign counts as in front of the camera only when
            // its z lies beyond the near plane on the negative side.
            const float z = closure._models[std::size_t(sign)]->world_matrix.row(3).z;
            EXPECT_EQ(z < -closure._camera->near_plane, sign == step.in_view) << RaceClosure::sign_names[std::size_t(sign)];
        }
    }
    // The race-over and waiting signs are checked only to rest at negative z, not against the near
    // plane.
    EXPECT_LT(closure._models[RaceClosure::sign_race_over]->world_matrix.row(3).z, 0.0f);
    EXPECT_LT(closure._models[RaceClosure::sign_waiting]->world_matrix.row(3).z, 0.0f);
}

// In mode 3 with position 2, one clear with flags 2 comes first. Then exactly the first batches of
// Race over, 2nd and Pos are drawn; both lists are sorted so that draw order is not tested.
TEST_F(RaceClosureTest, RenderClearsDepthAndDrawsTheShownSigns)
{
    use_sample();
    RaceClosure closure(3);
    closure.show_position(2);
    closure.update(at(60.0));
    environment->camera = closure._camera;
    device->begin_scene();
    closure.render(*device);
    device->end_scene();
    ASSERT_EQ(device->clears.size(), 1u);
    EXPECT_EQ(device->clears[0].flags, 2u);
    std::vector<const vlx::RenderAtom*> expected;
    for (Sign sign : {RaceClosure::sign_race_over, RaceClosure::sign_2nd, RaceClosure::sign_position})
        expected.push_back(&closure._models[sign]->batches[0]);
    std::vector<const vlx::RenderAtom*> drawn;
    for (const test::DrawnAtom& atom : device->drawn)
        drawn.push_back(atom.atom);
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
}

TEST_F(RaceClosureTest, AnimatedTexturesOffClearsEveryFifthTextureReference)
{
    // Fresh objects are built on each pass because write_closure serializes whatever pointers it
    // is given.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        context->_options._animated_textures = animated;
        auto* image = new vlx::GeneralImageParser("shine");
        auto* texture = new vlx::SimpleTexture(image);
        auto* first = new vlx::Material();
        first->diffuse_texture = texture;
        first->environment_texture = texture;
        auto* second = new vlx::Material();
        second->environment_texture = texture;
        auto* group = new vlx::MaterialGroup();
        group->materials = {first, second};
        vlx::Model* sign = model("One");
        sign->material_group = group;
        // Stream order is camera, image, texture, the two materials, the group and the sign named
        // One.
        write_closure({new vlx::Camera(), image, texture, first, second, group, sign});

        const RaceClosure closure(0);
        ASSERT_NE(closure._models[RaceClosure::sign_one], nullptr);
        const vlx::MaterialGroup* loaded = closure._models[RaceClosure::sign_one]->material_group;
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->materials.size(), 2u);
        // With the option off, both materials lose their environment texture, while the first
        // material's diffuse texture survives.
        for (const vlx::Material* material : loaded->materials)
            EXPECT_EQ(material->environment_texture != nullptr, animated);
        EXPECT_NE(loaded->materials[0]->diffuse_texture, nullptr) << "only the fifth reference goes";
        // Images are read from the overlay's folder.
        const auto* parser = dynamic_cast<const vlx::GeneralImageParser*>(
            static_cast<const vlx::SimpleTexture*>(loaded->materials[0]->diffuse_texture)->producer);
        ASSERT_NE(parser, nullptr);
        const auto* folder = dynamic_cast<const vlx::FileArchiveLocator*>(parser->locator());
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->base(), "FX\\Closure\\");
    }
}

TEST_F(RaceClosureTest, ModelsAreHiddenTheirRootsJoinTheOverlayAndLaterNamesWin)
{
    // The stream holds two "Go" models, one unmatched name, and a "Holder" under a plain node to
    // see which roots join the overlay.
    vlx::Model* early_go = model("Go");
    vlx::Model* late_go = model("Go");
    vlx::Model* stranger = model("Banner");
    vlx::Model* holder = model("Holder");   // a plain node's child: the node joins
    auto* node = new vlx::Object3D();
    vlx::Object3D::set_parent(holder, node);
    vlx::Model* one = model("One");
    write_closure({node, early_go, stranger, new vlx::Camera(), late_go, holder, one});
    RaceClosure closure(0);
    // Mode 0 shows the countdown signs, so the entry kept for Go is visible.
    EXPECT_EQ(closure._models[RaceClosure::sign_go]->visible, true);
    EXPECT_NE(closure._models[RaceClosure::sign_go], nullptr);
    EXPECT_EQ(closure._models[RaceClosure::sign_go]->children.size(), 0u);
    std::size_t models = 0, plain_nodes = 0;
    for (vlx::Object3D* child : closure.children) {
        if (auto* m = dynamic_cast<vlx::Model*>(child)) {
            ++models;
            if (m->name() == "Banner") {
                EXPECT_FALSE(m->visible) << "a model of another name is never shown";
            }
        } else {
            ++plain_nodes;
            // The plain node joins the overlay with Holder still beneath it, and Holder stays
            // hidden.
            ASSERT_EQ(child->children.size(), 1u);
            EXPECT_EQ(child->children[0]->name(), "Holder");
            EXPECT_FALSE(static_cast<vlx::Model*>(child->children[0])->visible);
        }
    }
    // All four root models join: both Gos, Banner and One.
    EXPECT_EQ(models, 4u);
    EXPECT_EQ(plain_nodes, 1u);
    // The later "Go" took the entry; the earlier one stays hidden.
    std::size_t shown_go = 0;
    for (vlx::Object3D* child : closure.children)
        if (child->name() == "Go" && static_cast<vlx::Model*>(child)->visible)
            ++shown_go;
    EXPECT_EQ(shown_go, 1u);
    // One was written last and ends up as the overlay's last child. Two never appears in the
    // stream, so its entry stays null.
    EXPECT_EQ(closure.children.back() == closure._models[RaceClosure::sign_one], true);
    EXPECT_EQ(closure._models[RaceClosure::sign_two], nullptr);
}

// Missing signs are never shown and no operation reaches for them.
TEST_F(RaceClosureTest, AStreamWithOnlyACameraRunsEveryOperation)
{
    // With only a camera in the stream, all 16 entries are null. Every operation, including the
    // undefined mode 9, must run, and render must draw nothing.
    write_closure({new vlx::Camera()});
    RaceClosure closure(1);
    for (const vlx::Model* m : closure._models)
        EXPECT_EQ(m, nullptr);
    for (std::int32_t mode : {0, 1, 2, 3, 9}) {
        closure.set_mode(mode);
        closure.show_position(4);
        closure.show_out();
        closure.update(at(16.0));
    }
    environment->camera = closure._camera;
    device->begin_scene();
    closure.render(*device);
    device->end_scene();
    EXPECT_TRUE(device->drawn.empty());
}

TEST_F(RaceClosureTest, AMissingStreamOrCameraFailsTheConstruction)
{
    try {
        RaceClosure closure(0);
        ADD_FAILURE() << "built without a stream";
    } catch (const std::runtime_error& error) {
        // With no stream at all, the message is matched in full.
        EXPECT_STREQ(error.what(), "RaceClosure::RaceClosure - Could not find Closure.vexlor");
    }

    write_closure({model("One"), model("Two")});
    try {
        RaceClosure closure(0);
        ADD_FAILURE() << "built without a camera";
    } catch (const std::runtime_error& error) {
        // With no camera, only the stream's name and "no camera" are required in the message.
        const std::string what = error.what();
        EXPECT_NE(what.find("Closure.vexlor"), std::string::npos) << what;
        EXPECT_NE(what.find("no camera"), std::string::npos) << what;
    }
    // Neither failed construction reached the device, so no texture was preloaded.
    EXPECT_TRUE(device->preloaded_textures.empty());
}

TEST_F(RaceClosureTest, ADamagedStreamFailsWithTheStreamsError)
{
    use_sample();
    // The intact sample bytes are kept before the data is provided again, so that each case below
    // can write a shorter prefix of them.
    const std::string good = test::read_file(data("fx/closure/closure.vexlor"));
    test::provide_sample_data(dirs.data(), {"fx"}, true);
    // The prefixes are empty, 7 bytes, a third of the file and one byte short; each must make
    // construction throw runtime_error.
    for (std::size_t length : {std::size_t(0), std::size_t(7), good.size() / 3, good.size() - 1}) {
        SCOPED_TRACE(length);
        test::write_file(data("fx/closure/closure.vexlor"), good.substr(0, length));
        EXPECT_THROW(RaceClosure closure(0), std::runtime_error);
    }
}

}  // namespace
