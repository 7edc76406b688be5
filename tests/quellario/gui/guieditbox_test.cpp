// The edit box: what typed bytes enter (upper case, Latin-1 capitals, the
// accepted set, the length limit), what the director hears, the blinking
// caret that never shows in text(), the size and the focus colour.

#include "guitoolkitfixture.h"

#include "quellario/gui/guieditbox.h"

#include <string>
#include <vector>

namespace {

using test::Notice;

class GUIEditBoxTest : public test::GUIToolkitFixture {
protected:
    void SetUp() override
    {
        GUIToolkitFixture::SetUp();
        box.set_font(*font);
        box.set_text_size(0.1f);
        box.set_max_length(8);
        gui.widgets = {&box};
        gui.set_focus(&box);
    }

    // Types through the GUI, as the front end does.
    void type(const std::string& bytes)
    {
        for (char c : bytes)
            gui.key_typed(c);
    }

    void draw_at(double seconds)
    {
        at(seconds);
        draw(box);
    }

    GUIEditBox box{&director};
};

TEST_F(GUIEditBoxTest, TypedBytesAreConvertedFilteredAndAllReported)
{
    struct Case {
        const char* name;
        std::string typed;
        std::string entered;
    };
    const Case cases[] = {
        {"lower case becomes upper case", "az", "AZ"},
        {"digits and upper case stay", "Q9", "Q9"},
        {"Latin-1 small letters become capitals", "\xE5\xE4\xF6", "\xC5\xC4\xD6"},
        {"Latin-1 capitals stay", "\xC5\xC4\xD6", "\xC5\xC4\xD6"},
        {"the punctuation that is accepted", " /-?!.:", " /-?!.:"},
        {"refused characters change nothing", ",_#\xFC\xDC", ""},
        {"carriage return is not entered", "A\rB", "AB"},
        {"backspace removes the last character", "AB\b", "A"},
        {"backspace on an empty entry changes nothing", "\b\bA", "A"},
        {"the maximum length refuses more", "ABCDEFGHIJ", "ABCDEFGH"},
        {"backspace still works at the maximum", "ABCDEFGHI\bZ", "ABCDEFGZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.set_text("");
        director.notices.clear();
        type(c.typed);
        EXPECT_EQ(box.text(), c.entered);
        std::vector<Notice> expected;
        for (char ch : c.typed)
            expected.push_back({Notice::kEdit, static_cast<GUIWidget*>(&box), static_cast<unsigned char>(ch)});
        EXPECT_EQ(director.notices, expected) << "every byte reaches the director as typed";
    }
}

TEST_F(GUIEditBoxTest, NothingCanBeEnteredWithMaximumLengthZero)
{
    box.set_max_length(0);
    type("AB");
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(director.notices.size(), 2u);
}

// The caret shows for the first half second of each cycle; a cycle ends at
// the first frame after it has lasted more than a second, and that frame
// leaves the caret as it is.
TEST_F(GUIEditBoxTest, CaretBlinksAndNeverShowsInTheText)
{
    type("ok");
    struct Step {
        double seconds;
        bool caret;
    };
    const Step steps[] = {{0.0, true},  {0.3, true},  {0.5, false}, {0.99, false},
                          {1.01, false}, {1.02, true}, {1.6, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        draw_at(step.seconds);
        EXPECT_EQ(box.caret_shown(), step.caret);
        EXPECT_EQ(box.text(), "OK");
        ASSERT_EQ(device.submitted.size(), 1u);
    }

    // Typing while the caret shows keeps it last.
    draw_at(2.1);  // a new cycle begins; the caret follows at the next frame
    draw_at(2.2);
    ASSERT_TRUE(box.caret_shown());
    type("x\b\bY");
    EXPECT_EQ(box.text(), "OY");
    box.set_text("");
    EXPECT_EQ(box.text(), "");
    EXPECT_TRUE(box.caret_shown());
}

TEST_F(GUIEditBoxTest, SizeFollowsTheTextAndNeverFallsBelowTheMinimum)
{
    box.set_minimum_width(0.3f);
    EXPECT_FLOAT_EQ(box.size().x, 0.3f);
    EXPECT_FLOAT_EQ(box.size().y, 0.1f);

    box.set_text("WIDE WIDE WIDE");
    draw_at(0.7);  // caret hidden
    const float wide = box.size().x;
    EXPECT_GT(wide, 0.3f);
    draw_at(1.1);
    draw_at(1.2);  // caret shown: the caret counts
    EXPECT_GT(box.size().x, wide);

    // Hit over its size, selectable or not.
    box.set_selectable(false);
    box.set_position({0.0f, 0.0f});
    box.update_layout();
    EXPECT_EQ(box.hit_test({wide - 0.01f, 0.05f}), &box);
    EXPECT_EQ(box.hit_test({0.0f, 0.1f}), nullptr);
}

TEST_F(GUIEditBoxTest, FocusedBoxTakesTheFocusedColourAndRefreshReappliesIt)
{
    EXPECT_EQ(appearance_of(box.shown_text()), GUI::kFocused);
    gui.set_focus(nullptr);
    EXPECT_EQ(appearance_of(box.shown_text()), GUI::kNormal);
    gui.colours[GUI::kNormal] = colour(5);
    gui.refresh();
    EXPECT_EQ(appearance_of(box.shown_text()), 5);
    gui.set_focus(&box);
    gui.colours[GUI::kFocused] = colour(6);
    gui.refresh();
    EXPECT_EQ(appearance_of(box.shown_text()), 6);
}

}  // namespace
