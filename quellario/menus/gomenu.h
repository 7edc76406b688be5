#pragma once
// GoMenu: "LOADING", the screen between setting up a race and running it.
// A screen that starts a race writes the RaceSetup, switches here and ends
// the front end's run with 0; on entry this screen shows the name and the
// picture of the set-up's track (the picture is also the loading
// indicator's background while the race loads). It has no buttons: the
// front end leaves it only through the end of its run.
//
// A track index outside the track names or the pictures shows nothing
// there: an empty name, the picture left as it was. Main thread only.

#include "quellario/menus/menuframe.h"

class GoMenu : public Menu {
public:
    static constexpr MenuId id = 0x07F020A2D8D65ECD;

    GoMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~GoMenu() override;

    void layout() override;
    MenuId class_id() const override { return id; }
    // The set-up's track name and picture, the "LS" animation, and the
    // music player told that a race is starting.
    void enter() override;

    GUILabel& track_name_label() { return _track_name_label; }

private:
    GUILabel _track_name_label;
};
