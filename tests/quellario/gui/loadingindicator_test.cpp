// The loading indicator and its progress manager on the recording device:
// which reports draw a frame, how many wedges a progress shows, where the
// wedges point, what the device is told about them, and the singleton's
// life.

#include "quellario/gui/loadingindicator.h"

#include "vexlor/assertion.h"
#include "vexlor/engine.h"
#include "vexlor/matrix4.h"
#include "vexlor/progress.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/rendermethods.h"
#include "vexlor/texture.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Vertex = LoadingIndicator::WedgeProducer::Vertex;

class LoadingIndicatorTest : public ::testing::Test {
protected:
    LoadingIndicatorTest() : engine("")
    {
        std::vector<unsigned char> text = test::bytes_of(
            "Text { Method { d3dff_transform shader GouraudDiffuse } }\n"
            "Gouraud { Method { d3dff_transform shader White } }\n");
        engine.render_methods.parse(*test::reader(text, "render_methods.txt"));
        device.emplace();
        manager.emplace(&*device, nullptr);
    }
    ~LoadingIndicatorTest() override
    {
        manager.reset();
        device.reset();
    }

    const LoadingIndicator& indicator() const { return manager->indicator(); }

    // The wedge numbers among the atoms submitted since the last
    // forget_drawn, in submission order.
    std::vector<int> submitted_wedges() const
    {
        std::vector<int> wedges;
        for (const vlx::RenderAtom* atom : device->submitted)
            for (int i = 0; i < LoadingIndicator::wedge_count; ++i)
                if (atom == &indicator().wedge_atom(i))
                    wedges.push_back(i);
        return wedges;
    }

    // One redraw at progress 1.0, every atom recorded.
    void draw_everything()
    {
        manager->begin();
        vlx::ProgressMeter meter(&*manager, 1.0f);
        device->forget_drawn();
        meter.set(1.0f);
        manager->end();
    }

    vlx::Engine engine;
    std::optional<test::RecordingRenderDevice> device;
    std::optional<LoadingIndicatorManager> manager;
};

std::vector<int> first_wedges(int n)
{
    std::vector<int> wedges;
    for (int i = 0; i < n; ++i)
        wedges.push_back(i);
    return wedges;
}

Vertex vertex_of(const test::RecordedStream& stream, int i)
{
    return Vertex{stream.value<float>(i, 0), stream.value<float>(i, 4), stream.value<float>(i, 8),
                  stream.value<std::uint32_t>(i, 12)};
}

TEST_F(LoadingIndicatorTest, AProgressShowsOneWedgeForEverySixtiethReached)
{
    // One meter of the given weight reports; the rest of the 100 stays at 0.
    struct Case {
        float weight;
        float fraction;
        int wedges;
    };
    const Case cases[] = {
        {100.0f, 0.01f, 0},   // the first frame: the picture alone
        {100.0f, 0.5f, 30},
        {100.0f, 0.999f, 59},
        {100.0f, 1.0f, 60},
        {10.0f, 1.0f, 6},     // the race start's track meter (10 of 100) done
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " of weight " << c.weight);
        manager->begin();
        device->forget_drawn();
        const int frames = device->shown_frames;
        {
            vlx::ProgressMeter meter(&*manager, c.weight);
            std::optional<vlx::ProgressMeter> rest;
            if (c.weight < 100.0f)
                rest.emplace(&*manager, 100.0f - c.weight);
            meter.set(c.fraction);
        }
        manager->end();

        EXPECT_EQ(device->shown_frames, frames + 1);
        ASSERT_FALSE(device->submitted.empty());
        EXPECT_EQ(device->submitted.front(), &indicator().background_atom());
        EXPECT_EQ(device->submitted.size(), std::size_t(1 + c.wedges));
        EXPECT_EQ(submitted_wedges(), first_wedges(c.wedges));
    }
}

TEST_F(LoadingIndicatorTest, RedrawsOnlyWhenTheProgressGrewByAHundredth)
{
    manager->begin();
    vlx::ProgressMeter meter(&*manager, 1.0f);

    // 0.005 right after begin: too little for a frame.
    meter.set(0.005f);
    EXPECT_EQ(device->scenes_begun, 0);
    EXPECT_EQ(device->frame_count, 0);

    // Steps of 0.004: a frame at every third report (0.012, 0.024, ...).
    std::vector<int> drawn_at;
    for (int k = 1; k <= 15; ++k) {
        const int before = device->shown_frames;
        meter.set(0.004f * float(k));
        if (device->shown_frames != before)
            drawn_at.push_back(k);
    }
    EXPECT_EQ(drawn_at, (std::vector<int>{3, 6, 9, 12, 15}));
    EXPECT_FLOAT_EQ(manager->drawn_progress(), 0.06f);

    // Falling back draws nothing until it rises a hundredth past the last frame.
    const int frames = device->shown_frames;
    meter.set(0.03f);
    meter.set(0.065f);
    EXPECT_EQ(device->shown_frames, frames);
    EXPECT_FLOAT_EQ(indicator()._progress, 0.065f);
    meter.set(0.075f);
    EXPECT_EQ(device->shown_frames, frames + 1);
}

TEST_F(LoadingIndicatorTest, AFrameIsOneSceneClearingDepthOnlyThenPresented)
{
    manager->begin();
    vlx::ProgressMeter meter(&*manager, 1.0f);
    meter.set(0.5f);

    EXPECT_EQ(device->scenes_begun, 1);
    EXPECT_EQ(device->scenes_ended, 1);
    EXPECT_FALSE(device->in_scene);
    EXPECT_EQ(device->frame_count, 1);
    EXPECT_EQ(device->shown_frames, 1);
    ASSERT_EQ(device->clears.size(), 1u);
    EXPECT_EQ(device->clears[0].flags, 2u);   // the colour around the rectangle stays
    EXPECT_TRUE(device->clears[0].in_scene);
    ASSERT_EQ(device->drawn.size(), 31u);
    for (const test::DrawnAtom& atom : device->drawn)
        EXPECT_EQ(atom.scene, 1);
}

TEST_F(LoadingIndicatorTest, BeginNarrowsTheViewportAndEndRestoresIt)
{
    manager->begin();
    EXPECT_TRUE(manager->is_active());
    EXPECT_FLOAT_EQ(device->viewport[0], 0.556f);
    EXPECT_FLOAT_EQ(device->viewport[1], 0.370f);
    EXPECT_FLOAT_EQ(device->viewport[2], 0.361f);
    EXPECT_FLOAT_EQ(device->viewport[3], 0.476f);

    vlx::ProgressMeter meter(&*manager, 1.0f);
    meter.set(0.5f);
    manager->end();
    EXPECT_FALSE(manager->is_active());
    EXPECT_FLOAT_EQ(device->viewport[0], 0.0f);
    EXPECT_FLOAT_EQ(device->viewport[1], 0.0f);
    EXPECT_FLOAT_EQ(device->viewport[2], 1.0f);
    EXPECT_FLOAT_EQ(device->viewport[3], 1.0f);
    EXPECT_FLOAT_EQ(manager->drawn_progress(), 0.0f);

    // After end, and before any begin, reports draw nothing.
    const int frames = device->frame_count;
    meter.set(1.0f);
    vlx::ProgressMeter late(&*manager, 1.0f);
    late.set(1.0f);
    EXPECT_EQ(device->frame_count, frames);

    // The next loading starts from nothing drawn.
    manager->begin();
    vlx::ProgressMeter next(&*manager, 1.0f);
    next.set(0.02f);
    EXPECT_EQ(device->frame_count, frames + 1);
}

TEST_F(LoadingIndicatorTest, WedgesTurnClockwiseFromStraightUpInSixDegreeSteps)
{
    draw_everything();
    ASSERT_EQ(device->drawn.size(), 61u);

    // The centre line of wedge i, from the middle of its rim.
    struct Case {
        int wedge;
        float x, y;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f},
        {15, 1.0f, 0.0f},
        {30, 0.0f, -1.0f},
        {45, -1.0f, 0.0f},
        {59, -std::sin(0.10471976f), std::cos(0.10471976f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wedge);
        const test::DrawnAtom& drawn = device->drawn[std::size_t(1 + c.wedge)];
        ASSERT_EQ(drawn.atom, &indicator().wedge_atom(c.wedge));
        ASSERT_EQ(drawn.streams.size(), 1u);
        const test::RecordedStream& stream = drawn.streams[0];
        ASSERT_EQ(stream.count, 3);
        const Vertex apex = vertex_of(stream, 0);
        const Vertex left = vertex_of(stream, 1);
        const Vertex right = vertex_of(stream, 2);

        EXPECT_FLOAT_EQ(apex.x, 0.0f);
        EXPECT_FLOAT_EQ(apex.y, 0.0f);
        EXPECT_EQ(apex.colour, 0x00000000u);
        EXPECT_EQ(left.colour, 0xAAFFFFFFu);
        EXPECT_EQ(right.colour, 0xAAFFFFFFu);
        // The rim reaches the viewport's corners.
        EXPECT_NEAR(std::hypot(left.x, left.y), std::sqrt(2.0f), 1e-6f);
        EXPECT_NEAR(std::hypot(right.x, right.y), std::sqrt(2.0f), 1e-6f);
        // Six degrees wide: the chord of 6 degrees at radius sqrt 2.
        EXPECT_NEAR(std::hypot(right.x - left.x, right.y - left.y), 2.0f * std::sqrt(2.0f) * std::sin(0.05235988f),
                    1e-5f);
        const float mx = (left.x + right.x) * 0.5f;
        const float my = (left.y + right.y) * 0.5f;
        const float length = std::hypot(mx, my);
        EXPECT_NEAR(mx / length, c.x, 1e-5f);
        EXPECT_NEAR(my / length, c.y, 1e-5f);
        // Clockwise on the screen: the end corner lies clockwise of the start.
        EXPECT_LT(left.x * right.y - left.y * right.x, 0.0f);
    }
}

TEST_F(LoadingIndicatorTest, TheDeviceIsToldWhatEachAtomIs)
{
    vlx::SimpleTexture picture;
    manager->indicator().set_background_texture(&picture);
    draw_everything();
    ASSERT_EQ(device->drawn.size(), 61u);

    const test::DrawnAtom& back = device->drawn[0];
    EXPECT_EQ(back.queue_id, 1);
    EXPECT_EQ(back.primitive_type, vlx::kTriangleStrip);
    EXPECT_EQ(back.primitive_count, 2);
    EXPECT_EQ(back.method, engine.render_methods.chain("Text"));
    EXPECT_EQ(back.parameters.diffuse_texture, &picture);
    EXPECT_EQ(back.parameters.dest_blend, 0);   // the picture replaces what was there

    const test::RecordedStream& strip = back.streams.at(0);
    EXPECT_EQ(strip.usage, 0);
    EXPECT_EQ(strip.channels, (std::vector<vlx::VertexChannel>{{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                               {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                                                               {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}}));
    ASSERT_EQ(strip.count, 4);
    // x, y, u, v per vertex: the image's first row along the top edge.
    const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(strip.value<float>(i, 0), corners[i][0]);
        EXPECT_FLOAT_EQ(strip.value<float>(i, 4), corners[i][1]);
        EXPECT_EQ(strip.value<std::uint32_t>(i, 12), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(strip.value<float>(i, 16), corners[i][2]);
        EXPECT_FLOAT_EQ(strip.value<float>(i, 20), corners[i][3]);
    }

    for (std::size_t i = 1; i < device->drawn.size(); ++i) {
        const test::DrawnAtom& wedge = device->drawn[i];
        EXPECT_EQ(wedge.queue_id, 1);
        EXPECT_EQ(wedge.primitive_type, vlx::kTriangleStrip);
        EXPECT_EQ(wedge.primitive_count, 1);
        EXPECT_EQ(wedge.method, engine.render_methods.chain("Gouraud"));
        EXPECT_EQ(wedge.parameters.source, device->drawn[1].parameters.source);   // one source for all
        EXPECT_EQ(wedge.parameters.dest_blend, 1);                                // added to the picture
        EXPECT_EQ(wedge.parameters.diffuse_texture, nullptr);
    }

    // Screen space as it stands: every transform the identity, no depth
    // test, no culling, solid.
    for (const test::DrawnAtom* atom : {&device->drawn[0], &device->drawn[1]}) {
        const test::RecordedParameters& p = atom->parameters;
        ASSERT_TRUE(p.has_rasterizer && p.has_transform);
        EXPECT_EQ(p.cull_mode, 0);
        EXPECT_EQ(p.fill_mode, 2);
        EXPECT_EQ(p.depth_mode, 0);
        EXPECT_EQ(p.source_blend, 1);
        EXPECT_EQ(0, std::memcmp(p.world.m, vlx::Matrix4::identity().m, sizeof p.world.m));
        EXPECT_EQ(0, std::memcmp(p.view.m, vlx::Matrix4::identity().m, sizeof p.view.m));
        EXPECT_EQ(0, std::memcmp(p.projection.m, vlx::Matrix4::identity().m, sizeof p.projection.m));
    }
}

TEST_F(LoadingIndicatorTest, WedgeVerticesGoToTheDeviceOnce)
{
    draw_everything();
    EXPECT_EQ(device->drawn.at(1).streams.at(0).usage, 1);   // not yet produced
    draw_everything();
    EXPECT_EQ(device->drawn.at(1).streams.at(0).usage, 0);   // kept by the device
}

TEST(LoadingIndicatorManagerLife, TheSingletonComesAndGoesWithTheManager)
{
    vlx::Engine engine("");
    test::RecordingRenderDevice device;
    EXPECT_FALSE(LoadingIndicatorManager::exists());
    {
        LoadingIndicatorManager manager(&device, nullptr);
        EXPECT_TRUE(LoadingIndicatorManager::exists());
        EXPECT_EQ(&LoadingIndicatorManager::instance(), &manager);
    }
    EXPECT_FALSE(LoadingIndicatorManager::exists());

    // A manager that cannot be built leaves no registration behind.
    EXPECT_THROW(LoadingIndicatorManager manager(nullptr, nullptr), vlx::AssertionException);
    EXPECT_FALSE(LoadingIndicatorManager::exists());

    // No chains in the engine's table: the atoms are queued, and the device
    // skips them as it skips every atom without a method.
    LoadingIndicatorManager manager(&device, nullptr);
    manager.begin();
    vlx::ProgressMeter meter(&manager, 1.0f);
    meter.set(0.5f);
    EXPECT_EQ(device.submitted.size(), 31u);
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(device.shown_frames, 1);
}

TEST(LoadingIndicatorManagerDeathTest, ASecondManagerEndsTheProcess)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    vlx::Engine engine("");
    test::RecordingRenderDevice device;
    LoadingIndicatorManager manager(&device, nullptr);
    EXPECT_DEATH(LoadingIndicatorManager second(&device, nullptr), "_instance==0");
}

}  // namespace
