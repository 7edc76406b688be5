// The options hub: its three ways on, which write nothing, and OK, which
// writes the options file every time and goes back to the screen that
// opened it.

#include "menufixture.h"

#include "quellario/menus/audiooptionsmenu.h"
#include "quellario/menus/creditsmenu.h"
#include "quellario/menus/keymappermenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test {
namespace {

class OptionsMenuTest : public MenuTest {
protected:
    // The options file lives under the user folder and is written only by OK.
    std::string options_file() const { return user("Common/Options.txt"); }
};

TEST_F(OptionsMenuTest, EachWayOnSwitchesWithoutWritingTheOptions)
{
    const struct {
        const char* anchor;
        MenuId target;
    } ways[] = {{"GAMEOP", AudioOptionsMenu::id}, {"CONTROLS", KeyMapperMenu::id}, {"CREDITS", CreditsMenu::id}};
    switch_to(OptionsMenu::id);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.anchor);
        click("OP", way.anchor);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), way.target);
        EXPECT_EQ(front().current_menu()->return_id(), OptionsMenu::id);
        // Going back each time makes the next way start from the options screen.
        front().go_back();
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), OptionsMenu::id);
    }
    EXPECT_FALSE(std::filesystem::exists(options_file()));
    // The options screen was opened from MainMenu, and returning to it from the sub-screens leaves
    // that return screen as it was.
    EXPECT_EQ(screen<OptionsMenu>().return_id(), MainMenu::id) << "kept when reached by going back";
}

TEST_F(OptionsMenuTest, OkWritesTheOptionsEveryTimeAndGoesBack)
{
    // Two openers show OK goes back to whichever screen opened the options.
    for (MenuId opener : {MainMenu::id, QuitMenu::id}) {
        SCOPED_TRACE(opener);
        if (front().current_id() != opener)
            switch_to(opener);
        switch_to(OptionsMenu::id);
        // The file is removed first, so it existing afterwards proves this OK wrote it.
        std::filesystem::remove(options_file());
        click("OP", "OK");
        EXPECT_TRUE(std::filesystem::exists(options_file())) << "unchanged options are written too";
        // The file exists before the switch has finished, so OK writes it at the click.
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), opener);
    }
}

}  // namespace
}  // namespace test
