// A window close while a race runs, with the real front end: the race ends
// as an abort, paused or not, and the front end's next loop quits at once.

#include "frontendfixture.h"

#include "quellario/drivers/interactivespeedercontroller.h"
#include "quellario/race/race.h"
#include "quellario/speeder/pilotcatalogue.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/track.h"

#include <gtest/gtest.h>

namespace {

using test::FrontEndTest;

TEST_F(FrontEndTest, AWindowCloseDuringARaceAbortsItAndTheNextLoopQuits)
{
    struct Case {
        const char* name;
        bool paused;   // the pause screen is open when the window closes
    };
    for (const Case& c : {Case{"racing", false}, Case{"paused", true}}) {
        SCOPED_TRACE(c.name);
        if (c.paused) {
            // A front end that has not seen a close yet.
            interface.reset();
            build();
        }
        Context& context = game->context();
        context._pilots.resize(1);
        // The devices read input while the window has the focus.
        SDL_Event focus{};
        focus.type = SDL_ACTIVEEVENT;
        focus.active.gain = 1;
        focus.active.state = SDL_APPINPUTFOCUS;
        front().handle_event(focus);

        RaceSetup setup;
        setup.mode = RaceSetup::single_race;
        setup.laps = 1;
        Track track(context._track_names[0], nullptr);
        Race race(setup, track, front(), nullptr, nullptr);
        Speeder speeder(*context._resource_database, 1);
        for (ComponentKind kind : {component_body, component_engine, component_cooler, component_seat})
            speeder.install_component(*context._resource_database->components(kind).front(), false);
        speeder.parameters();
        speeder.select_variant(0);
        InteractiveSpeederController driver(race, speeder, "TESTER", nullptr, *context._input_system);
        driver._attach_state = InteractiveSpeederController::free_waiting;
        race._controllers.push_back(&driver);
        race._speeders.push_back(&speeder);

        int racing_frames = 0;
        bool closed = false;
        device().on_present = [&] {
            input.keys[27] = 0;
            if (closed || driver._race_state != SpeederController::racing)
                return;
            ++racing_frames;
            if (c.paused && racing_frames == 5)
                input.keys[27] = 1;   // Escape: the pause screen
            if (racing_frames == 30) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                closed = true;
            }
        };
        EXPECT_EQ(race.run(), Race::abort);
        EXPECT_TRUE(closed);
        device().on_present = nullptr;
        if (c.paused) {
            EXPECT_EQ(front().current_id(), (MenuId(FrontEnd::pause_menu_high) << 32) | FrontEnd::pause_menu_low);
        }

        const long presents = device().presents;
        EXPECT_EQ(front().run(device()), FrontEnd::run_quit);
        EXPECT_EQ(device().presents, presents) << "not a single frame";
    }
}

}  // namespace
