#pragma once
// HighScoresMenu: "HIGH SCORES", the browser of the installation's
// high-score tables. Four roll boxes choose the mode, the difficulty class,
// one of four tables (the all-tracks top speeds, or a track's top speeds,
// race times or laps) and, for the per-track tables, the track; three
// columns list the chosen list's entries, best first, leaving out the empty
// ones. It reads the tables (HighScores::instance) and never changes them.
// EXIT goes back to the screen it was entered from.
//
// The columns are rebuilt on every entry and every step of a roll box; the
// mode, class and table survive leaving the screen; the track survives
// between per-track tables and falls back to the first after the
// all-tracks table. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/gui/guirollbox.h"
#include "quellario/menus/menuframe.h"

#include <string>

class HighScoresMenu : public Menu {
public:
    static constexpr MenuId id = 0x34EB71B2755233C8;

    // The table box's items, in order.
    enum Table : std::uint32_t { all_time_top_speed = 0, top_speed = 1, track_record = 2, lap_record = 3 };

    HighScoresMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~HighScoresMenu() override;

    // EXIT goes back; any other widget does nothing.
    void on_button(GUIWidget* widget) override;
    // Any step of any box rebuilds the columns.
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // fill, then the "HS" animation.
    void enter() override;

    // Rebuilds the track box and the three columns from the boxes' choice.
    void fill();

    // The short name the all-tracks table shows for a track's full name; a
    // name without one is shown in full.
    static std::string short_track_name(const std::string& full_name);

    GUIPlainTextButton& exit_button() { return _exit_button; }
    GUIRollBox& mode_box() { return _mode_box; }
    GUIRollBox& track_box() { return _track_box; }
    GUIRollBox& table_box() { return _table_box; }
    GUIRollBox& class_box() { return _class_box; }
    GUILabel& name_label() { return _name_label; }
    GUILabel& track_label() { return _track_label; }
    GUILabel& value_label() { return _value_label; }
    GUIListBox& name_list() { return _name_list; }
    GUIListBox& track_list() { return _track_list; }
    GUIListBox& value_list() { return _value_list; }

private:
    GUIPlainTextButton _exit_button{this};
    GUIRollBox _mode_box;
    GUIRollBox _track_box;
    GUIRollBox _table_box;
    GUIRollBox _class_box;
    GUILabel _name_label;
    GUILabel _track_label;
    GUILabel _value_label;
    GUIListBox _name_list;
    GUIListBox _track_list;
    GUIListBox _value_list;
};
