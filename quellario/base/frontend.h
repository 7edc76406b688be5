#pragma once
// The front end as the game and the race use it: its race set-up, the
// modal loop that plays a screen out, the pause menu driven from the race
// frame, every SDL event, the loading indicator and the network race-start
// hand-shake. The GUI's Interface implements it; tests use a scripted
// double. Main thread only.

#include "quellario/base/racesetup.h"

#include <SDL/SDL.h>

#include <cstdint>

class Race;

namespace vlx {
class ProgressManager;
class RenderDevice;
}  // namespace vlx

class FrontEnd {
public:
    // Results of run: start the race the set-up describes, or quit.
    static constexpr int run_race = 0;
    static constexpr int run_quit = -1;
    // The pause screen's menu id, low and high words.
    static constexpr std::uint32_t pause_menu_low = 0x4D1D6680u;
    static constexpr std::uint32_t pause_menu_high = 0x2D7A38D0u;

    // The record the screens write before they ask for a race.
    virtual RaceSetup& race_setup() = 0;
    // The manager that draws the loading indicator while a race loads.
    virtual vlx::ProgressManager& loading_manager() = 0;

    // The modal loop: runs screens until one ends it; 0 or -1.
    virtual int run(vlx::RenderDevice& device) = 0;
    virtual void play_animation(const char* name) = 0;
    virtual void end_run_after_fade(int result) = 0;
    // Every SDL event of every loop goes through here.
    virtual void handle_event(const SDL_Event& event) = 0;

    // The pause menu over a running race: prepare, go to the menu, then per
    // frame update (0 while the menu stays; 1 resume, 2 restart, 3 abort
    // once a choice has faded out) and render; finish when it is done.
    virtual void prepare_run() = 0;
    virtual void finish_run() = 0;
    virtual void goto_menu(std::uint32_t low, std::uint32_t high) = 0;
    virtual int update(bool from_race) = 0;
    virtual void render(vlx::RenderDevice& device, bool from_race) = 0;

    // Cleared by the race before the network wait, set at the go.
    virtual void set_race_started(bool started) = 0;
    // The network race step and the start hand-shake; offline nothing is
    // polled and every player is ready.
    virtual void update_race_network(Race& race) = 0;
    virtual bool all_players_ready() = 0;

protected:
    ~FrontEnd() = default;
};
