// The game options: every entry shows the Context's settings as they stand
// (a value that names no item shows an empty row), every arrow press writes
// its box's option into the Context at once, the two-item boxes wrap and the
// longer ones stop at their ends, and OK writes the save file (not the
// options file) and goes back to the options hub.

#include "menufixture.h"

#include "quellario/gui/anchortable.h"
#include "quellario/menus/audiooptionsmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

// What a roll box shows: its one row's text (empty for a value past its items).
std::string shown(GUIRollBox& box)
{
    // A roll box shows one row, so row 0 holds the whole visible text.
    return box.item_button(0)->text().text;
}

// The item the box marks as selected, or -1.
int marked(const GUIRollBox& box)
{
    // Scans every item and returns the first one marked selected, so a box with none selected
    // gives -1.
    for (std::uint32_t i = 0; i < box.item_count(); ++i)
        if (box.is_selected(i))
            return int(i);
    return -1;
}

class AudioOptionsMenuTest : public MenuTest {
protected:
    // Start from the options hub, so open() enters this screen the way the game does; it is
    // skipped when the base setup has already failed fatally.
    void SetUp() override
    {
        MenuTest::SetUp();
        if (!HasFatalFailure())
            switch_to(OptionsMenu::id);
    }

    AudioOptionsMenu& menu() { return screen<AudioOptionsMenu>(); }
    // A reference into the fixture's context, so tests change the settings in place before open()
    // and read back what the screen wrote.
    Options& options() { return context()._options; }

    // Enters the screen from the options hub with the options as set now.
    void open()
    {
        switch_to(AudioOptionsMenu::id);
    }

    enum Arrow { up, down };
    // Activates the chosen arrow button of the box, as one press.
    static void press(GUIRollBox& box, Arrow arrow) { (arrow == up ? box.up_arrow() : box.down_arrow()).activate(); }
};

TEST_F(AudioOptionsMenuTest, EntryShowsTheContextsSettingsUnclamped)
{
    struct Case {
        const char* what;
        std::function<void(Options&)> set;
        GUIRollBox& (AudioOptionsMenu::*box)();
        std::string text;
        int item;  // marked item; -1 none
    };
    const Case cases[] = {
        {"MPH on", [](Options& o) { o._use_mph = true; }, &AudioOptionsMenu::speed_unit_box, "MPH", 0},
        {"MPH off", [](Options& o) { o._use_mph = false; }, &AudioOptionsMenu::speed_unit_box, "KPH", 1},
        {"music 5 is on", [](Options& o) { o._music_volume = 5; }, &AudioOptionsMenu::music_box, "ON", 1},
        {"music -1 is on", [](Options& o) { o._music_volume = -1; }, &AudioOptionsMenu::music_box, "ON", 1},
        {"music 0", [](Options& o) { o._music_volume = 0; }, &AudioOptionsMenu::music_box, "OFF", 0},
        {"forced skins", [](Options& o) { o._force_skins = true; }, &AudioOptionsMenu::force_skins_box, "ON", 1},
        {"engine sound 1", [](Options& o) { o._engine_sound = 1; }, &AudioOptionsMenu::speeder_sound_box,
         "PLAYER ONLY", 1},
        {"environmental 0", [](Options& o) { o._environmental_audio = 0; },
         &AudioOptionsMenu::environmental_sound_box, "OFF", 0},
        {"texture detail 4", [](Options& o) { o._texture_detail = 4; }, &AudioOptionsMenu::texture_detail_box,
         "VERY LOW", 4},
        {"level of detail 2", [](Options& o) { o._level_of_detail = 2; }, &AudioOptionsMenu::geometric_detail_box,
         "EXTREME", 2},
        {"texture detail 7 names no item", [](Options& o) { o._texture_detail = 7; },
         &AudioOptionsMenu::texture_detail_box, "", -1},
        {"engine sound -1 names no item", [](Options& o) { o._engine_sound = -1; },
         &AudioOptionsMenu::speeder_sound_box, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The options are restored at the end of each case, so a case's setting does not carry
        // into the next opening.
        Options before = options();
        c.set(options());
        // A copy taken after the setting, so the checks below show that opening the screen wrote
        // nothing back.
        const Options set = options();
        open();
        GUIRollBox& box = (menu().*c.box)();
        EXPECT_EQ(shown(box), c.text);
        EXPECT_EQ(marked(box), c.item);
        EXPECT_EQ(front().running_animation()->name(), "GO");
        // Showing changes nothing, not even a value past the items.
        EXPECT_EQ(options()._texture_detail, set._texture_detail);
        EXPECT_EQ(options()._engine_sound, set._engine_sound);
        EXPECT_EQ(options()._music_volume, set._music_volume);
        // Going back and stepping until idle returns to the hub, so the next open() enters afresh
        // and reads the options again.
        front().go_back();
        ASSERT_TRUE(step_until_idle());
        options() = before;
    }
}

TEST_F(AudioOptionsMenuTest, SpeedUnitFlipsWithEveryPressOfEitherArrow)
{
    for (bool mph : {true, false}) {
        SCOPED_TRACE(mph);
        options()._use_mph = mph;
        open();
        GUIRollBox& box = menu().speed_unit_box();
        // Six presses mixing both arrows, from both starting values; each one flips the unit and
        // rewrites _use_mph.
        for (Arrow arrow : {down, down, up, down, up, up}) {
            press(box, arrow);
            mph = !mph;
            EXPECT_EQ(options()._use_mph, mph);
            EXPECT_EQ(shown(box), mph ? "MPH" : "KPH");
        }
        front().go_back();
        ASSERT_TRUE(step_until_idle());
    }
}

TEST_F(AudioOptionsMenuTest, ArrowPressesWriteTheirOptionAtOnce)
{
    struct Case {
        const char* what;
        std::function<void(Options&)> set;
        GUIRollBox& (AudioOptionsMenu::*box)();
        Arrow arrow;
        std::function<std::int32_t(const Options&)> get;
        std::int32_t stored;
        const char* text;
    };
    // Readers widen each option to int32 so one Case type covers all boxes; skins turns the bool
    // into 0 or 1.
    const auto music = [](const Options& o) { return o._music_volume; };
    const auto texture = [](const Options& o) { return o._texture_detail; };
    const auto detail = [](const Options& o) { return o._level_of_detail; };
    const auto engine = [](const Options& o) { return o._engine_sound; };
    const auto environment = [](const Options& o) { return o._environmental_audio; };
    const auto skins = [](const Options& o) { return std::int32_t(o._force_skins); };
    const Case cases[] = {
        // The two-item boxes wrap both ways.
        {"music 5 back to OFF", [](Options& o) { o._music_volume = 5; }, &AudioOptionsMenu::music_box, up, music, 0,
         "OFF"},
        {"music 5 on past ON wraps to OFF", [](Options& o) { o._music_volume = 5; }, &AudioOptionsMenu::music_box,
         down, music, 0, "OFF"},
        {"music OFF on stores 1", [](Options& o) { o._music_volume = 0; }, &AudioOptionsMenu::music_box, down, music,
         1, "ON"},
        {"music OFF back wraps to ON", [](Options& o) { o._music_volume = 0; }, &AudioOptionsMenu::music_box, up,
         music, 1, "ON"},
        {"skins OFF on", [](Options& o) { o._force_skins = false; }, &AudioOptionsMenu::force_skins_box, down, skins,
         1, "ON"},
        {"environment ON on wraps", [](Options& o) { o._environmental_audio = 1; },
         &AudioOptionsMenu::environmental_sound_box, down, environment, 0, "OFF"},
        // The longer boxes stop at their ends and store the same value again.
        {"texture VERY LOW on stays", [](Options& o) { o._texture_detail = 4; },
         &AudioOptionsMenu::texture_detail_box, down, texture, 4, "VERY LOW"},
        {"texture EXTREME back stays", [](Options& o) { o._texture_detail = 0; },
         &AudioOptionsMenu::texture_detail_box, up, texture, 0, "EXTREME"},
        {"texture HIGH on", [](Options& o) { o._texture_detail = 1; }, &AudioOptionsMenu::texture_detail_box, down,
         texture, 2, "MEDIUM"},
        // Reversed: the up arrow steps on.
        {"geometric LOW to HIGH", [](Options& o) { o._level_of_detail = 0; },
         &AudioOptionsMenu::geometric_detail_box, up, detail, 1, "HIGH"},
        {"geometric LOW back stays", [](Options& o) { o._level_of_detail = 0; },
         &AudioOptionsMenu::geometric_detail_box, down, detail, 0, "LOW"},
        {"geometric EXTREME on stays", [](Options& o) { o._level_of_detail = 2; },
         &AudioOptionsMenu::geometric_detail_box, up, detail, 2, "EXTREME"},
        {"speeder sound all on stays", [](Options& o) { o._engine_sound = 2; },
         &AudioOptionsMenu::speeder_sound_box, up, engine, 2, "PLAYER AND AI"},
        {"speeder sound all back", [](Options& o) { o._engine_sound = 2; }, &AudioOptionsMenu::speeder_sound_box,
         down, engine, 1, "PLAYER ONLY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Options before = options();
        c.set(options());
        open();
        GUIRollBox& box = (menu().*c.box)();
        press(box, c.arrow);
        EXPECT_EQ(c.get(options()), c.stored);
        EXPECT_EQ(shown(box), c.text);
        // A press writes only into the context; the options file must still be absent afterwards.
        EXPECT_FALSE(std::filesystem::exists(user("Common/Options.txt"))) << "options reach their file elsewhere";
        front().go_back();
        ASSERT_TRUE(step_until_idle());
        options() = before;
    }
}

TEST_F(AudioOptionsMenuTest, OkWritesTheSaveFileAndGoesBackEvenWhenTheWriteFails)
{
    const std::string save_file = user("Savegames/quellarios.sav");
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        // Any save file from the last pass is removed, so its existence afterwards comes from this
        // OK alone.
        std::filesystem::remove(save_file);
        if (!writable)
            std::filesystem::remove_all(user("Savegames"));
        open();
        // The value is set after entry, so the check below shows OK keeps the context's own value
        // rather than reloading it.
        options()._level_of_detail = 0;
        menu().ok_button().activate();
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_id(), OptionsMenu::id);
        EXPECT_EQ(std::filesystem::exists(save_file), writable);
        EXPECT_FALSE(std::filesystem::exists(user("Common/Options.txt")));
        EXPECT_EQ(options()._level_of_detail, 0) << "the options stay in the context";
    }
}

TEST_F(AudioOptionsMenuTest, LayoutAllocatesNothing)
{
    open();
    // Counts heap allocations across ten layouts; any allocation during layout changes the count.
    const long before = heap_allocations();
    for (int i = 0; i < 10; ++i)
        menu().layout();
    EXPECT_EQ(heap_allocations(), before);
}

TEST_F(AudioOptionsMenuTest, WidgetsTakeTheirOwnAnchorsWhenBuiltAndInEveryLayout)
{
    AudioOptionsMenu& screen = menu();
    struct Place {
        GUIWidget& widget;
        int anchor;
    };
    const Place places[] = {
        {screen.music_box(), AnchorTable::MVOLBUTTON},
        {screen.texture_detail_box(), AnchorTable::SVOLBUTTON},
        {screen.force_skins_box(), AnchorTable::SSBUTTON},
        {screen.speeder_sound_box(), AnchorTable::SSNDBUTTON},
        {screen.environmental_sound_box(), AnchorTable::ESNDBUTTON},
        {screen.speed_unit_box(), AnchorTable::SUNITBUTTON},
        {screen.geometric_detail_box(), AnchorTable::GLODBUTTON},
        {screen.ok_button(), AnchorTable::OK},
    };
    // Every anchor at its own point; restored afterwards, the table is global.
    std::vector<AnchorPosition> saved;
    for (int entry = 0; entry < AnchorTable::entry_count; ++entry) {
        saved.push_back(AnchorTable::position(entry));
        // Each entry gets its own point, for example entry 3 at (0.03, -0.015), so a widget placed
        // on the wrong anchor lands somewhere else.
        AnchorTable::position(entry) = AnchorPosition{0.01f * float(entry), -0.005f * float(entry)};
    }
    screen.layout();
    for (const Place& place : places) {
        const AnchorPosition& anchor = AnchorTable::position(place.anchor);
        EXPECT_FLOAT_EQ(place.widget.position().x, anchor.x) << AnchorTable::name(place.anchor);
        EXPECT_FLOAT_EQ(place.widget.position().y, anchor.y) << AnchorTable::name(place.anchor);
    }
    // A screen built now starts on the anchors as they stand.
    {
        // Built while the table is changed, so its widgets must start on the changed points before
        // any layout call.
        AudioOptionsMenu built(front().gui(), front().font(), front());
        Place fresh[] = {{built.music_box(), AnchorTable::MVOLBUTTON}, {built.ok_button(), AnchorTable::OK},
                         {built.geometric_detail_box(), AnchorTable::GLODBUTTON}};
        for (const Place& place : fresh) {
            EXPECT_FLOAT_EQ(place.widget.position().x, AnchorTable::position(place.anchor).x);
            EXPECT_FLOAT_EQ(place.widget.position().y, AnchorTable::position(place.anchor).y);
        }
    }
    // Only EXPECT checks run in between, so this restore is reached even when one of them fails.
    for (int entry = 0; entry < AnchorTable::entry_count; ++entry)
        AnchorTable::position(entry) = saved[std::size_t(entry)];
}

}  // namespace
}  // namespace test
