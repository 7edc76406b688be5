#pragma once
// SingleRaceMenu: the single-race set-up. Until its own work lands it is a
// stand-in: its title, its id and its interface animation on entry; the track,
// laps, opponents and class choices come with the race set-up screens.

#include "quellario/menus/menuframe.h"

class SingleRaceMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x6C9C50FE3C394912;

    SingleRaceMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "SINGLE RACE", id, "SR")
    {
    }
};
