#pragma once
// SingleRaceResultsMenu: the results after a single race. Until its own work
// lands it is a stand-in: its title, its id and its interface animation on
// entry; the verdict and the statistics table come with the result screens.

#include "quellario/menus/menuframe.h"

class SingleRaceResultsMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x28990805299A0F3E;

    SingleRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "RACE RESULTS", id, "ST")
    {
    }
};
