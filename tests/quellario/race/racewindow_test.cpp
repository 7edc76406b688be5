// One lap of SKY TOWN in a 640 x 480 window of the OpenGL device, set up as
// the game sets it up (the real context, the default shader parameters, the
// SDL input with the sample "Bindings.txt"), on Mesa's software renderer
// under a private Xvfb, driven by real key and button presses from xdotool:
// thrust held on the mouse's first button, the camera keys, two screenshots
// and escape after the finish. Each race frame lasts 0.05 s of engine time,
// however long Mesa takes to draw it.
//
// With QUELLARIOS_KEEP_SCREENSHOTS naming a directory the first shot is also
// copied there (race_window.tga) for a person to look at.

#include "quellario/base/defaultshaderparameters.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/soundclip.h"
#include "quellario/context/context.h"
#include "quellario/drivers/interactivespeedercontroller.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/race.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/track.h"
#include "racepits.h"
#include "scriptedfrontend.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlessrace.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

const bool kDisplay = test::DisplayEnvironment::registered();

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uintmax_t kShotBytes = 18u + 3u * kWidth * kHeight;
constexpr std::int64_t kFrameMicroseconds = 50000;   // the race's longest step
constexpr int kMaxFrames = 3000;                     // 150 s of race: something is wrong
constexpr float kHue = 120.0f;                       // green

std::int64_t counter = 0;

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

bool in_hue(const test::Pixel& p) { return p.g > 80 && p.g > p.r + 40 && p.g > p.b + 40; }

class RaceWindow : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        const auto& display = test::DisplayEnvironment::display();
        ASSERT_TRUE(display && display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        test::provide_sample_data(dirs.data(), {"common", "tracks", "speeders", "skins", "pilot", "fx", "hud",
                                                "fonts", "interface"},
                                  false);
        std::filesystem::remove(data("render_methods.txt"));
        std::filesystem::create_symlink(test::sample_data_dir() + "/render_methods.txt", data("render_methods.txt"));
        test::make_dirs(user("Savegames"));
        test::make_dirs(user("Common"));

        counter = 0;
        vlx::set_counter_source(read_counter);
        timer = std::make_unique<vlx::Timer>();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<std::uint16_t>(i * 257);
            environment->gamma_red[i] = environment->gamma_green[i] = environment->gamma_blue[i] = level;
        }
    }

    void TearDown() override
    {
        xdotool("mouseup 1");
        xdotool("keyup Escape");
        environment.reset();
        timer.reset();
        vlx::set_counter_source(nullptr);
        GameFixture::TearDown();
    }

    std::unique_ptr<vlx::Timer> timer;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
};

TEST_F(RaceWindow, OneLapDrivenByKeysTakesScreenshotsAndEndsAfterTheFinish)
{
    vlx::Engine engine("render_methods.txt");
    vlx::OGLRenderDevice device(0, dirs.data());
    {
        auto block = device.create_parameter_block();
        block->from_string(std::to_string(kWidth) + " " + std::to_string(kHeight) + " 0 libGL.so.1");
        device.set_parameter_block(*block);
    }
    DefaultShaderParameters shader_parameters;
    device.set_default_shader_parameters(&shader_parameters);
    device.set_clear_color(0);
    test::RecordingSoundDevice sounds;
    SoundClip::set_sound_device(&sounds);
    Context context;
    InputSystem input(5, 16);
    GameWindow window("Quellarios", kWidth, kHeight);
    test::ScriptedFrontEnd front_end;
    test::equip_context(context, device, sounds, input, window, front_end);
    MusicPlayer music;
    context._options._hud_hue = kHue;
    context._options._hud_opacity = 1.0f;

    front_end.setup.mode = RaceSetup::single_race;
    front_end.setup.track = 0;
    front_end.setup.laps = 1;
    front_end.setup.difficulty = 1;
    Track track("SKY TOWN", nullptr);
    auto race = std::make_unique<Race>(front_end.setup, track, front_end, nullptr, nullptr);
    const SpeederResourceDatabase& catalogue = *context._resource_database;
    Speeder speeder(catalogue, 1);
    test::dress_speeder(speeder, catalogue);
    InteractiveSpeederController player(*race, speeder, "PLAYER 1", nullptr, *context._input_system);
    player._attach_state = 3;
    race->_controllers.push_back(&player);
    race->_speeders.push_back(&speeder);

    // What each frame does, by its number from the go's countdown on.
    struct Action {
        int frame;
        const char* command;
    };
    const Action actions[] = {
        {1, "mousemove 320 240"}, {2, "mousedown 1"},
        {80, "keydown 2"},        {84, "keyup 2"},       // the near chase camera
        {100, "keydown 1"},       {104, "keyup 1"},      // back inside
        {140, "keydown F5"},      {144, "keyup F5"},
        {160, "keydown F5"},      {164, "keyup F5"},
    };
    int frame = 0;
    int finished_at = -1;
    std::set<int> camera_types;
    front_end.on_frame = [&](Race& r) {
        counter += kFrameMicroseconds;
        ++frame;
        for (const Action& action : actions)
            if (action.frame == frame)
                xdotool(action.command);
        camera_types.insert(r._camera_man._type);
        if (finished_at < 0 && r._humans_racing == 0)
            finished_at = frame;
        if ((finished_at >= 0 && frame == finished_at + 10) || frame == kMaxFrames)
            xdotool("keydown Escape");
    };

    const int end = race->run();
    xdotool("keyup Escape");
    xdotool("mouseup 1");

    EXPECT_EQ(end, Race::running);
    EXPECT_GT(finished_at, 0) << "the player did not finish";
    EXPECT_LT(frame, kMaxFrames);
    EXPECT_TRUE(player._retired);
    EXPECT_EQ(player._race_position, 1);
    EXPECT_TRUE(camera_types.count(2)) << "the chase camera key was not seen";
    EXPECT_TRUE(camera_types.count(7));

    const std::string first = user("shot0000.tga");
    const std::string second = user("shot0001.tga");
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(std::filesystem::file_size(first), kShotBytes);
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_FALSE(std::filesystem::exists(user("shot0002.tga")));
    const std::string shot = test::read_file(first);
    if (const char* keep = std::getenv("QUELLARIOS_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(first, std::string(keep) + "/race_window.tga",
                                   std::filesystem::copy_options::overwrite_existing);

    // The tube and the sky give many colours; the display shows in its hue.
    std::set<int> colours;
    int hue_pixels = 0;
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) {
            const test::Pixel p = test::pixel_at(shot, x, y);
            colours.insert(p.r << 16 | p.g << 8 | p.b);
            hue_pixels += in_hue(p) ? 1 : 0;
        }
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(hue_pixels, 50);

    race.reset();
    context.set_sound_device(nullptr);
    SoundClip::set_sound_device(nullptr);
}

}  // namespace
