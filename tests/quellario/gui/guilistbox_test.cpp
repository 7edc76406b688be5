// List and roll boxes, driven through the GUI's clicks as a player would:
// arrows only with more items than rows, the selection kept while
// scrolling, notifications, refused indices, the roll box's stepping.

#include "guitoolkitfixture.h"

#include "quellario/gui/guilistbox.h"
#include "quellario/gui/guirollbox.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test::Notice;

constexpr float kRow = 0.08f;

class GUIListBoxTest : public test::GUIToolkitFixture {
protected:
    std::unique_ptr<GUIListBox> list_box(std::uint32_t rows, int items, GUIPoint at = {-0.5f, -0.3f})
    {
        auto list = std::make_unique<GUIListBox>(&director, *font, kRow, rows, at, kAlignLeft);
        for (int i = 0; i < items; ++i)
            list->add_item(name(i));
        gui.widgets = {list.get()};
        gui.layout();
        return list;
    }
    static std::string name(int i) { return "ITEM " + std::to_string(i); }

    // A point just inside a widget's top-left corner.
    static GUIPoint inside(GUIWidget& widget)
    {
        const GUIPoint corner = widget.absolute_position();
        return {corner.x + 0.005f, corner.y + 0.01f};
    }

    void click(GUIWidget& widget) { click_at(inside(widget)); }

    // The strings the rows show, "" for empty rows.
    static std::vector<std::string> shown(GUIListBox& list)
    {
        std::vector<std::string> texts;
        for (std::uint32_t k = 0; list.item_button(k); ++k)
            texts.push_back(list.item_button(k)->text().text);
        return texts;
    }
    static std::vector<bool> checked(GUIListBox& list)
    {
        std::vector<bool> marks;
        for (std::uint32_t k = 0; list.item_button(k); ++k)
            marks.push_back(list.item_button(k)->is_checked());
        return marks;
    }
    bool arrows_drawn(GUIListBox& list)
    {
        const std::vector<const vlx::RenderAtom*> atoms = render_gui();
        const bool up = std::count(atoms.begin(), atoms.end(), &list.up_arrow().sprite().atom()) == 1;
        const bool down = std::count(atoms.begin(), atoms.end(), &list.down_arrow().sprite().atom()) == 1;
        EXPECT_EQ(up, down);
        return up;
    }
};

TEST_F(GUIListBoxTest, ArrowsAreDrawnAndHitOnlyWithMoreItemsThanRows)
{
    struct Case {
        std::uint32_t rows;
        int items;
        bool arrows;
    };
    const Case cases[] = {{3, 0, false}, {3, 2, false}, {3, 3, false}, {3, 4, true}, {1, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " items in " << c.rows << " rows");
        auto list = list_box(c.rows, c.items);
        EXPECT_EQ(arrows_drawn(*list), c.arrows);
        GUIPlainImageButton& up = list->up_arrow();
        const GUIPoint centre{up.absolute_position().x + 0.3f * kRow, up.absolute_position().y + 0.3f * kRow};
        EXPECT_EQ(list->hit_test(centre), c.arrows ? static_cast<GUIWidget*>(&up) : nullptr);
        if (c.items == 0) {
            EXPECT_FLOAT_EQ(list->width(), 0.0f);
        }
        // Every row is drawn, empty or not; the arrows sit beside the widest text.
        EXPECT_EQ(shown(*list).size(), c.rows);
        EXPECT_FLOAT_EQ(up.position().x, list->width() + 0.01f);
        EXPECT_FLOAT_EQ(list->down_arrow().position().y, float(c.rows) * kRow);
        EXPECT_FLOAT_EQ(up.sprite().half_width, 0.4f * kRow);
        EXPECT_EQ(up.sprite().texture, &images[GUI::kUpArrow]);
        EXPECT_EQ(list->down_arrow().sprite().texture, &images[GUI::kDownArrow]);
    }
}

TEST_F(GUIListBoxTest, ArrowsScrollByOneAndStopAtTheEndsWithoutTellingAnyone)
{
    auto list = list_box(2, 4);
    click(list->up_arrow());
    EXPECT_EQ(list->first_visible(), 0u);
    click(list->down_arrow());
    click(list->down_arrow());
    EXPECT_EQ(list->first_visible(), 2u);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(2), name(3)}));
    click(list->down_arrow());
    EXPECT_EQ(list->first_visible(), 2u);
    EXPECT_TRUE(arrows_drawn(*list));
    click(list->up_arrow());
    EXPECT_EQ(list->first_visible(), 1u);
    EXPECT_TRUE(director.notices.empty());
}

TEST_F(GUIListBoxTest, SelectionSurvivesScrollingAndRowPressesReportItemsAndRows)
{
    auto list = list_box(2, 5);
    list->scroll_to(2);
    click(*list->item_button(1));  // item 3
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kList, list.get(), 3}}));
    EXPECT_TRUE(list->is_selected(3));
    EXPECT_EQ(appearance_of(list->item_button(1)->text()), GUI::kSelected);

    list->scroll_to(0);
    EXPECT_EQ(checked(*list), (std::vector<bool>{false, false}));
    list->scroll_to(3);
    EXPECT_EQ(checked(*list), (std::vector<bool>{true, false}));
    EXPECT_EQ(appearance_of(list->item_button(0)->text()), GUI::kSelected);

    // The checked row pressed again: on_list_off with the row's visible
    // position, the selection stays; once more selects it again.
    director.notices.clear();
    click(*list->item_button(0));
    click(*list->item_button(0));
    EXPECT_EQ(director.notices,
              (std::vector<Notice>{{Notice::kListOff, list.get(), 0}, {Notice::kList, list.get(), 3}}));
    EXPECT_TRUE(list->is_selected(3));

    list->select(99);  // no such item: nothing selected
    for (std::uint32_t i = 0; i < list->item_count(); ++i)
        EXPECT_FALSE(list->is_selected(i));
    EXPECT_EQ(checked(*list), (std::vector<bool>{false, false}));
}

// Fewer items than rows: the rows past the items show empty, and making
// rows at a scroll position past the items returns to the first item
// (counted signed: items - rows is negative).
TEST_F(GUIListBoxTest, FewerItemsThanRowsShowEmptyRowsFromTheFirstItem)
{
    auto list = list_box(4, 2);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(0), name(1), "", ""}));
    EXPECT_EQ(checked(*list), (std::vector<bool>{false, false, false, false}));

    auto few = list_box(1, 2);
    few->scroll_to(1);
    few->create_rows(5);
    EXPECT_EQ(few->first_visible(), 0u);
    EXPECT_EQ(shown(*few), (std::vector<std::string>{name(0), name(1), "", "", ""}));
    EXPECT_EQ(few->item_button(5), nullptr);

    // scroll_to does not clamp; the rows past the last item are empty.
    list->scroll_to(7);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{"", "", "", ""}));
    // An empty row is never hit.
    EXPECT_EQ(list->hit_test(inside(*list->item_button(0))), nullptr);
}

TEST_F(GUIListBoxTest, SetItemAndItemRefuseIndicesPastTheItems)
{
    auto list = list_box(2, 3);
    EXPECT_THROW(list->set_item(3, "X"), std::out_of_range);
    EXPECT_THROW(list->item(3), std::out_of_range);
    EXPECT_THROW(list->item(0xFFFFFFFFu), std::out_of_range);
    EXPECT_EQ(list->item_count(), 3u);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(0), name(1)}));

    list->set_item(1, "CHANGED");
    EXPECT_EQ(list->item(1), "CHANGED");
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(0), "CHANGED"}));
    list->set_item(2, "A MUCH LONGER ITEM THAN THE OTHERS");  // not visible: only the width follows
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(0), "CHANGED"}));
}

// Dropping the oldest item moves the rest up under the same first visible
// row, with their selected bits; the width follows what is left.
TEST_F(GUIListBoxTest, RemoveFirstItemShiftsItemsAndTheirSelection)
{
    auto list = list_box(2, 3);
    list->add_item("A MUCH LONGER ITEM");
    const float wide = list->width();
    list->select(2);
    list->remove_first_item();
    EXPECT_EQ(list->item_count(), 3u);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(1), name(2)}));
    EXPECT_TRUE(list->is_selected(1));
    EXPECT_FALSE(list->is_selected(2));

    for (int k = 0; k < 3; ++k)
        list->remove_first_item();
    EXPECT_EQ(list->item_count(), 0u);
    EXPECT_LT(list->width(), wide);
    list->remove_first_item();  // nothing left: nothing happens
    EXPECT_EQ(shown(*list), (std::vector<std::string>{"", ""}));
}

// The width follows the widest item, visible or not, so the arrows stay put
// while scrolling; add_item keeps the scroll position.
TEST_F(GUIListBoxTest, WidthFollowsTheWidestItemAndAddItemKeepsTheScrollPosition)
{
    auto list = list_box(2, 3);
    list->add_item("A MUCH LONGER ITEM");
    const float wide = list->width();
    list->scroll_to(1);
    const GUIPoint arrow = list->up_arrow().absolute_position();
    list->scroll_to(0);
    EXPECT_FLOAT_EQ(list->width(), wide);
    EXPECT_FLOAT_EQ(list->up_arrow().absolute_position().x, arrow.x);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(0), name(1)}));

    list->scroll_to(2);
    list->add_item("LAST");
    EXPECT_EQ(list->first_visible(), 2u);
    EXPECT_EQ(shown(*list), (std::vector<std::string>{name(2), "A MUCH LONGER ITEM"}));
}

TEST_F(GUIListBoxTest, UnselectableListsAndRowsAreNotHit)
{
    auto list = list_box(2, 4);
    list->item_button(0)->set_selectable(false);
    EXPECT_EQ(list->hit_test(inside(*list->item_button(0))), nullptr);
    EXPECT_NE(list->hit_test(inside(*list->item_button(1))), nullptr);
    list->set_selectable(false);
    EXPECT_EQ(list->hit_test(inside(*list->item_button(1))), nullptr);
    EXPECT_EQ(list->hit_test(inside(list->down_arrow())), nullptr);
}

// Vertical alignment bottom puts the list's position at the bottom of its
// rows; the rows hang from their top edges below the list's corner.
TEST_F(GUIListBoxTest, RowsRunDownFromTheListsCorner)
{
    auto list = list_box(3, 3, {0.2f, 0.4f});
    list->set_alignment(kAlignLeft, kAlignBottom);
    gui.layout();
    EXPECT_FLOAT_EQ(list->absolute_position().y, 0.4f - 3 * kRow);
    for (std::uint32_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(list->item_button(k)->absolute_position().x, 0.2f);
        EXPECT_NEAR(list->item_button(k)->absolute_position().y, 0.4f - (3 - float(k)) * kRow, 1e-6f);
    }
}

class GUIRollBoxTest : public GUIListBoxTest {
protected:
    std::unique_ptr<GUIRollBox> roll_box(int items)
    {
        auto roll = std::make_unique<GUIRollBox>(&director, *font, kRow, GUIPoint{0.0f, 0.0f}, kAlignLeft);
        for (int i = 0; i < items; ++i)
            roll->add_item(name(i));
        gui.widgets = {roll.get()};
        gui.layout();
        return roll;
    }
    // Which arrows are queued: "", "up", "down" or "up down".
    std::string drawn_arrows(GUIRollBox& roll)
    {
        const std::vector<const vlx::RenderAtom*> atoms = render_gui();
        std::string result;
        if (std::count(atoms.begin(), atoms.end(), &roll.up_arrow().sprite().atom()))
            result += "up";
        if (std::count(atoms.begin(), atoms.end(), &roll.down_arrow().sprite().atom()))
            result += result.empty() ? "down" : " down";
        return result;
    }
};

// Back is the up arrow and forward the down arrow, swapped when reversed.
// Every press selects the shown item and reports it, also when nothing moved.
TEST_F(GUIRollBoxTest, ArrowsStepWrapOrStopAndAlwaysReportTheShownItem)
{
    struct Case {
        const char* name;
        bool wrap, reversed;
        std::uint32_t start;
        bool up;  // the arrow pressed
        std::uint32_t shown;
    };
    const Case cases[] = {
        {"forward", true, false, 0, false, 1},
        {"back", true, false, 2, true, 1},
        {"back wraps to the last", true, false, 0, true, 2},
        {"forward wraps to the first", true, false, 2, false, 0},
        {"back stops without wrap", false, false, 0, true, 0},
        {"forward stops without wrap", false, false, 2, false, 2},
        {"reversed: up steps forward", true, true, 0, true, 1},
        {"reversed: down steps back and wraps", true, true, 0, false, 2},
        {"reversed: up stops at the last without wrap", false, true, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto roll = roll_box(3);
        roll->set_wrap(c.wrap);
        roll->set_reversed(c.reversed);
        roll->scroll_to(c.start);
        director.notices.clear();
        click(c.up ? static_cast<GUIWidget&>(roll->up_arrow()) : roll->down_arrow());
        EXPECT_EQ(roll->first_visible(), c.shown);
        EXPECT_EQ(shown(*roll), (std::vector<std::string>{name(int(c.shown))}));
        EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kList, roll.get(), c.shown}}));
        EXPECT_TRUE(roll->is_selected(c.shown));
        EXPECT_EQ(appearance_of(roll->item_button(0)->text()), GUI::kSelected);
        gui.set_focus(nullptr);  // the arrow goes with the roll box
    }
}

TEST_F(GUIRollBoxTest, DrawsOnlyTheArrowsThatCanStep)
{
    struct Case {
        int items;
        bool wrap, reversed;
        std::uint32_t at;
        const char* arrows;
    };
    const Case cases[] = {
        {0, true, false, 0, ""},        {1, true, false, 0, ""},          {3, true, false, 0, "up down"},
        {3, false, false, 0, "down"},   {3, false, false, 1, "up down"},  {3, false, false, 2, "up"},
        {2, false, false, 0, "down"},   {2, false, false, 1, "up"},       {3, false, true, 0, "up"},
        {3, false, true, 2, "down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " items, wrap " << c.wrap << ", reversed " << c.reversed
                                          << ", at " << c.at);
        auto roll = roll_box(c.items);
        roll->set_wrap(c.wrap);
        roll->set_reversed(c.reversed);
        roll->scroll_to(c.at);
        EXPECT_EQ(drawn_arrows(*roll), c.arrows);
    }
}

TEST_F(GUIRollBoxTest, TheItemIsNeverHitAndFewerThanTwoItemsTakeNoPress)
{
    auto roll = roll_box(3);
    EXPECT_EQ(roll->hit_test(inside(*roll->item_button(0))), nullptr);
    // The arrows, half a row square beside the text, reach a tenth of a
    // row beyond its top and bottom, a fifth of a row apart.
    EXPECT_FLOAT_EQ(roll->up_arrow().sprite().half_height, 0.25f * kRow);
    EXPECT_FLOAT_EQ(roll->up_arrow().absolute_position().y, roll->absolute_position().y - 0.1f * kRow);
    EXPECT_FLOAT_EQ(roll->down_arrow().absolute_position().y, roll->absolute_position().y + 0.6f * kRow);

    // A hidden arrow at an end without wrap still answers and reports the unchanged item.
    roll->set_wrap(false);
    director.notices.clear();
    click(roll->up_arrow());
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kList, roll.get(), 0}}));

    gui.set_focus(nullptr);
    auto single = roll_box(1);
    director.notices.clear();
    click(single->up_arrow());
    click(single->down_arrow());
    EXPECT_TRUE(director.notices.empty());
}

}  // namespace
