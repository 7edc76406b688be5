#pragma once
// The real front end without a screen or sound card, for the front end's
// tests and the screens'. The game object over recording devices (a
// present is one frame of headless time), the sample data, SDL's dummy
// video driver with a 640 x 480 surface (so key names, events and the
// window size are SDL's own), and the Interface built over the game's
// window:
//
//     FrontEndTest fixture: the Interface is built in SetUp.
//     ASSERT_TRUE(step_until_idle());          // the main screen has faded in
//     click("GT", "OPTIONS");                  // where the layout table puts it
//     ASSERT_TRUE(step_until_idle());
//     EXPECT_EQ(front().current_id(), options_menu_id);
//     EXPECT_EQ(menu_sounds, (std::vector<std::string>{"menu_in.wav", "menu_out.wav", "menu_in.wav"}));
//
// Between races the loop's pointer is shown and input follows the switch
// machine, as inside Interface::run; frame() is one frame of that loop
// without the event polling (tests hand events to handle_event).

#include "quellario/context/context.h"
#include "quellario/gui/gui.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/gui/menu.h"
#include "quellario/headlessgame.h"
#include "quellario/menus/screens.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/mkdata/interfacelayout.h"
#include "vexlor/gamefixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The ids of the screens the front end's tests walk.
inline constexpr MenuId main_menu_id = 0x054E071F7ADD7BDFull;
inline constexpr std::uint32_t low_word(MenuId id) { return std::uint32_t(id); }
inline constexpr std::uint32_t high_word(MenuId id) { return std::uint32_t(id >> 32); }

// The nine menu sounds, by their index in the front end's table.
inline const std::array<std::string, Interface::sound_count> menu_sound_files{
    {"menu_in.wav", "menu_out.wav", "selectpilot.wav", "singlerace.wav", "championship.wav", "rookie.wav", "pro.wav",
     "quellario.wav", "get_ready_to_race.wav"}};

// The sample folders a front end with its preview speeder reads.
inline constexpr std::initializer_list<const char*> front_end_folders = {
    "common", "speeders", "skins", "pilot", "fx", "tracks", "fonts", "hud", "textures", "render_methods.txt"};

// A screen that notes what the front end asks of it ("A.enter", "A.leave",
// "A.on_hide") in a shared log and counts its updates and layouts. Its
// enter plays its animation when it has one, as the real screens do.
class ProbeMenu : public Menu {
public:
    ProbeMenu(Interface& interface, MenuId id, std::string name, std::vector<std::string>& log,
              std::string animation = std::string())
        : Menu(interface.gui(), interface.font(), interface, "PROBE"),
          name(std::move(name)),
          animation(std::move(animation)),
          _id(id),
          _log(&log)
    {
    }
    ~ProbeMenu() override
    {
        if (destroyed)
            *destroyed = true;
    }

    MenuId class_id() const override { return _id; }
    void enter() override
    {
        _log->push_back(name + ".enter");
        if (!animation.empty())
            interface().play_animation(animation.c_str());
    }
    void leave() override { _log->push_back(name + ".leave"); }
    void on_hide() override { _log->push_back(name + ".on_hide"); }
    void update() override { ++updates; }
    void layout() override
    {
        ++layouts;
        Menu::layout();
    }

    // Whether the GUI holds this screen's title, that is, the screen is shown.
    bool shown() const
    {
        const std::vector<GUIWidget*>& attached = _gui->widgets;
        return std::count(attached.begin(), attached.end(), &const_cast<ProbeMenu*>(this)->title()) == 1;
    }

    std::string name;
    std::string animation;
    int updates = 0;
    int layouts = 0;
    bool* destroyed = nullptr;

private:
    MenuId _id;
    std::vector<std::string>* _log;
};

// A widget that takes the focus and keeps the characters it is given.
class KeyRecorder : public GUIWidget {
public:
    KeyRecorder() : GUIWidget(nullptr) {}
    void key_typed(char character) override { keys.push_back(character); }
    std::string keys;
};

class FrontEndFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ASSERT_FALSE(sample_data_dir().empty());
        provide_sample_data(dirs.data(), front_end_folders, false);
        provide_sample_data(dirs.data(), {"interface"}, copy_interface);
        make_dirs(user("Common"));
        make_dirs(user("Savegames"));
        use_headless_time();
        environment = std::make_unique<vlx::RenderingEnvironment>();

        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(640, 480, 0, SDL_SWSURFACE), nullptr) << SDL_GetError();
        SDL_Event stale;
        while (SDL_PollEvent(&stale)) {
        }

        game = std::make_unique<HeadlessGame>(input, frame_seconds);
        // One saved pilot: without one the main screen sends the player on
        // to create one.
        std::vector<PilotRecord>& pilots = game->context()._pilots;
        if (pilots.empty()) {
            pilots.resize(1);
            pilots[0]._name = "TESTER";
        }
    }

    void TearDown() override
    {
        interface.reset();
        if (game && game->context()._window)
            game->context()._window->set_gui(nullptr);
        game.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        environment.reset();
        GameFixture::TearDown();
    }

    // Opens the game's devices and input (once), builds the front end and
    // enters its loop state: pointer shown, input as the switch machine
    // leaves it. The Interface's errors pass.
    void build()
    {
        if (game->inits == 0) {
            game->init();
            game->create_input();
        }
        interface = std::make_unique<Interface>(*game->context()._window, screens);
        interface->prepare_run();
        note_sounds();
    }

    Interface& front() { return *interface; }
    SteppingDevice& device() { return game->device(); }
    RecordingSoundDevice& sound() { return static_cast<RecordingSoundDevice&>(*game->context()._sound_device); }

    // One frame of the front end's loop: the timer, the logic, the drawing
    // and the present, which moves time on by frame_seconds.
    void frame()
    {
        vlx::Timer::instance().update();
        interface->update(false);
        interface->render(device(), false);
        device().present();
        note_sounds();
    }

    // Whether the switch machine is idle and the screen animations have
    // played out, none waiting.
    bool settled() const
    {
        const InterfaceAnimation* running = interface->running_animation();
        return interface->transition_idle() && !(running && running->is_running()) &&
               !interface->pending_animation();
    }

    // Frames until settled (true), at most max_seconds of them.
    bool step_until_idle(double max_seconds = 10.0)
    {
        for (double t = 0.0; t < max_seconds; t += frame_seconds) {
            frame();
            if (settled())
                return true;
        }
        return false;
    }

    // The window pixel of a GUI position (y down), as SDL reports it.
    static std::pair<int, int> pixel_of(float x, float y)
    {
        return {int(std::lround((x + 1.0f) * 0.5f * 640.0f)), int(std::lround((y / 0.75f + 1.0f) * 0.5f * 480.0f))};
    }

    // A click on the middle of the left part of the text that the layout
    // table puts at the screen's anchor (the text stands above its anchor).
    void click(const char* screen, const char* anchor)
    {
        const interface_layout::AnchorPlace* place = interface_layout::find(screen, anchor);
        ASSERT_NE(place, nullptr) << screen << " " << anchor;
        click_at(place->x + 0.02f, place->y - place->text_size * 0.5f);
    }

    void click_at(float x, float y)
    {
        const auto [px, py] = pixel_of(x, y);
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.x = Uint16(px);
        event.button.y = Uint16(py);
        interface->handle_event(event);
    }

    void key(SDLKey symbol, int modifiers = KMOD_NONE)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = symbol;
        event.key.keysym.mod = SDLMod(modifiers);
        interface->handle_event(event);
    }

    void type(const std::string& text)
    {
        for (char c : text)
            key(SDLKey(static_cast<unsigned char>(c)));
    }

    // Plays of the nine menu sounds since the last call, in order of
    // discovery (frame by frame), appended to menu_sounds.
    void note_sounds()
    {
        for (const std::shared_ptr<RecordedVoice>& voice : sound().voices()) {
            if (std::find(menu_sound_files.begin(), menu_sound_files.end(), voice->file_name) ==
                menu_sound_files.end())
                continue;
            int& seen = _plays_seen[voice.get()];
            for (; seen < voice->plays; ++seen)
                menu_sounds.push_back(voice->file_name);
        }
    }

    static constexpr double frame_seconds = 1.0 / 50.0;

    // SDL draws nowhere; set before SetUp starts SDL's video.
    ScopedEnv video_driver{"SDL_VIDEODRIVER", "dummy"};

    // Set before SetUp by tests that change the interface folder.
    bool copy_interface = false;
    // What build() hands the front end to build its screens: the game's.
    Interface::ScreenBuilder screens = build_screens;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    FakeInputBackend input;
    std::unique_ptr<HeadlessGame> game;
    std::unique_ptr<Interface> interface;
    std::vector<std::string> menu_sounds;

private:
    std::map<const RecordedVoice*, int> _plays_seen;
};

// The fixture with the front end built.
class FrontEndTest : public FrontEndFixture {
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        if (!HasFatalFailure())
            build();
    }
};

}  // namespace test
