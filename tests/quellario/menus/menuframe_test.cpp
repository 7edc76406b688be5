// What every hub, championship, result, option and credits screen shares,
// checked on each of them over the real front end: a widget that is none of
// a screen's buttons changes nothing, the list handler leaves the reporting
// list with no selection (or, on the two screens with an empty handler,
// leaves it alone), and every menu button is aligned (0, 3) on an anchor:
// its absolute position is the anchor less one text height, so with the
// GUI's y growing downwards the text stands on the anchor. Any number of
// layouts gives the same positions.

#include "menufixture.h"

#include "quellario/gui/anchortable.h"
#include "quellario/gui/guibutton.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/menus/chooseleaguemenu.h"
#include "quellario/menus/creditsmenu.h"
#include "quellario/menus/leagueracemenu.h"
#include "quellario/menus/leagueraceresultsmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/pausemenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/singleraceresultsmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {
namespace {

struct FrameScreen {
    const char* name;
    MenuId id;
    bool clears_selection;  // false: the screen's list handler is empty
};

const FrameScreen frame_screens[] = {
    {"MainMenu", MainMenu::id, true},
    {"QuitMenu", QuitMenu::id, false},
    {"PauseMenu", PauseMenu::id, true},
    {"LeagueRaceMenu", LeagueRaceMenu::id, true},
    {"ChooseLeagueMenu", ChooseLeagueMenu::id, false},
    {"NextRaceMenu", NextRaceMenu::id, true},
    {"LeagueRaceResultsMenu", LeagueRaceResultsMenu::id, true},
    {"SingleRaceResultsMenu", SingleRaceResultsMenu::id, true},
    {"OptionsMenu", OptionsMenu::id, true},
    {"CreditsMenu", CreditsMenu::id, true},
};

bool same_setup(const RaceSetup& a, const RaceSetup& b)
{
    return a.mode == b.mode && a.track == b.track && a.laps == b.laps && a.opponents == b.opponents &&
           a.grid_slot == b.grid_slot && a.spare == b.spare && a.difficulty == b.difficulty;
}

class MenuFrameTest : public MenuTest {
protected:
    Menu& registered(MenuId id)
    {
        Menu* menu = front().find_menu(id);
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
};

TEST_F(MenuFrameTest, AWidgetThatIsNoneOfTheButtonsChangesNothing)
{
    // Every field set to a value no screen writes on its own, so any write shows.
    front().race_setup() = RaceSetup{RaceSetup::network_host, 4, 9, 2, 3, 11, 1};
    const RaceSetup before = front().race_setup();
    const PilotRecord pilot_before = pilot();
    // A button of no screen's own (its director only gives it the GUI).
    GUIPlainTextButton stranger(&registered(MainMenu::id));
    GUIWidget* reported = &static_cast<GUIButton&>(stranger);

    for (const FrameScreen& entry : frame_screens) {
        SCOPED_TRACE(entry.name);
        Menu& menu = registered(entry.id);
        const MenuId return_id = menu.return_id();
        const std::size_t sounds = menu_sounds.size();

        menu.on_button(reported);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(frame_result(), 0);

        EXPECT_EQ(front().current_id(), MainMenu::id);
        EXPECT_TRUE(front().transition_idle());
        EXPECT_EQ(menu.return_id(), return_id);
        EXPECT_TRUE(same_setup(front().race_setup(), before));
        EXPECT_EQ(sounds_after(sounds), std::vector<std::string>{});
        EXPECT_EQ(pilot()._cash, pilot_before._cash);
        EXPECT_TRUE(pilot().league() == pilot_before._live_league);
        EXPECT_TRUE(pilot()._saved_league == pilot_before._saved_league);
    }
}

TEST_F(MenuFrameTest, ListHandlerLeavesNoSelectionWhateverTheIndex)
{
    for (const FrameScreen& entry : frame_screens) {
        for (std::uint32_t reported_index : {1u, 0u, 7u}) {
            SCOPED_TRACE(std::string(entry.name) + " index " + std::to_string(reported_index));
            Menu& menu = registered(entry.id);
            GUIListBox list(&menu, menu.font(), 0.05f, 3, GUIPoint{0.0f, 0.0f}, 0);
            for (const char* item : {"A", "B", "C"})
                list.add_item(item);
            list.select(1);
            ASSERT_TRUE(list.is_selected(1));

            menu.on_list(&list, reported_index);

            EXPECT_EQ(list.is_selected(1), !entry.clears_selection);
            EXPECT_FALSE(list.is_selected(0));
            EXPECT_FALSE(list.is_selected(2));
        }
    }
}

TEST_F(MenuFrameTest, MenuButtonsStandOnTheirAnchorsAndLayoutIsRepeatable)
{
    for (const FrameScreen& entry : frame_screens) {
        SCOPED_TRACE(entry.name);
        Menu& menu = registered(entry.id);
        auto lay_out = [&menu] {
            menu.layout();
            for (GUIWidget* widget : menu.widgets())
                widget->update_layout();
        };
        lay_out();
        std::vector<GUIPoint> once;
        for (GUIWidget* widget : menu.widgets())
            once.push_back(widget->absolute_position());
        lay_out();
        lay_out();

        const GUIPoint label = anchor_point(AnchorTable::LABEL);
        EXPECT_EQ(menu.title().position().x, label.x);
        EXPECT_EQ(menu.title().position().y, label.y);

        int buttons = 0;
        for (std::size_t i = 0; i < menu.widgets().size(); ++i) {
            GUIWidget* widget = menu.widgets()[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(widget->absolute_position().x, once[i].x);
            EXPECT_EQ(widget->absolute_position().y, once[i].y);
            auto* button = dynamic_cast<GUIPlainTextButton*>(widget);
            if (!button)
                continue;
            ++buttons;
            EXPECT_EQ(widget->horizontal_alignment(), 0);
            EXPECT_EQ(widget->vertical_alignment(), 3);

            // The local position is an anchor's current point (the credits'
            // PAUSE button stands beside BACK instead, by its own rule).
            const GUIPoint at = widget->position();
            const bool beside_back = entry.id == CreditsMenu::id &&
                                     widget == &static_cast<GUIButton&>(screen<CreditsMenu>().pause_button());
            bool on_anchor = beside_back;
            for (int anchor = 0; anchor < AnchorTable::entry_count && !on_anchor; ++anchor) {
                const GUIPoint point = anchor_point(anchor);
                on_anchor = point.x == at.x && point.y == at.y;
            }
            EXPECT_TRUE(on_anchor) << "(" << at.x << ", " << at.y << ")";

            // Alignment (0, 3): the area runs from one text height above the anchor down to it.
            const float height = button->text_extent().height;
            EXPECT_GT(height, 0.0f);
            EXPECT_FLOAT_EQ(widget->absolute_position().x, at.x);
            EXPECT_FLOAT_EQ(widget->absolute_position().y, at.y - height);
        }
        EXPECT_GT(buttons, 0);
    }
}

}  // namespace
}  // namespace test
