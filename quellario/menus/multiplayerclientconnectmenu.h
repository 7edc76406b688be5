#pragma once
// MultiplayerClientConnectMenu: the wait while a joining player connects.
// Until its own work lands it is a stand-in: its title, its id and its
// interface animation on entry; the status text and the time-out come with the
// multiplayer screens.

#include "quellario/menus/menuframe.h"

class MultiplayerClientConnectMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x5DE85B83391B1607;

    MultiplayerClientConnectMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "FINDING HOST", id, "CG")
    {
    }
};
