#pragma once
// NextRaceMenu: the screen before every championship race. Each entry
// writes the race set-up for the coming race and shows its track, the
// price SAVE charges, the pilot's cash and the tries left. GO! opens the
// loading screen and ends the front end's run with the race; SAVE buys a
// save of the championship as it stands; EXIT returns to the main menu; the
// four small buttons lead to screens that come back here.
//
// Reads and changes the current pilot through the Context singleton, which
// lives as long as the front end. A track, class or roster index that names
// nothing shows nothing and starts nothing. Main thread only.

#include "quellario/menus/menuframe.h"

#include <cstdint>

class NextRaceMenu : public Menu {
public:
    static constexpr MenuId id = 0x3A5456005BD17313;

    // What SAVE costs, and the price shown, by difficulty class; a class
    // without a row (outside 0 to 2) gives -1: nothing to show or charge.
    static std::int32_t save_cost(std::int32_t difficulty);

    NextRaceMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Refreshes, shows the coming track's picture, then plays "NR".
    void enter() override;

    // Copies the current pilot's championship into the race set-up and the
    // widgets; with no current pilot the values are blanked and the race
    // set-up left alone.
    void refresh();

    GUIPlainTextButton& go_button() { return _go; }
    GUIPlainTextButton& exit_button() { return _exit; }
    GUIPlainTextButton& save_button() { return _save; }
    GUIPlainTextButton& quit_button() { return _quit; }
    GUIPlainTextButton& high_score_button() { return _high_score; }
    GUIPlainTextButton& shop_button() { return _shop; }
    GUIPlainTextButton& options_button() { return _options; }
    GUILabel& track_label() { return _track; }
    GUILabel& price_label() { return _price; }
    GUILabel& cash_label() { return _cash; }
    GUILabel& tries_label() { return _tries; }

private:
    // Pays for a save of the live championship, unless the cash is short or
    // the save file cannot be written.
    void buy_save();

    // The four corner buttons, for the shared helpers.
    CornerButtons corner_buttons() { return {_quit, _high_score, _shop, _options}; }

    GUIPlainTextButton _go{this};
    GUIPlainTextButton _exit{this};
    GUIPlainTextButton _save{this};
    GUIPlainTextButton _quit{this};
    GUIPlainTextButton _high_score{this};
    GUIPlainTextButton _shop{this};
    GUIPlainTextButton _options{this};
    GUILabel _track;
    GUILabel _price_caption;
    GUILabel _price;
    GUILabel _cash_caption;
    GUILabel _cash;
    GUILabel _tries_caption;
    GUILabel _tries;
};
