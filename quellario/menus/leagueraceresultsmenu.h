#pragma once
// LeagueRaceResultsMenu: the results after a championship race. Until its own
// work lands it is a stand-in: its title, its id and its interface animation
// on entry; the verdict, the reward and the statistics table come with the
// result screens.

#include "quellario/menus/menuframe.h"

class LeagueRaceResultsMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x01295086C9CD74EA;

    LeagueRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "RACE RESULTS", id, "ST")
    {
    }
};
