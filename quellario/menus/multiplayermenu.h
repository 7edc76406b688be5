#pragma once
// MultiplayerMenu: the multiplayer entry screen (host or join). Until its own
// work lands it is a stand-in: its title, its id and its interface animation
// on entry; its buttons come with the multiplayer screens.

#include "quellario/menus/menuframe.h"

class MultiplayerMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x0A0A3C4D220A08B7;

    MultiplayerMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "MULTIPLAYER", id, "MP")
    {
    }
};
