#pragma once
// SelectPilotMenu: the pilot selection screen. Until its own work lands it is
// a stand-in: its title, its id and its interface animation on entry; the
// roster list, the pilot's career panel and the buttons come with the pilots'
// screens.

#include "quellario/menus/menuframe.h"

class SelectPilotMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x059AB76352A461E6;

    SelectPilotMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "SELECT PILOT", id, "PR")
    {
    }
};
