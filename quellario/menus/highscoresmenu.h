#pragma once
// HighScoresMenu: the high-score browser. Until its own work lands it is a
// stand-in: its title, its id and its interface animation on entry; the table
// choices and the lists come with the high-score screen.

#include "quellario/menus/menuframe.h"

class HighScoresMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x34EB71B2755233C8;

    HighScoresMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "HIGH SCORES", id, "HS")
    {
    }
};
