// The main menu over the real front end: each button's sound and target,
// the speeder check, the tutorial's race set-up and end of the loop, and the
// way on to pilot creation with an empty roster.

#include "menufixture.h"

#include "quellario/gui/loadingindicator.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/leagueracemenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/multiplayermenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/selectpilotmenu.h"
#include "quellario/menus/singleracemenu.h"
#include "quellario/menus/speederconfigmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {
namespace {

struct ButtonCase {
    const char* anchor;   // where the sample layout shows the button's text
    const char* sound;    // the button's own sound, or null
    MenuId target;
};

// The sample model shows SELECT PILOT on the "MULTIPLAYER" anchor and
// MULTIPLAYER on "SELECTPILOT": the clicks below find them where the screen
// lays them out.
const ButtonCase complete_speeder_cases[] = {
    {"MULTIPLAYER", "selectpilot.wav", SelectPilotMenu::id},
    {"SINGLERACE", "singlerace.wav", SingleRaceMenu::id},
    {"CHAMPIONSHIP", "championship.wav", LeagueRaceMenu::id},
    {"SELECTPILOT", nullptr, MultiplayerMenu::id},
    {"QUIT", nullptr, QuitMenu::id},
    {"SHOP", nullptr, SpeederConfigMenu::id},
    {"OPTIONS", nullptr, OptionsMenu::id},
    {"HIGHSCORE", nullptr, HighScoresMenu::id},
};

// Without a cooler both races are refused in favour of the shop; the single
// race's sound comes before the check, the championship's only after it.
const ButtonCase incomplete_speeder_cases[] = {
    {"SINGLERACE", "singlerace.wav", SpeederConfigMenu::id},
    {"CHAMPIONSHIP", nullptr, SpeederConfigMenu::id},
};

class MainMenuTest : public MenuTest {
protected:
    // Clicks the button, checks its own sound and the switch it asks for,
    // waits for the target, then comes back to the main menu.
    void press_and_return(const ButtonCase& button)
    {
        SCOPED_TRACE(button.anchor);
        ASSERT_EQ(front().current_id(), MainMenu::id);
        const std::size_t mark = menu_sounds.size();
        click("GT", button.anchor);
        note_sounds();
        EXPECT_EQ(sounds_after(mark),
                  button.sound ? std::vector<std::string>{button.sound} : std::vector<std::string>{});
        EXPECT_EQ(front().current_id(), button.target);

        ASSERT_TRUE(step_until_idle());
        ASSERT_EQ(front().current_menu()->class_id(), button.target);
        EXPECT_EQ(front().current_menu()->return_id(), MainMenu::id);
        front().go_back();
        ASSERT_TRUE(step_until_idle());
    }
};

TEST_F(MainMenuTest, EachButtonPlaysItsSoundAndSwitches)
{
    for (int kind = 0; kind < component_kind_count; ++kind)
        ASSERT_NE(pilot().equipped(kind), nullptr) << "the sample pilot's speeder is complete";
    // Without a championship in progress the championship menu passes
    // straight on to the class choice.
    pilot().league().in_progress = 1;
    for (const ButtonCase& button : complete_speeder_cases)
        press_and_return(button);
}

TEST_F(MainMenuTest, RacesWithAnIncompleteSpeederOpenTheShop)
{
    pilot()._equipped_parts[2] = nullptr;  // the cooler
    for (const ButtonCase& button : incomplete_speeder_cases)
        press_and_return(button);
}

TEST_F(MainMenuTest, TutorialSetsUpItsRaceAndEndsTheLoopAfterTheLoadingScreen)
{
    RaceSetup& setup = front().race_setup();
    setup = RaceSetup{RaceSetup::championship, 4, 5, 7, 3, 9, 2};
    const std::size_t mark = menu_sounds.size();

    click("GT", "TUTORIAL");
    note_sounds();
    EXPECT_TRUE(sounds_after(mark).empty()) << "the button itself is silent";
    EXPECT_EQ(setup.mode, RaceSetup::tutorial);
    EXPECT_EQ(setup.track, 0);
    EXPECT_EQ(setup.laps, 3);
    EXPECT_EQ(setup.opponents, 0);
    EXPECT_EQ(setup.grid_slot, 3);  // left as it was
    EXPECT_EQ(setup.spare, 0);
    EXPECT_EQ(setup.difficulty, 0);
    // The loading indicator shows the tutorial track's picture.
    EXPECT_EQ(LoadingIndicatorManager::instance().indicator().background_texture(), &front().track_picture(0));

    // The loop ends with the race result only once the loading screen has
    // come in (a loop that never ended would run into the device's frame limit).
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_EQ(front().current_menu()->class_id(), GoMenu::id);
}

TEST_F(MainMenuTest, ClicksOutsideTheButtonsDoNothing)
{
    click_at(0.5f, 0.0f);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_TRUE(front().transition_idle());
    EXPECT_EQ(front().current_id(), MainMenu::id);
}

class EmptyRosterTest : public MenuTest {
protected:
    EmptyRosterTest() { with_pilot = false; }
};

TEST_F(EmptyRosterTest, StartGoesOnToPilotCreationWithoutTheMainAnimation)
{
    ASSERT_TRUE(context()._pilots.empty());
    EXPECT_EQ(front().current_menu()->class_id(), NewPilotMenu::id);
    EXPECT_EQ(front().current_menu()->return_id(), MainMenu::id);
    EXPECT_EQ(front().animations().at("GT")->time(), 0.0);  // never posed
}

TEST_F(MainMenuTest, ComingBackWithAnEmptyRosterLandsOnPilotCreation)
{
    switch_to(OptionsMenu::id);
    context()._pilots.clear();
    front().go_back();
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), NewPilotMenu::id);
    EXPECT_EQ(front().current_menu()->return_id(), OptionsMenu::id);
}

}  // namespace
}  // namespace test
