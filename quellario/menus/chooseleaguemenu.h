#pragma once
// ChooseLeagueMenu: the choice of difficulty class for a new championship.
// Each class button opens only when the current pilot's flags hold the
// class's bit (decided again on every entry); a closed class is shown but
// never answers the pointer. A choice starts a new championship in both of
// the pilot's championship records, sets up the first race, saves the
// roster at once and opens the next race menu.
//
// Reads and changes the current pilot through the Context singleton, which
// lives as long as the front end; with an empty roster every class stays
// closed and nothing is changed. Main thread only.

#include "quellario/menus/menuframe.h"

#include <cstdint>

class ChooseLeagueMenu : public Menu {
public:
    static constexpr MenuId id = 0x46AE783D378C0F9C;
    // The index of a championship's final race: seven races, race i on track i.
    static constexpr std::int32_t final_race = 6;

    ChooseLeagueMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    // The screen has no list: nothing to clear.
    void on_list(GUIListBox*, std::uint32_t) override {}
    void layout() override;
    MenuId class_id() const override { return id; }
    // Opens the class buttons the current pilot may choose, then plays "DC".
    void enter() override;

    GUIPlainTextButton& rookie_button() { return _rookie; }
    GUIPlainTextButton& pro_button() { return _pro; }
    GUIPlainTextButton& quellario_button() { return _quellario; }
    GUIPlainTextButton& back_button() { return _back; }
    GUIPlainTextButton& quit_button() { return _quit; }
    GUIPlainTextButton& high_score_button() { return _high_score; }
    GUIPlainTextButton& shop_button() { return _shop; }
    GUIPlainTextButton& options_button() { return _options; }

private:
    // Resets the current pilot's championship to race 0 of class
    // difficulty, saves it and the roster, and goes on to the next race.
    void start_championship(std::int32_t difficulty);

    // The four corner buttons, for the shared helpers.
    CornerButtons corner_buttons() { return {_quit, _high_score, _shop, _options}; }

    GUIPlainTextButton _rookie{this};
    GUIPlainTextButton _pro{this};
    GUIPlainTextButton _quellario{this};
    GUIPlainTextButton _back{this};
    GUIPlainTextButton _quit{this};
    GUIPlainTextButton _high_score{this};
    GUIPlainTextButton _shop{this};
    GUIPlainTextButton _options{this};
};
