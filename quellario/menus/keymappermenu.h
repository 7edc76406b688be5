#pragma once
// KeyMapperMenu: the control mapper. Until its own work lands it is a stand-
// in: its title, its id and its interface animation on entry; the settings and
// the action bindings come with the option screens.

#include "quellario/menus/menuframe.h"

class KeyMapperMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x0067B649BF282D91;

    KeyMapperMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "CONTROLS", id, "CO")
    {
    }
};
