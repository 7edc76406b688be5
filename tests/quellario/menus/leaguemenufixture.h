#pragma once
// The championship screens' fixture: the real front end with one pilot, and
// the ways to give that pilot a championship, to press a screen's button as
// the GUI does, to read back the save file and to make the next save fail.

#include "menufixture.h"

#include "quellario/records/savefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

class LeagueMenuTest : public MenuTest {
protected:
    // A championship of the class as the class choice starts it, moved on
    // to the race with tries left.
    static LeagueRecord league_at(std::int32_t difficulty, std::int32_t race, std::int32_t tries, bool saved)
    {
        LeagueRecord league;
        league.in_progress = 1;
        league.all_first = 1;
        league.saved = saved ? 1 : 0;
        league.tries_left = tries;
        league.race_index = race;
        league.last_race_index = 6;
        league.qualifying_place = 3 - difficulty;
        league.difficulty_class = difficulty;
        return league;
    }

    // What the GUI does when a button under the pointer is clicked.
    void press(GUIPlainTextButton& button)
    {
        button.activate();
        note_sounds();
    }

    // Whether the pointer would hit the button in the middle of its text.
    static bool answers_pointer(GUIPlainTextButton& button)
    {
        const GUIPoint at = button.absolute_position();
        const vlx::Text::Extent extent = button.text_extent();
        return button.hit_test(GUIPoint{at.x + extent.width * 0.5f, at.y + extent.height * 0.5f}) != nullptr;
    }

    static std::string text_of(const GUILabel& label) { return label.text().text; }
    static std::string text_of(const GUIPlainTextButton& button) { return button.text().text; }

    std::string save_path() const { return user("Savegames/quellarios.sav"); }

    // The roster the save file holds (each record's live championship is
    // its saved one, as after a start).
    std::vector<PilotRecord> saved_roster()
    {
        std::vector<PilotRecord> roster;
        std::int32_t current = 0;
        EXPECT_EQ(load_roster(roster, current), RosterLoad::loaded);
        return roster;
    }

    // The next saves find no folder to write in and fail. Running as root,
    // a folder without write permission would still take the file.
    void make_saves_fail() { std::filesystem::remove_all(user("Savegames")); }
};

}  // namespace test
