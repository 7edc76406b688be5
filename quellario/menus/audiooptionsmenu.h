#pragma once
// AudioOptionsMenu: the game options. Until its own work lands it is a stand-
// in: its title, its id and its interface animation on entry; the settings and
// their roll boxes come with the option screens.

#include "quellario/menus/menuframe.h"

class AudioOptionsMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x2D3334D531D00F26;

    AudioOptionsMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "GAME OPTIONS", id, "GO")
    {
    }
};
