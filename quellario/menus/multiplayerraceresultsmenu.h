#pragma once
// MultiplayerRaceResultsMenu: the results after a network race. Until its own
// work lands it is a stand-in: its title, its id and its interface animation
// on entry; the racers' table comes with the multiplayer screens.

#include "quellario/menus/menuframe.h"

class MultiplayerRaceResultsMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x61985CA570BA1F38;

    MultiplayerRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "RACE RESULTS", id, "MR")
    {
    }
};
