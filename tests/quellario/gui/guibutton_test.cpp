// Button behaviours: which appearance focus, presses and states give, and
// what the director hears. Appearances are read back from the colours the
// looks were given (the fixture's colour table has one colour per entry).

#include "guitoolkitfixture.h"

#include "quellario/gui/guibutton.h"

#include <vector>

namespace {

using test::Notice;

// An empty subclass that gives these tests their own fixture name; director, gui, font, colour and
// appearance_of come from GUIToolkitFixture.
class GUIButtonTest : public test::GUIToolkitFixture {};

// The toggle's appearance table: checked shows 2, unchecked follows the
// focus; presses tell on_button / on_button_off, set_checked tells nothing.
TEST_F(GUIButtonTest, ToggleAppearancesAndNotifications)
{
    enum Action { kPress, kCheck, kUncheck, kFocusGained, kFocusLost, kRefresh };
    struct Case {
        const char* name;
        bool checked_before;
        bool focused;
        Action action;
        bool checked_after;
        int appearance;
        int notice;  // -1 none, else Notice::Kind
    };
    const Case cases[] = {
        {"press unchecked, focused", false, true, kPress, true, 2, Notice::kButton},
        {"press unchecked, unfocused", false, false, kPress, true, 2, Notice::kButton},
        {"press checked, focused", true, true, kPress, false, 1, Notice::kButtonOff},
        {"press checked, unfocused", true, false, kPress, false, 0, Notice::kButtonOff},
        {"set unchecked, focused", true, true, kUncheck, false, 1, -1},
        {"set unchecked, unfocused", true, false, kUncheck, false, 0, -1},
        {"set checked, focused", false, true, kCheck, true, 2, -1},
        {"set checked, unfocused", false, false, kCheck, true, 2, -1},
        {"focus gained, unchecked", false, true, kFocusGained, false, 1, -1},
        {"focus lost, unchecked", false, false, kFocusLost, false, 0, -1},
        {"focus lost, checked", true, false, kFocusLost, true, 2, -1},
        {"refresh, checked", true, true, kRefresh, true, 2, -1},
        {"refresh, unchecked, focused", false, true, kRefresh, false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh toggle for each case, so no checked state or notice carries over. Notices are
        // cleared after the setup, so only the action's notices count.
        GUIToggleTextButton toggle(&director);
        toggle.set_font(*font);
        toggle.set_checked(c.checked_before);
        // focused is the focus state the row ends in. The focus actions below move into that state
        // themselves.
        gui.set_focus(c.focused ? &toggle : nullptr);
        director.notices.clear();

        switch (c.action) {
        case kPress: toggle.activate(); break;
        case kCheck: toggle.set_checked(true); break;
        case kUncheck: toggle.set_checked(false); break;
        case kFocusGained: gui.set_focus(&toggle); break;
        // The focus is given first, so that the loss is a real change from focused to unfocused.
        case kFocusLost: gui.set_focus(&toggle); gui.set_focus(nullptr); break;
        // The appearance is forced to normal first, so the expectation shows that update()
        // recomputes it from the checked state and the focus.
        case kRefresh: toggle.set_appearance(GUI::kNormal); toggle.update(); break;
        }
        EXPECT_EQ(toggle.is_checked(), c.checked_after);
        EXPECT_EQ(appearance_of(toggle.text()), c.appearance);
        if (c.notice < 0)
            EXPECT_TRUE(director.notices.empty());
        else
            EXPECT_EQ(director.notices,
                      (std::vector<Notice>{{Notice::Kind(c.notice), static_cast<GUIButton*>(&toggle), 0}}));
        // Clearing the focus before the toggle is destroyed keeps gui from holding a pointer to a
        // dead widget.
        gui.set_focus(nullptr);
    }
}

TEST_F(GUIButtonTest, PlainButtonFollowsTheFocusAndAPressKeepsItsAppearance)
{
    GUIPlainTextButton button(&director);
    button.set_font(*font);
    button.set_appearance(GUI::kNormal);
    gui.set_focus(&button);
    EXPECT_EQ(appearance_of(button.text()), 1);
    // Unlike the toggle, a press leaves a plain button showing its focused colour 1 and only
    // reports kButton.
    button.activate();
    EXPECT_EQ(appearance_of(button.text()), 1);
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kButton, static_cast<GUIButton*>(&button), 0}}));

    // A colour table change reaches the button through refresh.
    gui.widgets = {&button};
    // Slot 1 gets colour 6, so appearance_of reads back 6 only if refresh copied the new table
    // entry onto the text.
    gui.colours[1] = colour(6);
    gui.refresh();
    EXPECT_EQ(appearance_of(button.text()), 6);
    // Slot 1 is restored to colour 1, and the focus loss must then show the normal colour 0.
    gui.colours[1] = colour(1);
    gui.set_focus(nullptr);
    EXPECT_EQ(appearance_of(button.text()), 0);

    // An image button carries its appearance on its sprite rather than on a text.
    GUIPlainImageButton image(&director);
    gui.set_focus(&image);
    EXPECT_EQ(appearance_of(image.sprite()), 1);
    gui.set_focus(nullptr);
    EXPECT_EQ(appearance_of(image.sprite()), 0);
}

// No radio button is built by the game; a group of two shows the contract.
class RadioTextButton : public GUIRadioButton, public GUITextButton {
public:
    // GUIButton is not a direct base, so naming it here means it is a virtual base shared by both
    // parents, and the most derived class constructs it.
    explicit RadioTextButton(GUIDirector* director)
        : GUIButton(director), GUIRadioButton(director), GUITextButton(director)
    {
    }
};

class PairGroup : public GUIWidgetGroup {
public:
    // Visits the buttons in order and stops at the first visit that returns false.
    void accept(Visitor& visitor) override
    {
        for (RadioTextButton* button : buttons) {
            if (!visitor.visit(*button))
                return;
        }
    }
    std::vector<RadioTextButton*> buttons;
};

TEST_F(GUIButtonTest, RadioButtonSelectsItselfAndDeselectsTheOtherOfItsGroup)
{
    RadioTextButton a(&director);
    RadioTextButton b(&director);
    PairGroup group;
    group.buttons = {&a, &b};
    a.set_group(&group);
    b.set_group(&group);
    // The expected notices name each button through its GUIButton subobject, so those pointers are
    // taken once.
    GUIButton* const a_base = &a;
    GUIButton* const b_base = &b;

    a.activate();
    EXPECT_TRUE(a.is_selected());
    EXPECT_EQ(appearance_of(a.text()), 2);
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kButton, a_base, 0}}));

    director.notices.clear();
    a.activate();  // already selected: nothing
    EXPECT_TRUE(director.notices.empty());

    gui.set_focus(&b);
    // Pressing b deselects a, and the director hears a's kButtonOff before b's kButton.
    b.activate();
    EXPECT_FALSE(a.is_selected());
    EXPECT_TRUE(b.is_selected());
    EXPECT_EQ(appearance_of(a.text()), 0);
    EXPECT_EQ(appearance_of(b.text()), 2);
    EXPECT_EQ(director.notices,
              (std::vector<Notice>{{Notice::kButtonOff, a_base, 0}, {Notice::kButton, b_base, 0}}));

    gui.set_focus(&a);  // an unselected one follows the focus, a selected one stays
    EXPECT_EQ(appearance_of(a.text()), 1);
    EXPECT_EQ(appearance_of(b.text()), 2);
    // update() on a selected, unfocused button keeps the selected colour 2.
    b.update();
    EXPECT_EQ(appearance_of(b.text()), 2);
}

}  // namespace
