#pragma once
// MainMenu: the front end's first screen and its hub. It leads to pilot
// selection, the shop, the options, the high scores and the quit question,
// on to single-race set-up, the championship and multiplayer, and starts the
// tutorial race at once. Entered with an empty pilot roster it passes the
// player on to new-pilot creation; single races and championships are
// refused, in favour of the shop, until the current pilot's speeder has a
// component of each of the four kinds.
//
// Reads the pilot roster through the Context singleton, which lives as long
// as the front end. Main thread only.

#include "quellario/menus/menuframe.h"

#include <cstdint>

class MainMenu : public Menu {
public:
    static constexpr MenuId id = 0x054E071F7ADD7BDF;
    // What the two race buttons carry into the speeder check.
    enum RaceKind : std::int32_t { single_race = 0, championship = 1 };

    MainMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // The "GT" animation, or new-pilot creation when the roster is empty.
    void enter() override;

    // The speeder check: the shop when the current pilot lacks a component
    // of any kind, else the race kind's set-up screen.
    void start_race_menu();

    GUIPlainTextButton& quit_button() { return _quit; }
    GUIPlainTextButton& high_score_button() { return _high_score; }
    GUIPlainTextButton& shop_button() { return _shop; }
    GUIPlainTextButton& options_button() { return _options; }
    GUIPlainTextButton& select_pilot_button() { return _select_pilot; }
    GUIPlainTextButton& single_race_button() { return _single_race; }
    GUIPlainTextButton& championship_button() { return _championship; }
    GUIPlainTextButton& multiplayer_button() { return _multiplayer; }
    GUIPlainTextButton& tutorial_button() { return _tutorial; }

private:
    // The four corner buttons, for the shared helpers.
    CornerButtons corner_buttons() { return {_quit, _high_score, _shop, _options}; }

    GUIPlainTextButton _quit{this};
    GUIPlainTextButton _high_score{this};
    GUIPlainTextButton _shop{this};
    GUIPlainTextButton _options{this};
    GUIPlainTextButton _select_pilot{this};
    GUIPlainTextButton _single_race{this};
    GUIPlainTextButton _championship{this};
    GUIPlainTextButton _multiplayer{this};
    GUIPlainTextButton _tutorial{this};
    std::int32_t _race_kind = single_race;
};
