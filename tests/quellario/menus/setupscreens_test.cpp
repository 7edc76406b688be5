// The five set-up, high-score and option screens as the front end holds
// them: their ids in every state and from every instance, their teardown
// through a Menu pointer (built only, or used, or capturing a key), which
// frees all they took and changes no setting, the front end destroyed while
// one of them is current, and steady frames that allocate nothing.

#include "setupmenufixture.h"
#include "support/allocationcounter.h"

#include "quellario/input/inputsystem.h"
#include "quellario/menus/audiooptionsmenu.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/keymappermenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/singleracemenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {
namespace {

struct IdCase {
    const char* title;
    MenuId id;  // written out, not through the classes' constants
    std::uint32_t high, low;
    MenuId class_constant;
};

const IdCase id_cases[] = {
    {"LOADING", 0x07F020A2D8D65ECD, 0x07F020A2, 0xD8D65ECD, GoMenu::id},
    {"SINGLE RACE", 0x6C9C50FE3C394912, 0x6C9C50FE, 0x3C394912, SingleRaceMenu::id},
    {"HIGH SCORES", 0x34EB71B2755233C8, 0x34EB71B2, 0x755233C8, HighScoresMenu::id},
    {"GAME OPTIONS", 0x2D3334D531D00F26, 0x2D3334D5, 0x31D00F26, AudioOptionsMenu::id},
    {"CONTROLS", 0x0067B649BF282D91, 0x0067B649, 0xBF282D91, KeyMapperMenu::id},
};

// Builds one of the five with the front end's GUI, font and itself.
using Factory = std::function<Menu*(Interface&)>;
template <class Screen>
Factory factory()
{
    return [](Interface& front) -> Menu* { return new Screen(front.gui(), front.font(), front); };
}

class SetupScreensTest : public SetupMenuTest {
protected:
    std::vector<Binding> bindings() const
    {
        const InputSystem& input = *game->context()._input_system;
        std::vector<Binding> copy;
        for (int i = 0; i < input.binding_count(); ++i)
            copy.push_back(input.binding(i));
        return copy;
    }
};

bool same(const std::vector<Binding>& a, const std::vector<Binding>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].device != b[i].device || a[i].object != b[i].object ||
            a[i].target != b[i].target || a[i].increase != b[i].increase || a[i].decrease != b[i].decrease)
            return false;
    return true;
}

TEST_F(SetupScreensTest, EachClassIdIsItsConstantInEveryStateAndFromEveryInstance)
{
    const std::vector<Factory> factories = {factory<GoMenu>(), factory<SingleRaceMenu>(), factory<HighScoresMenu>(),
                                            factory<AudioOptionsMenu>(), factory<KeyMapperMenu>()};
    for (std::size_t i = 0; i < std::size(id_cases); ++i) {
        const IdCase& c = id_cases[i];
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.class_constant, c.id);
        EXPECT_EQ(low_word(c.id), c.low);
        EXPECT_EQ(high_word(c.id), c.high);

        Menu* registered = front().find_menu(c.id);
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->title().text().text, c.title);
        EXPECT_EQ(registered->class_id(), c.id) << "before the first entry";

        std::unique_ptr<Menu> other(factories[i](front()));
        EXPECT_EQ(other->class_id(), c.id) << "a second instance";
        EXPECT_EQ(other->title().text().text, c.title);
    }
    // After several switches in and out (the loading screen is entered last:
    // nothing leads away from it).
    for (int round = 0; round < 2; ++round) {
        for (MenuId id : {SingleRaceMenu::id, HighScoresMenu::id, AudioOptionsMenu::id, KeyMapperMenu::id}) {
            switch_to(id);
            switch_to(MainMenu::id);
        }
    }
    switch_to(GoMenu::id);
    for (const IdCase& c : id_cases)
        EXPECT_EQ(front().find_menu(c.id)->class_id(), c.id) << c.title;
}

struct TeardownCase {
    const char* name;
    Factory make;
    // What is done with the screen before it is deleted; null: nothing.
    std::function<void(Menu&, SetupMenuTest&)> use;
};

TEST_F(SetupScreensTest, DeletingThroughAMenuPointerFreesAllTheScreenTookAndWritesNothing)
{
    HighScores::instance().submit("ANNA", "SKY TOWN", 1, 0, 100.0f, 30.0f, 5000.0f);
    const TeardownCase cases[] = {
        {"LOADING, built only", factory<GoMenu>(), nullptr},
        {"SINGLE RACE, built only", factory<SingleRaceMenu>(), nullptr},
        {"HIGH SCORES, built only", factory<HighScoresMenu>(), nullptr},
        {"GAME OPTIONS, built only", factory<AudioOptionsMenu>(), nullptr},
        {"CONTROLS, built only", factory<KeyMapperMenu>(), nullptr},
        {"LOADING, entered", factory<GoMenu>(), [](Menu& m, SetupMenuTest&) { m.enter(); }},
        {"SINGLE RACE, entered and stepped", factory<SingleRaceMenu>(),
         [](Menu& m, SetupMenuTest&) {
             auto& screen = static_cast<SingleRaceMenu&>(m);
             screen.enter();
             SetupMenuTest::step(screen.track_box(), 1);
             SetupMenuTest::step(screen.laps_box(), 3);
         }},
        {"HIGH SCORES, filled", factory<HighScoresMenu>(),
         [](Menu& m, SetupMenuTest&) {
             auto& screen = static_cast<HighScoresMenu&>(m);
             screen.enter();
             ASSERT_EQ(screen.name_list().item_count(), 1u);
             SetupMenuTest::step(screen.table_box(), 1);
             ASSERT_EQ(screen.track_box().item_count(), 7u);
         }},
        {"GAME OPTIONS, entered", factory<AudioOptionsMenu>(), [](Menu& m, SetupMenuTest&) { m.enter(); }},
        {"CONTROLS, capturing", factory<KeyMapperMenu>(),
         [](Menu& m, SetupMenuTest&) {
             auto& screen = static_cast<KeyMapperMenu&>(m);
             screen.enter();
             screen.on_list(&screen.value_list(), KeyMapperMenu::first_action_row);
             screen.update();
             ASSERT_TRUE(screen.capturing());
         }},
    };
    for (const TeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Once unmeasured, so what lives on by design (the animation a
        // screen's entry creates, the actions' bindings) exists before.
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<Binding> bindings_before = bindings();
            // Room enough that reading the bindings below takes no block.
            std::vector<Binding> bindings_used;
            bindings_used.reserve(bindings_before.size() + 64);
            const long before = live_heap_blocks();
            Menu* screen = c.make(front());
            if (c.use)
                c.use(*screen, *this);
            const InputSystem& input = *context()._input_system;
            for (int i = 0; i < input.binding_count(); ++i)
                bindings_used.push_back(input.binding(i));
            delete screen;
            EXPECT_TRUE(same(bindings(), bindings_used)) << "the teardown changed a binding";
            if (pass == 1) {
                EXPECT_EQ(live_heap_blocks(), before) << "blocks left behind or freed twice";
                EXPECT_TRUE(same(bindings(), bindings_before));
            }
        }
    }
    // The front end's own screens are untouched: it still runs.
    switch_to(HighScoresMenu::id);
    EXPECT_EQ(screen<HighScoresMenu>().name_list().item_count(), 1u);
}

TEST_F(SetupScreensTest, TheFrontEndIsDestroyedWithAnyOfTheFiveCurrent)
{
    for (MenuId id : {SingleRaceMenu::id, HighScoresMenu::id, AudioOptionsMenu::id, KeyMapperMenu::id, GoMenu::id}) {
        SCOPED_TRACE(id);
        if (!interface) {
            build();
            ASSERT_TRUE(step_until_idle());
        }
        switch_to(id);
        if (id == KeyMapperMenu::id) {
            auto& mapper = screen<KeyMapperMenu>();
            mapper.on_list(&mapper.value_list(), KeyMapperMenu::first_action_row);
            frame();
        }
        const std::vector<Binding> before = bindings();
        interface.reset();
        EXPECT_TRUE(same(bindings(), before));
    }
}

TEST_F(SetupScreensTest, SteadyFramesOfTheThreeScreensAllocateNothing)
{
    HighScores::instance().submit("ANNA", "SKY TOWN", 1, 0, 100.0f, 30.0f, 5000.0f);
    front().race_setup().track = 2;
    for (MenuId id : {SingleRaceMenu::id, HighScoresMenu::id, GoMenu::id}) {
        SCOPED_TRACE(id);
        switch_to(id);
        for (int i = 0; i < 5; ++i)
            frame();
        // The logic of a frame: the screen's layout and update, the switch
        // machine, the animations. (The recording device's drawing
        // allocates, so render is left out.)
        long allocations = 0;
        for (int i = 0; i < 20; ++i) {
            vlx::Timer::instance().update();
            const long before = heap_allocations();
            front().update(false);
            allocations += heap_allocations() - before;
            device().present();
        }
        EXPECT_EQ(allocations, 0);
        if (id != GoMenu::id)
            switch_to(MainMenu::id);
    }
}

}  // namespace
}  // namespace test
