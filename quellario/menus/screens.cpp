/*
 * Constructs each front-end screen with the same GUI, font and interface and passes it to
 * Interface::add_menu at once. The order of the type list fixes the order of construction and
 * registration. A comma fold evaluates left to right, so when a constructor throws, the screens
 * after it are never built.
 */
#include "quellario/menus/screens.h"

#include "quellario/gui/interface.h"
#include "quellario/menus/audiooptionsmenu.h"
#include "quellario/menus/chooseleaguemenu.h"
#include "quellario/menus/creditsmenu.h"
#include "quellario/menus/erasepilotmenu.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/keymappermenu.h"
#include "quellario/menus/leagueracemenu.h"
#include "quellario/menus/leagueraceresultsmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/multiplayerclientconnectmenu.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/menus/multiplayermenu.h"
#include "quellario/menus/multiplayerraceresultsmenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/pausemenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/selectpilotmenu.h"
#include "quellario/menus/singleracemenu.h"
#include "quellario/menus/singleraceresultsmenu.h"
#include "quellario/menus/speederconfigmenu.h"

namespace {

// Each type in the pack needs a constructor taking (GUI&, vlx::Font&, Interface&). Nothing here
// keeps the raw pointer after add_menu has it.
template <class... Screens>
void build(Interface& interface, GUI& gui, vlx::Font& font)
{
    // Left to right: one screen built and registered before the next.
    (interface.add_menu(new Screens(gui, font, interface)), ...);
}

}  // namespace

void build_screens(Interface& interface, GUI& gui, vlx::Font& font)
{
    // Reordering this list reorders the calls to add_menu.
    build<SelectPilotMenu, NewPilotMenu, ErasePilotMenu, MainMenu, SingleRaceMenu, LeagueRaceMenu,
          ChooseLeagueMenu, NextRaceMenu, LeagueRaceResultsMenu, SingleRaceResultsMenu, OptionsMenu,
          SpeederConfigMenu, AudioOptionsMenu, KeyMapperMenu, QuitMenu, HighScoresMenu, GoMenu, CreditsMenu,
          PauseMenu, MultiplayerMenu, MultiplayerCollectMenu, MultiplayerClientIPAddressMenu,
          MultiplayerClientConnectMenu, MultiplayerRaceResultsMenu>(interface, gui, font);
}
