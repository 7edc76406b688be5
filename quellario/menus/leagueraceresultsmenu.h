#pragma once
// LeagueRaceResultsMenu: the results after a championship race. The game's
// race hand-off has recorded the race (prizes, tries, the championship won or
// lost), submitted it to the high-score tables and saved before it switches
// here. On entry the screen shows the verdict, the reward, the matching end
// picture and, for a finished race, the statistics table; a won championship
// is saved as the pilot's saved championship, and the roster is saved after
// a won championship or one lost for want of tries.
//
// Its one button reads "CONTINUE" after a podium place and "OK" after a crash
// or a place that did not qualify, and leads to the next race screen; it
// reads "EXIT" once the championship is over and leads to the main menu,
// every pilot's championship set back to its saved copy in memory. The save
// file is not read back: a save that failed cannot undo the race's cash.
//
// Reaches the pilot roster, the high-score tables and the music player
// through their singletons, which live as long as the front end; with no
// current pilot it shows nothing of a race and its button goes to the main
// menu. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

#include <cstdint>

class LeagueRaceResultsMenu : public Menu {
public:
    static constexpr MenuId id = 0x01295086C9CD74EA;

    LeagueRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Table, button, verdict, cash line, picture, jingle and saves, then the
    // "ST" animation.
    void enter() override;
    void leave() override;

    // The statistics of the current pilot's last race; a championship race
    // always has three laps.
    void fill_table();

    GUILabel& verdict_label() { return _verdict; }
    GUILabel& cash_label() { return _cash; }
    GUIPlainTextButton& button() { return _button; }
    GUIListBox& names_list() { return _names; }
    GUIListBox& values_list() { return _values; }

private:
    // The verdict of a race that neither won nor lost the championship.
    void show_place(const PilotRecord& pilot);
    void show_reward(const PilotRecord& pilot);

    GUILabel _verdict;
    GUILabel _cash;
    GUIPlainTextButton _button{this};
    GUIListBox _names;
    GUIListBox _values;
};
