// The menu base: what show and hide attach and detach, the focus a hidden
// screen leaves behind, the return id and the title on the LABEL anchor.

#include "guitoolkitfixture.h"

#include "quellario/gui/anchortable.h"
#include "quellario/gui/guibutton.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/menu.h"

#include <cstddef>
#include <vector>

namespace {

// A screen with a push button and a list box of two rows.
class TestMenu : public Menu {
public:
    TestMenu(GUI& gui, vlx::Font& font, Interface& front_end, MenuId id, GUIPoint button_at)
        : Menu(gui, font, front_end, "TEST TITLE"),
          ok(this),
          list(this, font, 0.08f, 2, {0.3f, 0.3f}, kAlignLeft),
          id(id)
    {
        ok.set_font(font);
        ok.set_size(0.1f);
        ok.set_position(button_at);
        ok.set_text("OK");
        ok.set_appearance(GUI::kNormal);
        list.add_item("ONE");
        list.add_item("TWO");
        add_widget(&ok);
        add_widget(&list);
    }

    MenuId class_id() const override { return id; }
    void on_button(GUIWidget* widget) override { pressed.push_back(widget); }

    GUIPlainTextButton ok;
    GUIListBox list;
    MenuId id;
    std::vector<GUIWidget*> pressed;
};

class MenuTest : public test::GUIToolkitFixture {
protected:
    void TearDown() override
    {
        AnchorTable::position(AnchorTable::LABEL) = AnchorPosition{};
        GUIToolkitFixture::TearDown();
    }

    // The menu keeps only the front end's address and never reaches it
    // here, so any suitably aligned storage stands for it.
    alignas(std::max_align_t) unsigned char front_end_storage[64] = {};
    Interface& front_end = *reinterpret_cast<Interface*>(front_end_storage);
};

TEST_F(MenuTest, ShowAppendsTheTitleFirstAndHideRemovesExactlyTheMenusWidgets)
{
    TestMenu a(gui, *font, front_end, 1, {-0.5f, 0.0f});
    TestMenu b(gui, *font, front_end, 2, {0.5f, 0.0f});
    GUILabel other(&director, *font);
    gui.widgets = {&other};

    a.hide();  // never attached: nothing changes
    EXPECT_EQ(gui.widgets, (std::vector<GUIWidget*>{&other}));

    a.show();
    b.show();
    EXPECT_EQ(gui.widgets, (std::vector<GUIWidget*>{&other, &a.title(), &a.ok, &a.list, &b.title(), &b.ok, &b.list}));
    a.hide();
    EXPECT_EQ(gui.widgets, (std::vector<GUIWidget*>{&other, &b.title(), &b.ok, &b.list}));

    // Shown twice, hidden once: one occurrence of each is removed.
    b.show();
    b.hide();
    EXPECT_EQ(gui.widgets, (std::vector<GUIWidget*>{&other, &b.title(), &b.ok, &b.list}));

    // show lays the widgets out.
    gui.widgets.clear();
    a.ok.set_position({-0.25f, 0.1f});
    a.show();
    EXPECT_FLOAT_EQ(a.ok.absolute_position().x, -0.25f);
}

// The focus may name a widget of the hidden screen, or a part of one (a
// list row): either is cleared, so a click where the button was cannot
// press it once another screen is shown. Another screen's focus stays.
TEST_F(MenuTest, HideClearsTheFocusWhenItBelongsToTheMenu)
{
    TestMenu a(gui, *font, front_end, 1, {-0.5f, 0.0f});
    TestMenu b(gui, *font, front_end, 2, {0.5f, 0.0f});
    const GUIPoint on_a_ok{-0.49f, 0.05f};

    a.show();
    click_at(on_a_ok);
    ASSERT_EQ(a.pressed.size(), 1u);
    ASSERT_EQ(gui.focus(), static_cast<GUIWidget*>(static_cast<GUIButton*>(&a.ok)));
    a.hide();
    EXPECT_EQ(gui.focus(), nullptr);
    EXPECT_EQ(appearance_of(a.ok.text()), GUI::kNormal);

    b.show();
    click_at(on_a_ok);
    EXPECT_EQ(a.pressed.size(), 1u) << "a widget of a hidden screen acted";
    b.hide();

    a.show();
    gui.set_focus(a.list.item_button(1));
    a.hide();
    EXPECT_EQ(gui.focus(), nullptr);

    a.show();
    b.show();
    gui.set_focus(&b.ok);
    a.hide();
    EXPECT_EQ(gui.focus(), static_cast<GUIWidget*>(static_cast<GUIButton*>(&b.ok)));
}

TEST_F(MenuTest, ReturnIdIsZeroUntilSet)
{
    TestMenu a(gui, *font, front_end, 0x1234567890ABCDEFull, {});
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
    TestMenu a(gui, *font, front_end, 1, {});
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
