#pragma once
// ChooseLeagueMenu: the difficulty class choice for a new championship. Until
// its own work lands it is a stand-in: its title, its id and its interface
// animation on entry; the class buttons come with the championship screens.

#include "quellario/menus/menuframe.h"

class ChooseLeagueMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x46AE783D378C0F9C;

    ChooseLeagueMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "NEW CHAMPIONSHIP", id, "DC")
    {
    }
};
