#pragma once
// NextRaceMenu: the screen before each championship race. Until its own work
// lands it is a stand-in: its title, its id and its interface animation on
// entry; the race's track, price, cash and tries and its buttons come with the
// championship screens.

#include "quellario/menus/menuframe.h"

class NextRaceMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x3A5456005BD17313;

    NextRaceMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "NEXT TRACK", id, "NR")
    {
    }
};
