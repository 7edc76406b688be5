#pragma once
// One start of a race without window or sound card: the engine over the
// sample render methods, the real Context over the sample data, a recording
// render device whose present moves the engine counter on by a frame (1/60 s
// unless a test asks for a longer one), a recording sound device, an input
// system over a scripted keyboard and mouse with the sample "Bindings.txt",
// a window whose front end has the focus, the music player, the track and
// the player's speeder, built as the game builds them, driven by the
// player's controller.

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
#include "raceinput.h"
#include "racepits.h"
#include "scriptedfrontend.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlessrace.h"
#include "vexlor/engine.h"
#include "vexlor/gamefixture.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace test {

// Presenting a frame is when time passes.
class TickingDevice : public RecordingRenderDevice {
public:
    std::int32_t present() override
    {
        counter_seconds += next_frame_seconds;
        next_frame_seconds = 1.0 / 60.0;
        *counter = std::llround(counter_seconds * 1e6);
        last_frame = std::move(submitted);
        forget_drawn();
        return RecordingRenderDevice::present();
    }

    std::int64_t* counter = nullptr;
    double counter_seconds = 0.0;
    double next_frame_seconds = 1.0 / 60.0;
    std::vector<const vlx::RenderAtom*> last_frame;   // the atoms of the last presented frame
};

class RaceFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        provide_sample_data(dirs.data(), {"common", "tracks", "speeders", "skins", "pilot", "fx", "hud", "fonts"},
                            false);
        std::filesystem::copy_file(sample_data_dir() + "/render_methods.txt", data("render_methods.txt"),
                                   std::filesystem::copy_options::overwrite_existing);
        make_dirs(user("Savegames"));
        make_dirs(user("Common"));

        counter = 0;
        vlx::set_counter_source(read_counter);
        timer = std::make_unique<vlx::Timer>();
        engine = std::make_unique<vlx::Engine>("render_methods.txt");
        environment = std::make_unique<vlx::RenderingEnvironment>();
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<std::uint16_t>(i * 257);
            environment->gamma_red[i] = environment->gamma_green[i] = environment->gamma_blue[i] = level;
        }
        device = std::make_unique<TickingDevice>();
        device->counter = &counter;
        SoundClip::set_sound_device(&sounds);
        context.emplace();
        input.emplace(5, 16, backend);
        window.emplace("Quellarios", 640, 480);
        equip_context(*context, *device, sounds, *input, *window, front_end);
        music.emplace();

        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = 0;
        front_end.setup.laps = 1;
        front_end.setup.difficulty = 1;
    }

    void TearDown() override
    {
        race.reset();
        player.reset();
        speeder.reset();
        track.reset();
        music.reset();
        window.reset();
        if (context)
            context->set_sound_device(nullptr);
        context.reset();
        input.reset();
        SoundClip::set_sound_device(nullptr);
        device.reset();
        environment.reset();
        engine.reset();
        timer.reset();
        vlx::set_counter_source(nullptr);
        GameFixture::TearDown();
    }

    // The track of the set-up, the race and the player's speeder and
    // controller, as Game::play_race builds one start.
    void build_race()
    {
        if (!track)
            track.emplace(context->_track_names.at(static_cast<std::size_t>(front_end.setup.track)), nullptr);
        race = std::make_unique<Race>(front_end.setup, *track, front_end, nullptr, nullptr);

        const SpeederResourceDatabase& catalogue = *context->_resource_database;
        speeder = std::make_unique<Speeder>(catalogue, 1);
        dress_speeder(*speeder, catalogue);

        player = std::make_unique<InteractiveSpeederController>(*race, *speeder, "PLAYER 1", nullptr, *input);
        player->_attach_state = 3;
        speeder->_sound_mode = context->_options._engine_sound != 0 ? 2 : 0;
        race->_controllers.push_back(player.get());
        race->_speeders.push_back(speeder.get());
    }

    // The player holds thrust (the mouse's first button) from the go on.
    void hold_thrust(bool on) { backend.mouse_mask = on ? 1 : 0; }

    double frame_time() const { return context->_frame_time ? context->_frame_time->time : -1.0; }

    static int read_counter(std::int64_t* value)
    {
        *value = counter;
        return 1;
    }
    static inline std::int64_t counter = 0;

    std::unique_ptr<vlx::Timer> timer;
    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    std::unique_ptr<TickingDevice> device;
    RecordingSoundDevice sounds;
    std::optional<Context> context;
    RaceInputBackend backend;
    std::optional<InputSystem> input;
    std::optional<GameWindow> window;
    std::optional<MusicPlayer> music;
    ScriptedFrontEnd front_end;
    std::optional<Track> track;
    std::unique_ptr<Race> race;
    std::unique_ptr<Speeder> speeder;
    std::unique_ptr<InteractiveSpeederController> player;
};

}  // namespace test
