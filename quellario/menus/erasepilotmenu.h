#pragma once
// ErasePilotMenu: the question before the current pilot is erased. Until its
// own work lands it is a stand-in: its title, its id and its interface
// animation on entry; the warning and its buttons come with the pilots'
// screens.

#include "quellario/menus/menuframe.h"

class ErasePilotMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x101BCE6174021BD1;

    ErasePilotMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "ERASE PILOT", id, "ER")
    {
    }
};
