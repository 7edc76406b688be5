#pragma once
// LeagueRaceMenu: the championship menu. Until its own work lands it is a
// stand-in: its title, its id and its interface animation on entry; its
// buttons and the pass to the class choice come with the championship screens.

#include "quellario/menus/menuframe.h"

class LeagueRaceMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x0114530847B14216;

    LeagueRaceMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "CHAMPIONSHIP", id, "CS")
    {
    }
};
