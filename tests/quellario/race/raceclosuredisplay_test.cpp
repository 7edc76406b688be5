// The sample end-of-race overlay drawn by the OpenGL device on Mesa's
// software renderer, through its own camera, over a frame cleared to a known
// colour: the countdown's "THREE" in the middle in its second, and at the end
// "RACE OVER" above the middle with the position across it. The signs show
// their images unlit, white on the clear colour.
//
// With QUELLARIOS_KEEP_SCREENSHOTS naming a directory the screenshots are
// copied there (closure_*.tga) for a person to look at.

#include "quellario/race/raceclosure.h"

#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/frametime.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using test::Pixel;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

constexpr int kWidth = 640, kHeight = 480;
constexpr std::size_t kShotBytes = 18u + 3u * kWidth * kHeight;
constexpr int kMaxFrames = 10;
constexpr std::uint32_t kClearColour = 0x203040;
constexpr Pixel kClear{0x20, 0x30, 0x40};

bool is_clear(const Pixel& p)
{
    return std::abs(p.r - kClear.r) <= 2 && std::abs(p.g - kClear.g) <= 2 && std::abs(p.b - kClear.b) <= 2;
}

bool is_white(const Pixel& p)
{
    return p.r > 200 && p.g > 200 && p.b > 200;
}

// Pixels of [x0, x1) x [y0, y1) (from the bottom left) that pass the test.
template <class Test>
int count_in(const std::string& shot, int x0, int x1, int y0, int y1, Test test)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
            n += test(pixel_at(shot, x, y)) ? 1 : 0;
    return n;
}

class RaceClosureDisplay : public test::GameFixture {
protected:
    void SetUp() override
    {
        test::GameFixture::SetUp();
        const auto& display = test::DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();

        test::provide_sample_data(dirs.data(), {"fx"}, false);
        ASSERT_FALSE(test::sample_data_dir().empty());
        std::filesystem::remove(data("render_methods.txt"));
        std::filesystem::create_symlink(test::sample_data_dir() + "/render_methods.txt", data("render_methods.txt"));
        engine = std::make_unique<vlx::Engine>("render_methods.txt");
        vlx::register_engine_classes();

        device = std::make_unique<vlx::OGLRenderDevice>(0, dirs.data());
        auto block = device->create_parameter_block();
        block->from_string(std::to_string(kWidth) + " " + std::to_string(kHeight) + " 0 libGL.so.1");
        device->set_parameter_block(*block);
        device->set_clear_color(kClearColour);
        context.emplace();
        context->_render_device = device.get();
    }

    void TearDown() override
    {
        closure.reset();
        context.reset();
        device.reset();
        engine.reset();
        test::GameFixture::TearDown();
    }

    // One frame as the race draws the overlay: update with the race clock,
    // a cleared scene, the overlay through its own camera; read back.
    std::string draw_frame(double race_clock, const char* file)
    {
        vlx::FrameTime frame;
        frame.time = race_clock;
        frame.delta = 0.02;
        closure->update(frame);
        device->begin_scene();
        device->clear(3);
        rendering.camera = closure->_camera;
        closure->render(*device);
        device->end_scene();
        const std::string path = dirs.home() + "/" + file;
        device->save_screenshot(path);
        device->present();
        const char* keep = std::getenv("QUELLARIOS_KEEP_SCREENSHOTS");
        if (keep != nullptr && *keep != '\0')
            std::filesystem::copy_file(path, std::string(keep) + "/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
        return test::read_file(path);
    }

    // Frames until the picture stops changing (textures are made on first
    // use), bounded.
    std::string settled_frame(double race_clock, const char* file)
    {
        std::string shot, previous;
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            shot = draw_frame(race_clock, file);
            if (shot.size() == kShotBytes && shot == previous)
                break;
            previous = shot;
        }
        return shot;
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
    std::optional<HeadlessContext> context;
    vlx::RenderingEnvironment rendering;
    std::optional<RaceClosure> closure;
};

TEST_F(RaceClosureDisplay, TheCountdownShowsItsSignInTheMiddle)
{
    closure.emplace(0);
    const std::string shot = settled_frame(16.0, "closure_three.tga");
    ASSERT_EQ(shot.size(), kShotBytes) << "no screenshot; the log:\n" << log_text();
    EXPECT_GT(count_in(shot, 220, 420, 200, 280, is_white), 400) << "\"THREE\" in the middle";
    EXPECT_EQ(count_in(shot, 0, kWidth, 300, kHeight, [](const Pixel& p) { return !is_clear(p); }), 0)
        << "nothing above it";
    EXPECT_EQ(count_in(shot, 0, kWidth, 0, 180, [](const Pixel& p) { return !is_clear(p); }), 0)
        << "nothing below it";

    // Before the countdown every countdown sign is out of view.
    const std::string before = settled_frame(14.0, "closure_before.tga");
    EXPECT_EQ(count_in(before, 0, kWidth, 0, kHeight, [](const Pixel& p) { return !is_clear(p); }), 0);
}

TEST_F(RaceClosureDisplay, TheEndShowsRaceOverAboveThePosition)
{
    closure.emplace(0);
    closure->set_mode(3);
    closure->show_position(1);
    const std::string shot = settled_frame(60.0, "closure_end.tga");
    ASSERT_EQ(shot.size(), kShotBytes) << "no screenshot; the log:\n" << log_text();
    EXPECT_GT(count_in(shot, 160, 480, 320, 385, is_white), 400) << "\"RACE OVER\" above the middle";
    EXPECT_GT(count_in(shot, 60, 310, 220, 260, is_white), 200) << "\"POSITION\" left of the middle";
    EXPECT_GT(count_in(shot, 330, 520, 200, 280, is_white), 200) << "\"1ST\" right of the middle";
    EXPECT_EQ(count_in(shot, 0, kWidth, 0, 150, [](const Pixel& p) { return !is_clear(p); }), 0)
        << "no crash or waiting sign";
}

}  // namespace
