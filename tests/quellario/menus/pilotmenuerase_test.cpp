// The erase question over the real front end: the warning naming the
// current pilot, OK erasing it with the save file written at once and a
// neighbour made current, the last pilot erased (on to pilot creation with
// CANCEL dead), CANCEL, and an index that names nobody.

#include "pilotmenufixture.h"

#include "quellario/menus/erasepilotmenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/menus/selectpilotmenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {
namespace {

using Names = std::vector<std::string>;

Names warning_for(const std::string& name)
{
    return {"WARNING!", "THIS WILL ERASE PILOT", name, "ARE YOU SURE YOU WANT TO DO THIS?"};
}

class ErasePilotMenuTest : public PilotMenuTest {
protected:
    ErasePilotMenu& menu() { return screen<ErasePilotMenu>(); }
};

TEST_F(ErasePilotMenuTest, OkErasesTheCurrentPilotSavesAndMakesANeighbourCurrent)
{
    const struct {
        Names roster;
        std::int32_t current;
        Names left;
        std::int32_t now_current;
    } cases[] = {
        {{"A", "B", "C"}, 1, {"A", "C"}, 0},
        {{"A", "B"}, 0, {"B"}, 0},
        {{"A", "B", "A NAME LONGER THAN EIGHT"}, 2, {"A", "B"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roster[std::size_t(c.current)]);
        set_roster(c.roster, c.current);
        std::filesystem::remove(user("Savegames/quellarios.sav"));
        switch_to(ErasePilotMenu::id);
        EXPECT_EQ(last_animation(), "ER");
        EXPECT_EQ(items(menu().message_list()), warning_for(c.roster[std::size_t(c.current)]));

        click("ER", "YES");
        EXPECT_EQ(roster_names(), c.left);
        EXPECT_EQ(context()._current_pilot, c.now_current);
        ASSERT_TRUE(save_file_exists()) << "written at once";
        EXPECT_EQ(saved_names(), c.left);
        EXPECT_EQ(settle(), SelectPilotMenu::id);
        EXPECT_TRUE(screen<SelectPilotMenu>().roster_list().is_selected(std::uint32_t(c.now_current)));
    }
}

// A failed save must not pass as an erase: the file still holds the pilot,
// so the roster does, and the player hears why.
TEST_F(ErasePilotMenuTest, ASaveThatFailsErasesNothingAndIsReported)
{
    set_roster({"A", "B", "C"}, 1);
    // A file where the save folder should be: no save can be written, also as root.
    const std::string folder = user("Savegames");
    std::filesystem::remove_all(folder);
    test::write_file(folder, "not a folder");
    switch_to(ErasePilotMenu::id);
    testing::internal::CaptureStderr();
    menu().on_button(&menu().ok_button());
    const std::string printed = testing::internal::GetCapturedStderr();
    std::filesystem::remove(folder);
    test::make_dirs(folder);

    EXPECT_EQ(roster_names(), (Names{"A", "B", "C"}));
    EXPECT_EQ(context()._current_pilot, 1);
    const std::string said = "the pilots could not be saved to Savegames/quellarios.sav: Not a directory";
    EXPECT_NE(printed.find(said), std::string::npos) << printed;
    EXPECT_NE(test::read_file(user("log.txt")).find(said), std::string::npos);
    EXPECT_EQ(settle(), SelectPilotMenu::id);
    EXPECT_TRUE(screen<SelectPilotMenu>().roster_list().is_selected(1));
}

TEST_F(ErasePilotMenuTest, ErasingTheLastPilotLeadsToPilotCreationWithCancelDead)
{
    set_roster({"SOLO"}, 0);
    switch_to(ErasePilotMenu::id);
    menu().on_button(&menu().ok_button());
    EXPECT_TRUE(context()._pilots.empty());
    EXPECT_EQ(saved_names(), Names{}) << "the file holds an empty roster";
    EXPECT_EQ(settle(), NewPilotMenu::id);
    EXPECT_FALSE(screen<NewPilotMenu>().cancel_button().is_selectable());
}

TEST_F(ErasePilotMenuTest, CancelAndTheWarningLinesChangeNothing)
{
    set_roster({"A", "B", "C"}, 1);
    switch_to(ErasePilotMenu::id);

    GUIListBox& warning = menu().message_list();
    EXPECT_FALSE(warning.is_selectable());
    const float row = warning.row_height();
    for (std::uint32_t line = 0; line < 4; ++line) {
        const GUIPoint at = warning.item_button(line)->absolute_position();
        EXPECT_EQ(warning.hit_test(GUIPoint{at.x + 0.01f, at.y + row * 0.5f}), nullptr) << line;
    }
    menu().on_button(&warning);  // not a button
    EXPECT_EQ(front().current_id(), ErasePilotMenu::id);

    click("ER", "NO");
    EXPECT_EQ(settle(), SelectPilotMenu::id);
    EXPECT_EQ(roster_names(), (Names{"A", "B", "C"}));
    EXPECT_EQ(context()._current_pilot, 1);
    EXPECT_FALSE(save_file_exists());
}

TEST_F(ErasePilotMenuTest, AnIndexNamingNobodyErasesAndWritesNothing)
{
    for (std::int32_t current : {5, 2, -1}) {
        SCOPED_TRACE(current);
        set_roster({"A", "B"}, current);
        switch_to(ErasePilotMenu::id);
        EXPECT_EQ(items(menu().message_list()), warning_for(""));
        menu().on_button(&menu().ok_button());
        EXPECT_EQ(roster_names(), (Names{"A", "B"}));
        EXPECT_FALSE(save_file_exists());
        // The selection screen mends the index on its way in.
        EXPECT_EQ(settle(), SelectPilotMenu::id);
        EXPECT_EQ(context()._current_pilot, 0);
    }
}

}  // namespace
}  // namespace test
