// The menu base: what show and hide attach and detach, the focus a hidden
// screen leaves behind, the return id and the title on the LABEL anchor.
// The menus are built over the real front end, with its GUI and font.

#include "frontendfixture.h"

#include "quellario/gui/anchortable.h"
#include "quellario/gui/guibutton.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/menu.h"
#include "vexlor/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// A screen with a push button and a list box of two rows.
class TestMenu : public Menu {
public:
    TestMenu(Interface& front_end, MenuId id, GUIPoint button_at)
        : Menu(front_end.gui(), front_end.font(), front_end, "TEST TITLE"),
          ok(this),
          list(this, front_end.font(), 0.08f, 2, {0.3f, 0.3f}, kAlignLeft),
          id(id)
    {
        ok.set_font(front_end.font());
        ok.set_size(0.1f);
        ok.set_position(button_at);
        ok.set_text("OK");
        ok.set_appearance(GUI::kNormal);
        list.add_item("ONE");
        list.add_item("TWO");
        add_widget(&ok);
        add_widget(&list);
    }

    // The GUI outlives the menu here: a test's menu takes its widgets and
    // the focus it holds off the GUI before they go, by itself rather than
    // through the hide under test, so a broken hide fails the test instead
    // of leaving the fixture a dangling focus.
    ~TestMenu() override
    {
        std::vector<GUIWidget*>& attached = _gui->widgets;
        for (GUIWidget* widget : widgets())
            attached.erase(std::remove(attached.begin(), attached.end(), widget), attached.end());
        for (GUIWidget* part = _gui->focus(); part; part = part->parent()) {
            if (std::find(widgets().begin(), widgets().end(), part) != widgets().end()) {
                _gui->set_focus(nullptr);
                break;
            }
        }
    }

    MenuId class_id() const override { return id; }
    void on_button(GUIWidget* widget) override { pressed.push_back(widget); }

    GUIPlainTextButton ok;
    GUIListBox list;
    MenuId id;
    std::vector<GUIWidget*> pressed;
};

// The front end with its first screen faded in (input on, the screen
// colours set), then taken off the GUI, so the test's menus have the GUI
// to themselves. The front end gets its screen and the LABEL anchor back
// at the end.
class MenuTest : public test::FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(step_until_idle());
        ASSERT_TRUE(gui().input_enabled());
        for (int a = 0; a < GUI::kColourCount; ++a) {
            for (int b = 0; b < a; ++b) {
                if (a <= GUI::kSelected || b <= GUI::kSelected) {
                    ASSERT_NE(gui().colours[a], gui().colours[b])
                        << "entries " << b << " and " << a << " must tell appearances apart";
                }
            }
        }
        _label_anchor = AnchorTable::position(AnchorTable::LABEL);
        _front_end_widgets.swap(gui().widgets);
        gui().set_focus(nullptr);
        _taken = true;
    }

    void TearDown() override
    {
        if (_taken) {
            gui().set_focus(nullptr);
            gui().widgets.swap(_front_end_widgets);
            AnchorTable::position(AnchorTable::LABEL) = _label_anchor;
        }
        FrontEndTest::TearDown();
    }

    GUI& gui() { return front().gui(); }

    // Which colour table entry a text shows (the first that matches), -1
    // for none, -2 when its four corners do not agree with its colour.
    int appearance_of(const vlx::Text& text)
    {
        const int entry = entry_of(text.colour);
        for (const auto& corner : text.corner_colours) {
            if (entry_of(corner) != entry)
                return -2;
        }
        return entry;
    }

private:
    int entry_of(const float rgba[4])
    {
        for (int i = 0; i < GUI::kColourCount; ++i) {
            if (std::equal(gui().colours[i].begin(), gui().colours[i].end(), rgba))
                return i;
        }
        return -1;
    }

    AnchorPosition _label_anchor;
    std::vector<GUIWidget*> _front_end_widgets;
    bool _taken = false;
};

TEST_F(MenuTest, ShowAppendsTheTitleFirstAndHideRemovesExactlyTheMenusWidgets)
{
    TestMenu a(front(), 1, {-0.5f, 0.0f});
    TestMenu b(front(), 2, {0.5f, 0.0f});
    GUIDirector owner(&gui());
    GUILabel other(&owner, front().font());
    gui().widgets = {&other};

    a.hide();  // never attached: nothing changes
    EXPECT_EQ(gui().widgets, (std::vector<GUIWidget*>{&other}));

    a.show();
    b.show();
    EXPECT_EQ(gui().widgets,
              (std::vector<GUIWidget*>{&other, &a.title(), &a.ok, &a.list, &b.title(), &b.ok, &b.list}));
    a.hide();
    EXPECT_EQ(gui().widgets, (std::vector<GUIWidget*>{&other, &b.title(), &b.ok, &b.list}));

    // Shown twice, hidden once: one occurrence of each is removed.
    b.show();
    b.hide();
    EXPECT_EQ(gui().widgets, (std::vector<GUIWidget*>{&other, &b.title(), &b.ok, &b.list}));

    // show lays the widgets out.
    gui().widgets.clear();
    a.ok.set_position({-0.25f, 0.1f});
    a.show();
    EXPECT_FLOAT_EQ(a.ok.absolute_position().x, -0.25f);
}

// The focus may name a widget of the hidden screen, or a part of one (a
// list row): either is cleared, so a click where the button was cannot
// press it once another screen is shown. Another screen's focus stays.
TEST_F(MenuTest, HideClearsTheFocusWhenItBelongsToTheMenu)
{
    TestMenu a(front(), 1, {-0.5f, 0.0f});
    TestMenu b(front(), 2, {0.5f, 0.0f});
    const GUIPoint on_a_ok{-0.49f, 0.05f};

    a.show();
    click_at(on_a_ok.x, on_a_ok.y);
    ASSERT_EQ(a.pressed.size(), 1u);
    ASSERT_EQ(gui().focus(), static_cast<GUIWidget*>(static_cast<GUIButton*>(&a.ok)));
    a.hide();
    EXPECT_EQ(gui().focus(), nullptr);
    EXPECT_EQ(appearance_of(a.ok.text()), GUI::kNormal);

    b.show();
    click_at(on_a_ok.x, on_a_ok.y);
    EXPECT_EQ(a.pressed.size(), 1u) << "a widget of a hidden screen acted";
    b.hide();

    a.show();
    gui().set_focus(a.list.item_button(1));
    a.hide();
    EXPECT_EQ(gui().focus(), nullptr);

    a.show();
    b.show();
    gui().set_focus(&b.ok);
    a.hide();
    EXPECT_EQ(gui().focus(), static_cast<GUIWidget*>(static_cast<GUIButton*>(&b.ok)));
}

TEST_F(MenuTest, ReturnIdIsZeroUntilSet)
{
    TestMenu a(front(), 0x1234567890ABCDEFull, {});
    EXPECT_EQ(a.return_id(), 0u);
    a.set_return_id(0xFEDCBA0987654321ull);
    EXPECT_EQ(a.return_id(), 0xFEDCBA0987654321ull);
    EXPECT_EQ(a.class_id(), 0x1234567890ABCDEFull);
}

// The title's lower left corner sits on the LABEL anchor, at construction
// and again at each layout.
TEST_F(MenuTest, TitleStandsOnTheLabelAnchor)
{
    AnchorTable::position(AnchorTable::LABEL) = AnchorPosition{-0.6f, -0.5f};
    TestMenu a(front(), 1, {});
    EXPECT_EQ(a.title().text().text, "TEST TITLE");
    EXPECT_FLOAT_EQ(a.title().text().size_y, 0.095f);
    EXPECT_EQ(appearance_of(a.title().text()), GUI::kNormal);
    EXPECT_EQ(a.title().hit_test({-0.55f, -0.55f}), nullptr);
    EXPECT_FLOAT_EQ(a.title().absolute_position().x, -0.6f);
    EXPECT_FLOAT_EQ(a.title().absolute_position().y, -0.5f - 0.095f);

    a.show();
    AnchorTable::position(AnchorTable::LABEL) = AnchorPosition{0.1f, 0.2f};
    a.layout();
    EXPECT_FLOAT_EQ(a.title().text().x, 0.1f);
    EXPECT_FLOAT_EQ(a.title().text().y, 0.2f - 0.095f);
}

}  // namespace
