// The SHOP over the real front end: what a visit shows, the cash rules at
// the price, buying and fitting in memory with the save file written only by
// OK, the comparison bars, the skins, and a pilot with a kind left unfitted.

#include "shopfixture.h"

#include "quellario/menus/mainmenu.h"
#include "quellario/records/savefile.h"
#include "quellario/speeder/skin.h"
#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace test {
namespace {

using Bar = SpeederConfigMenu::Bar;

TEST_F(ShopTest, FirstVisitShowsTheFittedSetSelectedWithEqualBars)
{
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "hand-made catalogue" : "sample catalogue");
        if (own)
            use_own_catalogue();
        enter_shop();
        SpeederConfigMenu& s = shop();
        EXPECT_EQ(s.kind(), component_engine);
        EXPECT_TRUE(s.tab(component_engine).is_selected(0));
        EXPECT_FALSE(s.tab(component_cooler).is_selected(0));
        EXPECT_EQ(part(component_engine, s.current_item()), pilot().equipped(component_engine));
        EXPECT_EQ(s.component_box().item(s.component_box().first_visible()), "OX II");
        EXPECT_EQ(text_of(s.status_label()), "SELECTED");
        EXPECT_EQ(text_of(s.buy_button()), "");
        EXPECT_EQ(s.buy_button().text_extent().width, 0.0f) << "nothing to press";
        EXPECT_EQ(text_of(s.cash_label()), "20000 $");
        EXPECT_EQ(text_of(s.price_label()), "115000 $");
        EXPECT_EQ(s.caption_list().item(6), "HEAT GENERATION");
        for (int kind = 0; kind < component_kind_count; ++kind) {
            EXPECT_EQ(part(kind, s.selection(kind)), pilot().equipped(kind)) << kind;
            EXPECT_EQ(preview().component(ComponentKind(kind))->float_property("mass"),
                      pilot().equipped(kind)->float_property("mass"));
        }
        for (int bar = 0; bar < SpeederConfigMenu::bar_count; ++bar)
            EXPECT_EQ(half_length(s.bars(bar).equipped_bar), half_length(s.bars(bar).selected_bar)) << bar;
        EXPECT_FALSE(preview()._invisible);

        front().go_back();
        ASSERT_TRUE(step_until_idle());
        EXPECT_TRUE(preview()._invisible) << "hidden with the shop";
    }
}

// Each case sets the cash, opens a fresh visit on the hand-made catalogue and picks one engine;
// BUY is offered exactly when the cash reaches the price shown. For example, the rounded engine
// shows 9999.6 $, yet 10000 buys it and 9999 does not; the halfway engine at 20000 $ is bought
// with exactly 20000 and refused at 19999.
TEST_F(ShopTest, BuyIsOfferedWhileTheCashCoversTheRoundedPrice)
{
    use_own_catalogue();
    const struct {
        int engine;
        std::int32_t cash;
        const char* price;
        const char* buy;
        const char* status;
    } cases[] = {
        {halfway, 20000, "20000 $", "BUY", ""},
        {halfway, 19999, "20000 $", "", "CANT AFFORD"},
        {dear, 30000000, "3e+07 $", "BUY", ""},
        {dear, 29999999, "3e+07 $", "", "CANT AFFORD"},
        {rounded, 10000, "9999.6 $", "BUY", ""},
        {rounded, 9999, "9999.6 $", "", "CANT AFFORD"},
        {ox_ii, 0, "115000 $", "", "SELECTED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price + std::string(" with ") + std::to_string(c.cash));
        // Set before enter_shop() so that the visit reads this cash.
        pilot()._cash = c.cash;
        enter_shop();
        pick(shop().component_box(), std::uint32_t(c.engine));
        EXPECT_EQ(text_of(shop().price_label()), c.price);
        EXPECT_EQ(text_of(shop().buy_button()), c.buy);
        EXPECT_EQ(text_of(shop().status_label()), c.status);
        // A text the shop empties leaves no bare plate behind.
        frame_result();
        // The plates are checked on a drawn frame: each plate shows only while its text is
        // non-empty.
        EXPECT_EQ(plate_shown("SP-PLATE-BUY"), *c.buy != '\0');
        EXPECT_EQ(plate_shown("SP-PLATE-ACQUIREDLABEL"), *c.status != '\0');

        // The press is made in every case. With a blank BUY the cash must stay as it was. With BUY
        // it drops to exactly 0, because each case's cash equals what is charged, so the rounded
        // engine costs 10000.
        press(shop().buy_button());
        EXPECT_EQ(pilot()._cash, *c.buy ? 0 : c.cash) << "a blank BUY buys nothing";
        // A fresh pilot and a new visit for each case, so no purchase carries over into the next
        // one.
        pilot() = PilotRecord();
        front().go_back();
        ASSERT_TRUE(step_until_idle());
    }
}

TEST_F(ShopTest, BuyingPaysAndFitsInMemoryAndOkWritesTheSaveFile)
{
    use_own_catalogue();
    pilot()._cash = 16777217;  // 2^24 + 1: a float would lose the unit
    enter_shop();
    pick(shop().component_box(), halfway);
    press(shop().buy_button());

    // 16777217 - 20000 = 16757217. This holds only if the cash stays an exact integer through the
    // purchase.
    EXPECT_EQ(pilot()._cash, 16757217);
    EXPECT_TRUE(pilot().owns(part(component_engine, halfway)));
    EXPECT_EQ(pilot().equipped(component_engine), part(component_engine, halfway));
    EXPECT_EQ(text_of(shop().status_label()), "SELECTED");
    EXPECT_EQ(text_of(shop().buy_button()), "");
    EXPECT_EQ(text_of(shop().cash_label()), "16757217 $");
    EXPECT_EQ(half_length(shop().bars(Bar::bar_acc).equipped_bar), half_length(shop().bars(Bar::bar_acc).selected_bar));
    // Buying changes only the pilot in memory; the save file is written only by OK below.
    EXPECT_FALSE(std::filesystem::exists(save_file())) << "buying writes nothing";

    // OK writes the save file. Loading it back gives one pilot with the new cash, the engine
    // fitted and owned, and the front end then settles on the main menu.
    press(shop().ok_button());
    ASSERT_TRUE(std::filesystem::exists(save_file()));
    std::vector<PilotRecord> saved;
    std::int32_t current = 0;
    ASSERT_EQ(load_roster(saved, current), RosterLoad::loaded);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]._cash, 16757217);
    EXPECT_EQ(saved[0].equipped(component_engine), part(component_engine, halfway));
    EXPECT_TRUE(saved[0].owns(part(component_engine, halfway)));
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), MainMenu::id);
}

TEST_F(ShopTest, GiftPriceSaturatesTheCash)
{
    use_own_catalogue();
    // Buying the gift with the largest int32 cash must leave the cash at that maximum instead of
    // wrapping past it.
    pilot()._cash = std::numeric_limits<std::int32_t>::max();
    enter_shop();
    pick(shop().component_box(), gift);
    ASSERT_EQ(text_of(shop().buy_button()), "BUY");
    press(shop().buy_button());
    EXPECT_EQ(pilot()._cash, std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(pilot().owns(part(component_engine, gift)));
}

// Three tabs each get a pick: an owned body, an unowned cooler and an unowned engine.
TEST_F(ShopTest, SelectFitsOwnedChoicesAndTakesBackTheOthers)
{
    use_own_catalogue();
    pilot().add_component(part(component_body, skimmer));
    enter_shop();
    open_tab(component_body);
    pick(shop().component_box(), skimmer);
    EXPECT_EQ(text_of(shop().status_label()), "ACQUIRED");
    open_tab(component_cooler);
    pick(shop().component_box(), maxcool);
    open_tab(component_engine);
    pick(shop().component_box(), halfway);

    // SELECT fits only the owned pick. It sends each unowned kind's selection back to its fitted
    // part, yet the engine box keeps showing halfway with its offer.
    press(shop().select_button());
    EXPECT_EQ(pilot().equipped(component_body), part(component_body, skimmer)) << "owned: fitted";
    EXPECT_EQ(pilot().equipped(component_cooler), part(component_cooler, n2v20));
    EXPECT_EQ(pilot().equipped(component_engine), part(component_engine, ox_ii));
    EXPECT_EQ(shop().selection(component_cooler), n2v20) << "unowned: back to the fitted one";
    EXPECT_EQ(shop().selection(component_engine), ox_ii);
    // The preview follows the fitted set: the skimmer body's mass, n2v20's cooler_cool and OX II's
    // thrust.
    EXPECT_EQ(preview().component(component_body)->float_property("mass"), 1200.0f);
    EXPECT_EQ(preview().component(component_cooler)->float_property("cooler_cool"), 10.0f);
    EXPECT_EQ(preview().component(component_engine)->float_property("thrust"), 100.0f);
    // The box still shows the unowned engine with its offer.
    EXPECT_EQ(shop().current_item(), halfway);
    EXPECT_EQ(text_of(shop().buy_button()), "BUY");
    EXPECT_EQ(pilot()._cash, 20000);

    // Buying it now pays and owns it; the fitted engine stays the old one.
    press(shop().buy_button());
    // Buying the shown engine after SELECT spends all 20000 and owns it but leaves OX II fitted;
    // the box then moves back to the fitted OX II.
    EXPECT_EQ(pilot()._cash, 0);
    EXPECT_TRUE(pilot().owns(part(component_engine, halfway)));
    EXPECT_EQ(pilot().equipped(component_engine), part(component_engine, ox_ii));
    EXPECT_EQ(shop().current_item(), ox_ii);
    EXPECT_EQ(text_of(shop().status_label()), "SELECTED");
    EXPECT_FALSE(std::filesystem::exists(save_file()));
}

TEST_F(ShopTest, BarsMeasureTheirRangesAndOnlySelectedBarsFollowTheBox)
{
    use_own_catalogue();
    enter_shop();
    const ValueRanges& ranges = shop().ranges();
    // The ranges span the catalogue. Thrust runs from 100 to 200. Mass sums four kinds' lightest
    // and heaviest parts, giving 1780 to 2120. Heat generation runs from the difference 4 - 2 = 2
    // to 6 - 1 = 5.
    EXPECT_EQ(ranges[value_thrust].min, 100.0f);
    EXPECT_EQ(ranges[value_thrust].max, 200.0f);
    EXPECT_EQ(ranges[value_mass].min, 1000.0f + 400.0f + 100.0f + 280.0f);
    EXPECT_EQ(ranges[value_mass].max, 1200.0f + 500.0f + 120.0f + 300.0f);
    EXPECT_EQ(ranges[value_heat_generation].min, 4.0f - 2.0f);
    EXPECT_EQ(ranges[value_heat_generation].max, 6.0f - 1.0f);

    const struct {
        const char* name;
        int kind;
        int item;
        Bar bar;
        float selected;
        float equipped;
    } cases[] = {
        {"ACC halfway", component_engine, halfway, Bar::bar_acc, 0.155f, 0.01f},
        {"ACC top", component_engine, topthrust, Bar::bar_acc, 0.3f, 0.01f},
        {"BOOSTER GAIN top", component_engine, topthrust, Bar::bar_booster, 0.3f, 0.01f},
        {"DURABILITY halfway", component_cooler, halfcool, Bar::bar_durability, 0.155f, 0.3f},
        {"DURABILITY worst", component_cooler, maxcool, Bar::bar_durability, 0.01f, 0.3f},
        {"COOL best", component_cooler, maxcool, Bar::bar_cool, 0.3f, 0.01f},
        {"SPEED shared by every seat", component_seat, 1, Bar::bar_speed, 0.3f, 0.3f},
    };
    // A bar's half-length runs from 0.01 at the bottom of its range to 0.3 at the top, so a value
    // halfway gives (0.01 + 0.3) / 2 = 0.155. For durability, maxcool sits at the bottom while the
    // fitted cooler stands at the top. Every seat shares one speed, so both of its bars stand at
    // the top.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_tab(c.kind);
        pick(shop().component_box(), std::uint32_t(c.item));
        // Only the selected bar follows the pick; the equipped bar keeps the fitted set's value.
        EXPECT_NEAR(half_length(shop().bars(c.bar).selected_bar), c.selected, 1e-6f);
        EXPECT_NEAR(half_length(shop().bars(c.bar).equipped_bar), c.equipped, 1e-6f);
    }
    // Each kind keeps its choice across tabs; the next visit starts on the
    // tab last used, from the fitted set.
    open_tab(component_engine);
    // The engine tab still shows topthrust, picked in the loop above.
    EXPECT_EQ(shop().current_item(), topthrust);
    open_tab(component_cooler);
    front().go_back();
    ASSERT_TRUE(step_until_idle());
    enter_shop();
    // The next visit opens on the cooler tab, the last one used, but its selections restart from
    // the fitted set: n2v20 and OX II.
    EXPECT_EQ(shop().kind(), component_cooler);
    EXPECT_EQ(shop().current_item(), n2v20);
    EXPECT_EQ(shop().selection(component_engine), ox_ii);
}

TEST_F(ShopTest, KindWithoutAFittedPartStartsOnItsFirstEntryAndCountsZero)
{
    use_own_catalogue();
    enter_shop();
    open_tab(component_cooler);
    pick(shop().component_box(), maxcool);
    press(shop().ok_button());
    ASSERT_TRUE(step_until_idle());

    // OK saved maxcool as the fitted cooler, and the fitted cooler is then cleared. The next visit
    // must not return to maxcool; it starts on n2v20, which the pilot still owns but has not
    // fitted.
    pilot()._equipped_parts[component_cooler] = nullptr;
    enter_shop();
    EXPECT_EQ(shop().selection(component_cooler), n2v20) << "not the last visit's choice";
    EXPECT_EQ(shop().current_item(), n2v20);
    EXPECT_EQ(text_of(shop().status_label()), "ACQUIRED") << "owned by name, not fitted";
    // No cooler: "cooler_cool" and "collision_heat_damage" count 0.0, held at
    // the bottom of their ranges.
    EXPECT_NEAR(half_length(shop().bars(Bar::bar_cool).equipped_bar), 0.01f, 1e-6f);
    EXPECT_NEAR(half_length(shop().bars(Bar::bar_durability).equipped_bar), 0.3f, 1e-6f);
    EXPECT_NEAR(half_length(shop().bars(Bar::bar_cool).selected_bar), 0.01f, 1e-6f);

    // SELECT on an unowned cooler fits nothing and sends the selection back to n2v20. Picking the
    // owned n2v20 and selecting it then fits it.
    pick(shop().component_box(), halfcool);
    press(shop().select_button());
    EXPECT_EQ(pilot().equipped(component_cooler), nullptr) << "unowned: nothing fitted";
    EXPECT_EQ(shop().selection(component_cooler), n2v20);
    pick(shop().component_box(), n2v20);
    press(shop().select_button());
    EXPECT_EQ(pilot().equipped(component_cooler), part(component_cooler, n2v20));
    EXPECT_EQ(text_of(shop().status_label()), "SELECTED");
}

TEST_F(ShopTest, SkinBoxesShowThePilotsSkinsAndChangeThePilotAtOnce)
{
    // Uses the sample catalogue's skins. At least two of each are needed so that the first and
    // last skins differ.
    const std::vector<Skin*>& pilot_skins = catalogue().skins(Skin::pilot_skin);
    const std::vector<Skin*>& speeder_skins = catalogue().skins(Skin::speeder_skin);
    ASSERT_GE(pilot_skins.size(), 2u);
    ASSERT_GE(speeder_skins.size(), 2u);
    const std::uint32_t last_pilot = std::uint32_t(pilot_skins.size() - 1);
    const std::uint32_t last_speeder = std::uint32_t(speeder_skins.size() - 1);

    pilot().set_pilot_skin(pilot_skins[last_pilot]);
    pilot().set_speeder_skin(speeder_skins[last_speeder]);
    enter_shop();
    EXPECT_EQ(shop().pilot_skin_box().first_visible(), last_pilot);
    EXPECT_TRUE(shop().pilot_skin_box().is_selected(last_pilot));
    EXPECT_EQ(shop().speeder_skin_box().first_visible(), last_speeder);
    EXPECT_TRUE(shop().speeder_skin_box().is_selected(last_speeder));
    EXPECT_EQ(preview().pilot_skin(), pilot_skins[last_pilot]);
    EXPECT_EQ(preview().speeder_skin(), speeder_skins[last_speeder]);

    // A skin pick changes the pilot and the preview at once, with no SELECT, yet no file is
    // written until OK.
    pick(shop().speeder_skin_box(), 0);
    pick(shop().pilot_skin_box(), 0);
    EXPECT_EQ(pilot().speeder_skin(), speeder_skins[0]);
    EXPECT_EQ(pilot().pilot_skin(), pilot_skins[0]);
    EXPECT_EQ(preview().speeder_skin(), speeder_skins[0]);
    EXPECT_EQ(preview().pilot_skin(), pilot_skins[0]);
    EXPECT_FALSE(std::filesystem::exists(save_file()));

    press(shop().ok_button());
    std::vector<PilotRecord> saved;
    std::int32_t current = 0;
    ASSERT_EQ(load_roster(saved, current), RosterLoad::loaded);
    EXPECT_EQ(saved.at(0).speeder_skin(), speeder_skins[0]);
    ASSERT_TRUE(step_until_idle());

    // Changed elsewhere: the next visit's boxes follow the pilot.
    pilot().set_pilot_skin(pilot_skins[last_pilot]);
    // The pilot skin was changed outside the shop. The next visit's boxes start from the pilot's
    // current skins, including speeder skin 0 chosen above.
    enter_shop();
    EXPECT_EQ(shop().pilot_skin_box().first_visible(), last_pilot);
    EXPECT_EQ(shop().speeder_skin_box().first_visible(), 0u);
}

TEST_F(ShopTest, PointerStepsBuysAndLeavesWhereTheWidgetsStand)
{
    use_own_catalogue();
    enter_shop();
    SpeederConfigMenu& s = shop();
    // SELECT ends 0.1 left of where BUY begins, however long either text.
    EXPECT_NEAR(s.select_button().absolute_position().x + s.select_button().text_extent().width,
                s.buy_button().absolute_position().x - 0.1f, 1e-5f);
    // The second argument of click_widget is a height. Here it is twice the arrow sprite's half
    // height; below it is the button's text height.
    const float arrow = 2.0f * s.component_box().down_arrow().sprite().half_height;
    click_widget(s.component_box().down_arrow(), arrow);
    EXPECT_EQ(s.current_item(), halfway) << "the forward arrow";
    ASSERT_EQ(text_of(s.buy_button()), "BUY");

    // The bars are buttons that buy nothing; the captions take no hit.
    click_widget(s.bars(Bar::bar_acc).equipped_bar, 0.015f);
    click_widget(s.caption_list(), 0.045f);
    // The cash is still 20000 after the bar and caption clicks, so neither of them bought
    // anything.
    EXPECT_EQ(pilot()._cash, 20000);

    // A click on BUY both pays for the halfway engine and fits it; the save file still waits for
    // OK.
    click_widget(s.buy_button(), s.buy_button().text_extent().height);
    EXPECT_EQ(pilot()._cash, 0);
    EXPECT_EQ(pilot().equipped(component_engine), part(component_engine, halfway));
    EXPECT_FALSE(std::filesystem::exists(save_file()));

    click_widget(s.ok_button(), s.ok_button().text_extent().height);
    EXPECT_TRUE(std::filesystem::exists(save_file()));
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), MainMenu::id);
}

TEST_F(ShopTest, EmptyRosterShowsTheCatalogueAndChangesNothing)
{
    // An empty roster with the current index at 0. The shop shows a blank cash and BUY, and buy,
    // select and skin picks must add no pilot.
    context()._pilots.clear();
    context()._current_pilot = 0;
    enter_shop();
    EXPECT_EQ(text_of(shop().cash_label()), "");
    EXPECT_EQ(text_of(shop().buy_button()), "");
    pick(shop().component_box(), 1);
    press(shop().buy_button());
    press(shop().select_button());
    pick(shop().pilot_skin_box(), 1);
    EXPECT_TRUE(context()._pilots.empty());
}

TEST_F(ShopTest, SteadyFrameAllocatesNothing)
{
    enter_shop();
    for (int i = 0; i < 5; ++i)
        frame();
    // Five warm-up frames run first, so that only steady frames are measured. Ten rounds of layout
    // and update must then allocate no heap block.
    const long before = heap_allocations();
    for (int i = 0; i < 10; ++i) {
        shop().layout();
        shop().update();
    }
    EXPECT_EQ(heap_allocations(), before);
}

}  // namespace
}  // namespace test
