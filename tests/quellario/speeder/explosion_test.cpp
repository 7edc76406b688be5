/*
 * Tests Explosion, which loads FX\Explosion\Explosion.vexlor from a sandboxed data directory,
 * takes its Snow01 and Snow02 particle systems as children, and lets clones of that prototype
 * burst when started. The fixture writes the effect file itself or with the data tool's builders.
 * It moves the engine timer by hand through a replaced counter source, and each frame() call steps
 * the clone's systems and counts what a recording device drew. start() sets the end two seconds
 * later. The cases trace emission, drawing and activity across that span, restarts, idle updates,
 * texture preloading and broken or incomplete files.
 */
#include "quellario/speeder/explosion.h"

#include "support/checkplace.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/gamefixture.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"
#include "vexlor/timer.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The rates written for the two systems; the burst tests compare emission_rate against them to see
// emission switched on or off.
constexpr float kSnow01Rate = 50.0f;
constexpr float kSnow02Rate = 20.0f;
const float kMotion[3] = {0.0f, 0.0f, -100.0f};

// A sandboxed data directory, an engine that knows the billboards' "Halo"
// chain, a camera, a recording device and the engine timer driven by hand.
class ExplosionTest : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        engine = std::make_unique<vlx::Engine>("");
        // The Halo render method is parsed into the engine before any effect loads, tying it to a
        // White shader.
        std::vector<unsigned char> text = test::bytes_of("Halo { Method { d3dff_transform shader White } }\n");
        engine->render_methods.parse(*test::reader(text, "render_methods.txt"));
        // The counter is zeroed before the timer is made, so the timer starts at counter 0 and
        // at(t) means t seconds after SetUp.
        counter = 0;
        vlx::set_counter_source(read_counter);
        timer = std::make_unique<vlx::Timer>();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        environment->camera = &camera;
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        device = std::make_unique<test::RecordingRenderDevice>();
    }

    void TearDown() override
    {
        // Torn down in reverse order: the device goes first, while the engine it registers with
        // still exists, and the counter source is unhooked before the engine goes.
        device.reset();
        environment.reset();
        timer.reset();
        vlx::set_counter_source(nullptr);
        engine.reset();
        GameFixture::TearDown();
    }

    // Moves the engine timer to seconds since its construction.
    void at(double seconds)
    {
        // Counter ticks are microseconds: at(1.25) stores 1250000, and update() makes the timer
        // read it.
        counter = std::llround(seconds * 1e6);
        timer->update();
    }

    // One frame as the speeder runs it: the particle step, then one scene;
    // answers the number of atoms drawn.
    std::size_t frame(Explosion& explosion)
    {
        // This runs even when the explosion is idle, which is how an unstarted clone's systems
        // still advance.
        explosion.offscene_update();
        // Clears the previous frame's record, so the count returned covers this scene only.
        device->forget_drawn();
        device->begin_scene();
        explosion.render(*device);
        device->end_scene();
        return device->drawn.size();
    }

    static vlx::SnowParticleSystem* snow(const char* name, float rate, vlx::Texture* texture)
    {
        auto* s = new vlx::SnowParticleSystem();
        s->set_name(name);
        s->set_capacity(512);
        // The 5-second lifetime is longer than any span a test steps through.
        s->lifetime = 5.0f;
        s->emission_rate = rate;
        s->texture = texture;
        return s;
    }

    // Writes "FX\Explosion\Explosion.vexlor".
    void write_explosion(std::vector<vlx::PersistentObject*> objects)
    {
        // Objects are appended in the order given, and the stream is written to the lower-case
        // path of the effect file.
        vlx::ObjectDatabase stream;
        for (vlx::PersistentObject* object : objects)
            stream.append(object);
        std::vector<unsigned char> bytes;
        stream.save_content(*test::writer(bytes), nullptr);
        test::make_dirs(data("fx/explosion"));
        test::write_file(data("fx/explosion/explosion.vexlor"), std::string(bytes.begin(), bytes.end()));
    }

    // The effect as the data tool makes it: two textures over named images,
    // the two systems and a third one the explosion does not use.
    void write_sample()
    {
        // Each texture is written after the image it refers to; Spark is written first and is not
        // one of the effects the explosion takes.
        auto* flare_image = new vlx::GeneralImageParser("flare");
        auto* flare = new vlx::SimpleTexture(flare_image);
        auto* smoke_image = new vlx::GeneralImageParser("smoke");
        auto* smoke = new vlx::SimpleTexture(smoke_image);
        // The preload test checks this count against what the device receives.
        textures_written = 2;
        write_explosion({flare_image, flare, smoke_image, smoke, snow("Spark", 5.0f, flare),
                         snow("Snow01", kSnow01Rate, flare), snow("Snow02", kSnow02Rate, smoke)});
    }

    // Stands in for the engine's counter source so the timer reads the hand-set counter; it always
    // returns 1.
    static int read_counter(std::int64_t* value)
    {
        *value = counter;
        return 1;
    }

    // Static because read_counter is a plain function pointer with no fixture to reach.
    static inline std::int64_t counter = 0;

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::Timer> timer;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    vlx::Camera camera;
    std::unique_ptr<test::RecordingRenderDevice> device;  // registers with the engine
    std::size_t textures_written = 0;
};

TEST_F(ExplosionTest, ThePrototypeTakesTheNamedSystemsAsItsChildren)
{
    write_sample();
    const Explosion prototype;
    EXPECT_FALSE(prototype.is_clone());
    EXPECT_FALSE(prototype.active());
    EXPECT_EQ(prototype.end_time(), 0.0f);
    // Effect 0 is Snow01 and effect 1 is Snow02 even though Spark comes first in the file, and
    // Spark is not among the two children.
    EXPECT_EQ(prototype.effect(0).name(), "Snow01");
    EXPECT_EQ(prototype.effect(1).name(), "Snow02");
    EXPECT_EQ(prototype.children.size(), 2u);
    for (int i : {0, 1}) {
        EXPECT_EQ(prototype.effect(i).parent, &prototype);
        // Its images are read from the effect's folder.
        const auto* texture = static_cast<const vlx::SimpleTexture*>(prototype.effect(i).texture);
        const auto* image = dynamic_cast<const vlx::GeneralImageParser*>(texture->producer);
        ASSERT_NE(image, nullptr);
        const auto* locator = dynamic_cast<const vlx::FileArchiveLocator*>(image->locator());
        ASSERT_NE(locator, nullptr);
        EXPECT_EQ(locator->base(), "FX\\Explosion\\");
    }

    // Copying makes a clone with its own systems parented to it, while the textures stay the
    // prototype's objects.
    const Explosion clone(prototype);
    EXPECT_TRUE(clone.is_clone());
    EXPECT_FALSE(clone.active());
    for (int i : {0, 1}) {
        EXPECT_NE(&clone.effect(i), &prototype.effect(i));
        EXPECT_EQ(clone.effect(i).parent, &clone);
        EXPECT_EQ(clone.effect(i).name(), prototype.effect(i).name());
        EXPECT_EQ(clone.effect(i).texture, prototype.effect(i).texture) << "textures are shared";
    }
}

TEST_F(ExplosionTest, TheSampleEffectLoadsAndBursts)
{
    // Here the file and its textures come from the data tool's builders instead of write_sample.
    const DataWriter writer(dirs.data());
    build_speeder_textures(writer);
    build_explosion(writer);
    Explosion prototype;
    HeadlessContext context;
    // Preloading reaches the device through the context, so the device must be set before
    // preload_textures.
    context._render_device = device.get();
    prototype.preload_textures();
    EXPECT_EQ(device->preloaded_textures.size(), 2u);
    for (int i : {0, 1}) {
        auto* texture = static_cast<vlx::SimpleTexture*>(prototype.effect(i).texture);
        ASSERT_NE(texture, nullptr);
        auto* image = dynamic_cast<vlx::GeneralImageParser*>(texture->producer);
        ASSERT_NE(image, nullptr);
        EXPECT_NO_THROW(image->open()) << "images are read from the effect's folder";
        image->close();
    }

    Explosion clone(prototype);
    // Started at 1.0, the clone ends at 3.0: at 1.25 two atoms are drawn, and at 3.5 none are
    // drawn and the clone is idle.
    at(1.0);
    clone.start(kMotion);
    at(1.25);
    EXPECT_EQ(frame(clone), 2u);
    at(3.5);
    EXPECT_EQ(frame(clone), 0u);
    EXPECT_FALSE(clone.active());
}

// Emitting for one second, fading out in the next, off once the end has
// passed. The boundaries are strict: at exactly one second left the systems
// still emit, and at the end itself they still draw.
TEST_F(ExplosionTest, BurstsForOneSecondAndDiesOutInTheNext)
{
    write_sample();
    const Explosion prototype;
    Explosion clone(prototype);
    at(10.0);
    clone.start(kMotion);
    EXPECT_TRUE(clone.active());
    // end_time is the start time plus 2: 10 + 2 = 12.
    EXPECT_EQ(clone.end_time(), 12.0f);

    struct Step {
        double time;
        bool active;
        bool emitting;
        std::size_t drawn;
    };
    // Traced: emission runs up to 11.0 inclusive and has stopped by 11.5. At 12.0 the end has not
    // yet passed, so two atoms still draw. From 12.5 on nothing draws and the clone is inactive.
    const Step steps[] = {
        {10.0, true, true, 0},   // no particle born yet
        {10.5, true, true, 2},
        {11.0, true, true, 2},
        {11.5, true, false, 2},
        {12.0, true, false, 2},
        {12.5, false, false, 0},
        {13.0, false, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        at(step.time);
        EXPECT_EQ(frame(clone), step.drawn);
        EXPECT_EQ(clone.active(), step.active);
        EXPECT_EQ(clone.effect(0).emission_rate, step.emitting ? kSnow01Rate : 0.0f);
        EXPECT_EQ(clone.effect(1).emission_rate, step.emitting ? kSnow02Rate : 0.0f);
    }
    // The prototype's systems are never touched.
    EXPECT_EQ(prototype.effect(0).emission_rate, kSnow01Rate);
    EXPECT_EQ(prototype.effect(1).emission_rate, kSnow02Rate);
}

TEST_F(ExplosionTest, StartingAgainRestoresTheRatesAndTheEnd)
{
    write_sample();
    const Explosion prototype;
    Explosion clone(prototype);
    at(3.0);
    clone.start(kMotion);
    at(4.5);
    // Started at 3.0 and ending at 5.0: at 4.5 emission has stopped but particles are still alive.
    EXPECT_EQ(frame(clone), 2u);
    ASSERT_EQ(clone.effect(0).emission_rate, 0.0f);
    const std::int32_t live = clone.effect(0).live_count();
    EXPECT_GT(live, 0);

    at(4.75);
    // A restart at 4.75 moves the end to 4.75 + 2 = 6.75, puts both rates back and frees the old
    // particles.
    clone.start(kMotion);
    EXPECT_TRUE(clone.active());
    EXPECT_EQ(clone.end_time(), 6.75f);
    EXPECT_EQ(clone.effect(0).emission_rate, kSnow01Rate);
    EXPECT_EQ(clone.effect(1).emission_rate, kSnow02Rate);
    EXPECT_EQ(clone.effect(0).live_count(), 0) << "a restart frees the old particles";
    EXPECT_EQ(clone.effect(0).last_update_time(), 4.75f);

    // Past the first end, still running towards the new one.
    at(6.0);
    // 6.0 is past the first end at 5.0 but before 6.75, so the clone still draws and stays active.
    EXPECT_EQ(frame(clone), 2u);
    EXPECT_TRUE(clone.active());
}

TEST_F(ExplosionTest, AnIdleExplosionDrawsNothingButItsSystemsStillRun)
{
    write_sample();
    const Explosion prototype;
    Explosion clone(prototype);
    at(1.0);
    // Never started: frames draw nothing, yet the systems are stepped to 2.0 and, with their rates
    // nonzero, have live particles.
    EXPECT_EQ(frame(clone), 0u);
    at(2.0);
    EXPECT_EQ(frame(clone), 0u);
    EXPECT_FALSE(clone.active());
    for (int i : {0, 1}) {
        EXPECT_EQ(clone.effect(i).last_update_time(), 2.0f);
        EXPECT_GT(clone.effect(i).live_count(), 0);
    }
}

TEST_F(ExplosionTest, PreloadUploadsOnlyThePrototypesTextures)
{
    write_sample();
    Explosion prototype;
    Explosion clone(prototype);
    HeadlessContext context;

    // The context has no render device yet, so this call has nothing to do.
    prototype.preload_textures();  // no device: nothing to do
    context._render_device = device.get();
    // A clone uploads nothing even with a device; only the prototype's call sends textures.
    clone.preload_textures();
    EXPECT_TRUE(device->preloaded_textures.empty());

    prototype.preload_textures();
    ASSERT_EQ(device->preloaded_textures.size(), textures_written);
    // Textures are uploaded in effect order: Snow01's first, then Snow02's.
    EXPECT_EQ(device->preloaded_textures[0], prototype.effect(0).texture);
    EXPECT_EQ(device->preloaded_textures[1], prototype.effect(1).texture);
}

TEST_F(ExplosionTest, MissingSystemsBreakTheEffectsInvariant)
{
    struct Case {
        const char* what;
        std::vector<const char*> systems;
        const char* expression;
    };
    // Snow03 does not fill Snow02's place, so the third case fails on slot 1, while the first two
    // fail on slot 0.
    const Case cases[] = {
        {"none", {}, "_explosion_fx[0] != 0"},
        {"only Snow02", {"Snow02"}, "_explosion_fx[0] != 0"},
        {"only Snow01", {"Snow01", "Snow03"}, "_explosion_fx[1] != 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<vlx::PersistentObject*> objects;
        for (const char* name : c.systems)
            objects.push_back(snow(name, 1.0f, nullptr));
        write_explosion(objects);
        try {
            Explosion explosion;
            ADD_FAILURE() << "accepted";
        } catch (const vlx::AssertionException& error) {
            EXPECT_EQ(error.expression(), c.expression);
            // The assertion must name the place in explosion.cpp where it was raised.
            EXPECT_TRUE(test::names_its_place(error, "quellario/speeder/explosion.cpp"));
        }
    }
}

TEST_F(ExplosionTest, AMissingOrDamagedFileIsAnError)
{
    try {
        Explosion explosion;
        ADD_FAILURE() << "no file";
    } catch (const std::runtime_error& error) {
        // With no file written, the constructor throws an error naming the effect's path.
        EXPECT_NE(std::string(error.what()).find("FX\\Explosion\\Explosion.vexlor"), std::string::npos)
            << error.what();
    }

    write_sample();
    const std::string good = test::read_file(data("fx/explosion/explosion.vexlor"));
    // Files cut to nothing, to three bytes, to half and to all but the last byte each fail to load
    // with runtime_error.
    for (std::size_t length : {std::size_t(0), std::size_t(3), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(length);
        test::write_file(data("fx/explosion/explosion.vexlor"), good.substr(0, length));
        EXPECT_THROW(Explosion(), std::runtime_error);
    }
}

}  // namespace
