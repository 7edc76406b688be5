/*
 * Tests RenderingEnvironment, which allows only one instance at a time, and ExecuteBuffer, which
 * needs that instance for both of its steps. update runs the controllers in order and then brings
 * the environment's camera up to date. render calls offscene_update and then render for each
 * renderable in turn. Without a camera, nothing is drawn and a warning is logged once, until a
 * camera has been seen again. Journal, CountingController and JournalRenderable record calls as
 * strings so the tests can compare call order.
 */
#include "vexlor/executebuffer.h"

#include "gamefixture.h"
#include "recordingdevice.h"
#include "support/checkplace.h"
#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/engine.h"
#include "vexlor/object3d.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using vlx::AssertionException;
using vlx::ExecuteBuffer;
using vlx::RenderingEnvironment;

namespace {

// Expects body to throw an AssertionException that carries the given expression text and a place
// naming renderingenvironment.cpp. Since it takes a plain function pointer, only captureless
// lambdas can be passed.
void expect_assertion(void (*body)(), const char* expression)
{
    try {
        body();
        ADD_FAILURE() << "no assertion " << expression;
    } catch (const AssertionException& error) {
        EXPECT_EQ(error.expression(), expression);
        EXPECT_TRUE(test::names_its_place(error, "vexlor/renderingenvironment.cpp"));
    }
}

TEST(RenderingEnvironment, OneInstanceAtATime)
{
    expect_assertion([] { RenderingEnvironment::instance(); }, "_instance!=0");
    {
        RenderingEnvironment environment;
        EXPECT_EQ(environment.camera, nullptr);
        EXPECT_FALSE(environment.fog_enabled);
        // The second construction must throw before it replaces the first instance.
        expect_assertion([] { RenderingEnvironment second; }, "_instance==0");
        // The first stays in place.
        EXPECT_EQ(&RenderingEnvironment::instance(), &environment);
    }
    EXPECT_FALSE(RenderingEnvironment::exists());
    RenderingEnvironment again;
    EXPECT_TRUE(RenderingEnvironment::exists());
}

TEST(ExecuteBuffer, WithoutAnEnvironmentBothStepsFail)
{
    // Only update is tried bare. render also needs an engine, because a RecordingRenderDevice
    // cannot be built without one.
    expect_assertion([] { ExecuteBuffer().update(vlx::FrameTime{}); }, "_instance!=0");
    expect_assertion(
        [] {
            vlx::Engine engine("");
            test::RecordingRenderDevice device;
            ExecuteBuffer().render(device);
        },
        "_instance!=0");
}

// Writes what happens to it into a shared journal.
class Journal {
public:
    std::vector<std::string> entries;
};

class CountingController : public vlx::Controller {
public:
    CountingController(Journal& journal, std::string name, bool fail = false)
        : _journal(journal), _name(std::move(name)), _fail(fail) {}
    void update(const vlx::FrameTime& frame) override
    {
        // std::to_string prints a double with six decimals, so a time of 2.0 is recorded as
        // "2.000000".
        _journal.entries.push_back(_name + "@" + std::to_string(frame.time));
        if (_fail)
            throw std::runtime_error("controller failed");
    }

private:
    Journal& _journal;
    std::string _name;
    bool _fail;
};

class JournalRenderable : public vlx::Renderable {
public:
    JournalRenderable(Journal& journal, std::string name) : _journal(journal), _name(std::move(name)) {}
    void offscene_update() override { _journal.entries.push_back(_name + ".offscene"); }
    void render(vlx::RenderDevice&) override { _journal.entries.push_back(_name + ".render"); }

private:
    Journal& _journal;
    std::string _name;
};

// The engine is declared before the device, because a device needs an engine when it is
// constructed. Members are destroyed in reverse order, so the device goes before the engine.
class ExecuteBufferTest : public test::GameFixture {
protected:
    vlx::Engine engine{""};
    RenderingEnvironment environment;
    test::RecordingRenderDevice device;
    vlx::Camera camera;
    Journal journal;
    ExecuteBuffer buffer;
};

TEST_F(ExecuteBufferTest, UpdateRunsControllersInOrderThenBringsTheCameraUpToDate)
{
    CountingController a(journal, "a"), b(journal, "b");
    buffer.controllers = {&a, &b};
    environment.camera = &camera;
    // The camera is moved 50 units along +z and marked dirty, so update has to recompute
    // everything from the new position.
    camera.position = vlx::Vector3{0, 0, 50};
    camera.mark_dirty();

    vlx::FrameTime frame{};
    frame.time = 2.0;
    buffer.update(frame);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"a@2.000000", "b@2.000000"}));
    // Transforms, view, projection and frustum are current: the origin, 50
    // units ahead of the moved camera, is seen; a point behind it is not.
    EXPECT_FALSE(camera.is_stale());
    EXPECT_FLOAT_EQ(camera.world_matrix.m[14], 50.0f);
    EXPECT_FLOAT_EQ(camera.view.m[14], 50.0f);
    EXPECT_NE(camera.projection.m[0], 0.0f);
    EXPECT_TRUE(camera.frustum.contains_sphere(vlx::Vector3{0, 0, 0}, 1.0f));
    // The camera looks down -z from z = 50, so the origin is 50 units ahead and z = 100 is 50
    // units behind.
    EXPECT_FALSE(camera.frustum.contains_sphere(vlx::Vector3{0, 0, 100}, 1.0f));
}

TEST_F(ExecuteBufferTest, AFailingControllerStopsTheRest)
{
    CountingController a(journal, "a", true), b(journal, "b");
    buffer.controllers = {&a, &b};
    environment.camera = &camera;
    EXPECT_THROW(buffer.update(vlx::FrameTime{}), std::runtime_error);
    // Only "a" is recorded: its exception leaves update before b runs.
    EXPECT_EQ(journal.entries.size(), 1u);
}

TEST_F(ExecuteBufferTest, RenderVisitsRenderablesInOrderOffsceneFirst)
{
    JournalRenderable a(journal, "a"), b(journal, "b");
    buffer.renderables = {&a, &b};
    environment.camera = &camera;
    buffer.render(device);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"a.offscene", "a.render", "b.offscene", "b.render"}));
}

TEST_F(ExecuteBufferTest, WithoutACameraNothingIsDrawnAndOneWarningIsLogged)
{
    CountingController controller(journal, "c");
    JournalRenderable renderable(journal, "r");
    buffer.controllers = {&controller};
    buffer.renderables = {&renderable};

    // Three frames run without a camera. The controller records each frame, while the renderable
    // never appears in the journal.
    for (int frame = 0; frame < 3; ++frame) {
        buffer.update(vlx::FrameTime{});
        buffer.render(device);
    }
    // Controllers still run; nothing is drawn; the log says so once.
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"c@0.000000", "c@0.000000", "c@0.000000"}));
    std::string log = log_text();
    const std::string warning = "The rendering environment has no camera";
    ASSERT_NE(log.find(warning), std::string::npos) << log;
    // Equal first and last positions mean that the warning appears exactly once.
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << log;

    // With a camera again, drawing resumes; losing it warns again.
    environment.camera = &camera;
    // Once a camera is present again, render reaches the renderable. Removing the camera
    // afterwards makes the next render log the warning a second time.
    buffer.render(device);
    EXPECT_EQ(journal.entries.back(), "r.render");
    environment.camera = nullptr;
    buffer.render(device);
    log = log_text();
    EXPECT_NE(log.find(warning), log.rfind(warning)) << log;
}

}  // namespace
