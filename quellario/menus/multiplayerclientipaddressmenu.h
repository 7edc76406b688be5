#pragma once
// MultiplayerClientIPAddressMenu: the host address entry of a joining player.
// Until its own work lands it is a stand-in: its title, its id and its
// interface animation on entry; the address box and its buttons come with the
// multiplayer screens.

#include "quellario/menus/menuframe.h"

class MultiplayerClientIPAddressMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x286D3A1150712F18;

    MultiplayerClientIPAddressMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "JOIN", id, "JO")
    {
    }
};
