#pragma once
// A front end for race tests: a race set-up, a loading manager, the window's
// focus, scripted pause-menu answers and a record of every call. Each race
// frame starts with update_race_network, which calls the test's per-frame
// hook with the race, so a test can press keys and read the race's state at
// a known point of every frame.

#include "quellario/base/frontend.h"
#include "quellario/input/gamewindow.h"
#include "vexlor/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test {

class ScriptedFrontEnd : public FrontEnd, public WindowGui {
public:
    // FrontEnd
    RaceSetup& race_setup() override { return setup; }
    vlx::ProgressManager& loading_manager() override { return loading; }
    int run(vlx::RenderDevice&) override
    {
        calls.push_back("run");
        return FrontEnd::run_race;
    }
    void play_animation(const char* name) override { calls.push_back(std::string("play_animation ") + name); }
    void end_run_after_fade(int result) override { calls.push_back("end_run_after_fade " + std::to_string(result)); }
    void handle_event(const SDL_Event&) override { ++events; }
    void prepare_run() override { calls.push_back("prepare_run"); }
    void finish_run() override { calls.push_back("finish_run"); }
    void goto_menu(std::uint32_t low, std::uint32_t high) override
    {
        calls.push_back("goto_menu");
        menus.push_back({low, high});
    }
    // 0 for pause_frames frames of the open menu, then the answer.
    int update(bool) override
    {
        ++menu_frames;
        if (menu_frames <= pause_frames)
            return 0;
        menu_frames = 0;
        return pause_answer;
    }
    void render(vlx::RenderDevice&, bool) override { ++menu_renders; }
    void set_race_started(bool started) override
    {
        race_started = started;
        calls.push_back(started ? "race_started 1" : "race_started 0");
    }
    void update_race_network(Race& race) override
    {
        ++network_steps;
        if (on_frame)
            on_frame(race);
    }
    bool all_players_ready() override { return true; }

    // WindowGui
    bool has_focus() const override { return focus; }
    void set_pointer_visible(bool visible) override { pointer_visible = visible; }

    RaceSetup setup;
    vlx::ProgressManager loading;
    bool focus = true;
    bool pointer_visible = true;
    int pause_frames = 3;
    int pause_answer = 1;   // 1 resume, 2 restart, 3 abort
    int menu_frames = 0;
    int menu_renders = 0;
    int events = 0;
    int network_steps = 0;
    bool race_started = false;
    std::vector<std::string> calls;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> menus;
    // Called at the start of every race frame.
    std::function<void(Race&)> on_frame;
};

}  // namespace test
