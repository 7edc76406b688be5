// The head-up display of the sample data drawn by the OpenGL device on
// Mesa's software renderer, past its power-up, over a frame cleared to a
// known colour: the instrument cluster must show in the HUD's hue, the
// speed digits in their band, the radar strip at the left edge and the nose
// cone low in the middle; the view after the race leaves the clear colour.
//
// The screenshots are written to the test's sandbox; with
// QUELLARIOS_KEEP_SCREENSHOTS naming a directory they are also copied there
// (hud_cockpit.tga) for a person to look at.

#include "../speeder/speederrig.h"
#include "fakehudrace.h"
#include "quellario/base/soundclip.h"
#include "quellario/hud/hud.h"
#include "quellario/track/track.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/camera.h"
#include "vexlor/colour.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
constexpr int kMaxFrames = 10;                  // frames the textures may take to arrive
constexpr std::uint32_t kClearColour = 0x203040;   // dark blue-grey, RGB bytes
constexpr Pixel kClear{0x20, 0x30, 0x40};
constexpr float kHue = 120.0f;                  // green: far from the clear colour and from white

bool is_clear(const Pixel& p)
{
    return std::abs(p.r - kClear.r) <= 2 && std::abs(p.g - kClear.g) <= 2 && std::abs(p.b - kClear.b) <= 2;
}

// Green clearly ahead of red and blue: the HUD's hue of 120 degrees.
bool in_hue(const Pixel& p)
{
    return p.g > 80 && p.g > p.r + 40 && p.g > p.b + 40;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) (from the bottom left) that
// pass the test.
template <class Test>
int count_in(const std::string& shot, int x0, int x1, int y0, int y1, Test test)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
            n += test(pixel_at(shot, x, y)) ? 1 : 0;
    return n;
}

std::int64_t counter = 0;

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

class HUDDisplay : public test::GameFixture {
protected:
    void SetUp() override
    {
        test::GameFixture::SetUp();
        const auto& display = test::DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();

        test::provide_sample_data(dirs.data(), {"tracks", "speeders", "hud", "fonts"}, false);
        ASSERT_FALSE(test::sample_data_dir().empty());
        // The game's own method chains, as a race draws with them.
        std::filesystem::remove(data("render_methods.txt"));
        std::filesystem::create_symlink(test::sample_data_dir() + "/render_methods.txt", data("render_methods.txt"));
        engine = std::make_unique<vlx::Engine>("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        vlx::set_counter_source(read_counter);
        counter = 0;
        timer.emplace();

        device = std::make_unique<vlx::OGLRenderDevice>(0, dirs.data());
        auto block = device->create_parameter_block();
        block->from_string(std::to_string(kWidth) + " " + std::to_string(kHeight) + " 0 libGL.so.1");
        device->set_parameter_block(*block);
        device->set_clear_color(kClearColour);

        SoundClip::set_sound_device(&sounds);
        context.emplace();
        context->_render_device = device.get();
        context->_options._hud_hue = kHue;
        context->_options._hud_opacity = 1.0f;

        camera.near_plane = 20.0f;
        camera.far_plane = 200000.0f;
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        rendering.camera = &camera;

        track.emplace("SKY TOWN", nullptr);
        font_locator.emplace("fonts");
        font_image.emplace("rosiban", &*font_locator);
        font.emplace(*font_image);
        race.track_ = &*track;
        race.font_ = &*font;
        race.racers = {&player, &opponent};
        player._name = "ACE";
        opponent._name = "RIVAL";
        player._race_position = 1;
        opponent._race_position = 2;
        player._speed = 25000.0f;   // 900 km/h
        // The opponent a little ahead of the player, within the radar's reach.
        opponent._state.position = player._state.position + player._state.axis(2) * -3000.0f;
    }

    void TearDown() override
    {
        hud.reset();
        font.reset();
        font_image.reset();
        font_locator.reset();
        track.reset();
        context.reset();
        SoundClip::set_sound_device(nullptr);
        device.reset();
        timer.reset();
        vlx::set_counter_source(nullptr);
        engine.reset();
        test::GameFixture::TearDown();
    }

    void build_hud()
    {
        hud = std::make_unique<HUD>(&race, &*font, nullptr);
        hud->_player = &player;
        hud->_nose_cone._player = &player;
        hud->_radar._player = &player;
        hud->_intro_start = 0.0;   // the power-up began with the engine timer
    }

    // One race frame of the display at the given time: update, then a
    // scene cleared to the known colour with the display drawn over it,
    // read back before it is shown.
    std::string draw_frame(double seconds, const char* file)
    {
        counter = std::llround(seconds * 1e6);
        timer->update();
        vlx::FrameTime frame;
        frame.time = seconds;
        frame.delta = timer->delta();
        hud->update(frame);
        device->begin_scene();
        device->clear(3);
        hud->render(*device);
        device->end_scene();
        const std::string path = dirs.home() + "/" + file;
        device->save_screenshot(path);
        device->present();
        return test::read_file(path);
    }

    // Frames until the picture stops changing (textures are made on first
    // use), bounded.
    std::string settled_frame(double seconds, const char* file)
    {
        std::string shot, previous;
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            shot = draw_frame(seconds + frame * 0.001, file);
            if (shot.size() == kShotBytes && shot == previous)
                break;
            previous = shot;
        }
        return shot;
    }

    void keep_screenshot(const char* file) const
    {
        const char* keep = std::getenv("QUELLARIOS_KEEP_SCREENSHOTS");
        if (keep != nullptr && *keep != '\0')
            std::filesystem::copy_file(dirs.home() + "/" + file, std::string(keep) + "/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    std::unique_ptr<vlx::Engine> engine;
    std::optional<vlx::Timer> timer;
    std::unique_ptr<vlx::OGLRenderDevice> device;
    test::RecordingSoundDevice sounds;
    std::optional<HeadlessContext> context;
    vlx::RenderingEnvironment rendering;
    vlx::Camera camera;
    std::optional<Track> track;
    std::optional<vlx::FileArchiveLocator> font_locator;
    std::optional<vlx::GeneralImageParser> font_image;
    std::optional<vlx::ImageFont> font;
    test::FakeHUDRace race;
    test::FakeRace speeder_race;
    test::FakeModel player_model{new_pilot_parameters()};
    test::FakeModel opponent_model{new_pilot_parameters()};
    test::TestController player{speeder_race, player_model, SpeederController::player};
    test::TestController opponent{speeder_race, opponent_model, SpeederController::computer};
    std::unique_ptr<HUD> hud;
};

TEST_F(HUDDisplay, CockpitViewShowsTheInstrumentsInTheHue)
{
    build_hud();
    hud->_view_mode = 0;
    const std::string shot = settled_frame(7.0, "hud_cockpit.tga");
    keep_screenshot("hud_cockpit.tga");
    ASSERT_EQ(shot.size(), kShotBytes) << "no screenshot; the log:\n" << log_text();

    // The clear colour shows where nothing is drawn: the upper middle.
    EXPECT_TRUE(is_clear(pixel_at(shot, kWidth / 2, kHeight * 3 / 4)));

    // The centre instrument: a frame of 304 x 66 model units around (0, -207)
    // in the 640 x 480 layout, so along the bottom edge in the middle.
    EXPECT_GT(count_in(shot, 160, 480, 0, 70, in_hue), 400) << "the centre instrument in the HUD's hue";

    // The speed digits stand on y = 0.49 (downwards) at the centre: a band
    // from about 80 to 120 pixels above the bottom edge.
    EXPECT_GT(count_in(shot, 270, 370, 80, 125, [](const Pixel& p) { return !is_clear(p); }), 100)
        << "the speed digits";

    // The radar strip: a thin line at x = -0.898 (33 pixels from the left
    // edge) from y = -0.4 to 0.6 of the sprites' upward units.
    EXPECT_GT(count_in(shot, 28, 40, 120, 420, [](const Pixel& p) { return !is_clear(p); }), 100)
        << "the radar strip at the left edge";

    // The nose cone low in the middle, below the texts, above the cluster.
    EXPECT_GT(count_in(shot, 220, 420, 0, 240, [](const Pixel& p) { return !is_clear(p) && !in_hue(p); }), 50)
        << "the nose cone in the lower middle";
}

TEST_F(HUDDisplay, ViewAfterTheRaceLeavesTheClearColour)
{
    build_hud();
    hud->_view_mode = 0;
    settled_frame(7.0, "hud_before.tga");
    hud->_view_mode = 2;
    const std::string shot = draw_frame(7.5, "hud_after.tga");
    ASSERT_EQ(shot.size(), kShotBytes) << "no screenshot; the log:\n" << log_text();
    EXPECT_EQ(count_in(shot, 0, kWidth, 0, kHeight, [](const Pixel& p) { return !is_clear(p); }), 0);
}

}  // namespace
