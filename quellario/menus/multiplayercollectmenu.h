#pragma once
// MultiplayerCollectMenu: the lobby of a network game. Until its own work
// lands it is a stand-in: its title, its id and its interface animation on
// entry; the slots, the chat and the start come with the multiplayer screens.

#include "quellario/menus/menuframe.h"

class MultiplayerCollectMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x356949A147B47AF8;

    MultiplayerCollectMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "PLAYERS", id, "WF")
    {
    }
};
