#pragma once
// SingleRaceMenu: "SINGLE RACE", the set-up of a race outside the
// championship for the current pilot: one of the pilot's open tracks, 1 to
// 10 laps, 1 to 7 computer opponents and the difficulty class. GO writes the
// choice into the front end's RaceSetup as a single race, switches to the
// loading screen and ends the front end's run with 0, after which the game
// runs the race. The other buttons lead to the quit question, the high
// scores, the shop, the options and back to the main menu.
//
// The track box is refilled on every entry (showing the first track again);
// laps, opponents and class keep what they show until the program ends.
// Reads the roster and the track names through the Context singleton on
// every use; with no current pilot the track box stays empty and GO does
// nothing. Main thread only.

#include "quellario/gui/guirollbox.h"
#include "quellario/menus/menuframe.h"

#include <cstdint>

class SingleRaceMenu : public Menu {
public:
    static constexpr MenuId id = 0x6C9C50FE3C394912;

    SingleRaceMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~SingleRaceMenu() override;

    void on_button(GUIWidget* widget) override;
    // A roll box now shows item index: the track box shows that track's
    // picture, the class box sets the class; the others are read on GO.
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Refills the track box with the current pilot's open tracks, plays "SR"
    // and shows the first track with its picture.
    void enter() override;

    // 0 ROOKIE, 1 PRO, 2 QUELLARIO: 2 minus the class box's item.
    std::int32_t difficulty_class() const { return _difficulty_class; }

    GUIPlainTextButton& quit_button() { return _quit_button; }
    GUIPlainTextButton& highscore_button() { return _highscore_button; }
    GUIPlainTextButton& shop_button() { return _shop_button; }
    GUIPlainTextButton& options_button() { return _options_button; }
    GUIPlainTextButton& go_button() { return _go_button; }
    GUIPlainTextButton& back_button() { return _back_button; }
    GUIRollBox& track_box() { return _track_box; }
    GUIRollBox& laps_box() { return _laps_box; }
    GUIRollBox& opponents_box() { return _opponents_box; }
    GUIRollBox& difficulty_box() { return _difficulty_box; }
    GUILabel& track_label() { return _track_label; }
    GUILabel& laps_label() { return _laps_label; }
    GUILabel& opponents_label() { return _opponents_label; }
    GUILabel& difficulty_label() { return _difficulty_label; }

private:
    // The four corner buttons, for the shared helpers.
    CornerButtons corner_buttons() { return {_quit_button, _highscore_button, _shop_button, _options_button}; }

    std::int32_t _difficulty_class = 0;
    GUIPlainTextButton _quit_button{this};
    GUIPlainTextButton _highscore_button{this};
    GUIPlainTextButton _shop_button{this};
    GUIPlainTextButton _options_button{this};
    GUIPlainTextButton _go_button{this};
    GUIPlainTextButton _back_button{this};
    GUIRollBox _track_box;
    GUIRollBox _laps_box;
    GUIRollBox _opponents_box;
    GUIRollBox _difficulty_box;
    GUILabel _track_label;
    GUILabel _laps_label;
    GUILabel _opponents_label;
    GUILabel _difficulty_label;
};
