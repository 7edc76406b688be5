#pragma once
// SingleRaceResultsMenu: the results after a single race. The game's race
// hand-off records the race in the current pilot's record, submits it to the
// high-score tables and saves before it switches here; this screen only reads
// that. On entry it shows a verdict by the race set-up's difficulty class and
// the place, the matching end picture, the statistics table of a finished
// race and the note that a single race pays nothing. OK leads to the
// single-race set-up whatever the result.
//
// Reaches the pilot roster, the high-score tables and the music player
// through their singletons, which live as long as the front end; with no
// current pilot it shows no verdict, picture or table. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

#include <cstdint>

class SingleRaceResultsMenu : public Menu {
public:
    static constexpr MenuId id = 0x28990805299A0F3E;

    SingleRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Verdict, picture, jingle, table and cash line, then the "ST" animation.
    void enter() override;
    void leave() override;

    // The statistics of the current pilot's last race, the set-up's laps
    // counting for the average speed.
    void fill_table();

    GUILabel& verdict_label() { return _verdict; }
    GUILabel& cash_label() { return _cash; }
    GUIPlainTextButton& ok_button() { return _ok; }
    GUIListBox& names_list() { return _names; }
    GUIListBox& values_list() { return _values; }

private:
    GUILabel _verdict;
    GUILabel _cash;
    GUIPlainTextButton _ok{this};
    GUIListBox _names;
    GUIListBox _values;
};
