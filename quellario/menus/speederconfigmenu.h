#pragma once
// SpeederConfigMenu: the shop for speeder components and skins. Until its own
// work lands it is a stand-in: its title, its id and its interface animation
// on entry; the components, skins and comparison bars come with the shop.

#include "quellario/menus/menuframe.h"

class SpeederConfigMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x0118EFABC6114216;

    SpeederConfigMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "SHOP", id, "SP")
    {
    }
};
