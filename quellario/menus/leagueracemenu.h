#pragma once
// LeagueRaceMenu: the championship menu. It is shown only while the current
// pilot has a championship in progress; entered for a pilot without one it
// passes straight on to the class choice. NEW opens the class choice, LOAD
// makes the pilot's saved championship the live one again and opens the
// next race menu, BACK returns to the main menu, and the four small buttons
// lead to screens that come back here.
//
// Reads and changes the current pilot through the Context singleton, which
// lives as long as the front end; with an empty roster it changes nothing.
// Main thread only.

#include "quellario/menus/menuframe.h"

class LeagueRaceMenu : public Menu {
public:
    static constexpr MenuId id = 0x0114530847B14216;

    LeagueRaceMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // The "CS" animation, or the class choice when the current pilot's live
    // championship is not in progress.
    void enter() override;

    GUIPlainTextButton& new_button() { return _new; }
    GUIPlainTextButton& load_button() { return _load; }
    GUIPlainTextButton& back_button() { return _back; }
    GUIPlainTextButton& quit_button() { return _quit; }
    GUIPlainTextButton& high_score_button() { return _high_score; }
    GUIPlainTextButton& shop_button() { return _shop; }
    GUIPlainTextButton& options_button() { return _options; }

private:
    // The four corner buttons, for the shared helpers.
    CornerButtons corner_buttons() { return {_quit, _high_score, _shop, _options}; }

    GUIPlainTextButton _new{this};
    GUIPlainTextButton _load{this};
    GUIPlainTextButton _back{this};
    GUIPlainTextButton _quit{this};
    GUIPlainTextButton _high_score{this};
    GUIPlainTextButton _shop{this};
    GUIPlainTextButton _options{this};
};
