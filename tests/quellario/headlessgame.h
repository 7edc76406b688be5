#pragma once
// The game object without SDL, OpenGL or OpenAL, for tests that run whole
// races through Game::play_race: recording devices whose every present is
// one frame of headless time, input from a fake backend, and a front end
// that leaves every choice to the race, notes where the game goes next and,
// as the window's widget root, always has the focus.

#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/game.h"
#include "quellario/input/fakeinput.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/progress.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace test {

// Every present is one frame of `step` seconds of headless time; a race
// that runs past max_presents frames is stopped by an exception. What was
// drawn is forgotten at each present, so long races stay small.
class SteppingDevice : public RecordingRenderDevice {
public:
    SteppingDevice(double step, long max_presents) : step(step), max_presents(max_presents) {}

    std::int32_t present() override
    {
        const std::int32_t result = RecordingRenderDevice::present();
        forget_drawn();
        if (++presents > max_presents)
            throw std::runtime_error("the race did not end");
        advance_headless_time(step);
        if (on_present)
            on_present();
        return result;
    }

    double step;
    long presents = 0;
    long max_presents;
    std::function<void()> on_present;   // after each frame's time step
};

// The game over recording devices and scripted input. The backend outlives
// the game: the input system goes with Game's members.
class HeadlessGame : public Game {
public:
    explicit HeadlessGame(FakeInputBackend& backend, double step = 1.0 / 30.0, long max_presents = 30L * 60 * 5)
        : input(backend), _step(step), _max_presents(max_presents)
    {
    }

    bool init() override
    {
        ++inits;
        _window = std::make_unique<GameWindow>("Quellarios", 640, 480);
        _render_device = std::make_unique<SteppingDevice>(_step, _max_presents);
        _context._render_device = _render_device.get();
        _context._window = _window.get();
        _sound_device = std::make_unique<RecordingSoundDevice>();
        _context.set_sound_device(_sound_device.get());
        _music_player = std::make_unique<MusicPlayer>();
        return true;
    }

    bool create_input() override
    {
        _input_system = std::make_unique<InputSystem>(5, 16, input);
        _context._input_system = _input_system.get();
        _context.load_bindings();
        return true;
    }

    SteppingDevice& device() { return static_cast<SteppingDevice&>(*_render_device); }

    FakeInputBackend& input;
    int inits = 0;

private:
    double _step;
    long _max_presents;
};

// Remembers the running race and the menus the game asks for; every other
// question gets the plain answer (start the race, the pause menu stays).
class QuietFrontEnd : public FrontEnd, public WindowGui {
public:
    bool has_focus() const override { return true; }
    void set_pointer_visible(bool) override {}
    RaceSetup& race_setup() override { return setup; }
    vlx::ProgressManager& loading_manager() override { return loading; }
    int run(vlx::RenderDevice&) override { return run_race; }
    void play_animation(const char*) override {}
    void end_run_after_fade(int) override {}
    void handle_event(const SDL_Event&) override {}
    void prepare_run() override {}
    void finish_run() override {}
    void goto_menu(std::uint32_t low, std::uint32_t high) override { menus.emplace_back(low, high); }
    int update(bool) override { return 0; }
    void render(vlx::RenderDevice&, bool) override {}
    void set_race_started(bool) override {}
    void update_race_network(Race& running) override { race = &running; }
    bool all_players_ready() override { return true; }

    RaceSetup setup;
    vlx::ProgressManager loading;
    Race* race = nullptr;   // the start that ran last
    std::vector<std::pair<std::uint32_t, std::uint32_t>> menus;
};

}  // namespace test
