// The credits: how the closing text fades near the screen's edges, the
// labels the sample model's credits anchors give, and one visit with
// PAUSE, PLAY and BACK on the headless clock.

#include "menufixture.h"

#include "quellario/gui/screenanchor.h"
#include "quellario/menus/creditsmenu.h"
#include "quellario/menus/credittexts.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>

namespace test {
namespace {

TEST(CreditLineFade, FullInTheMiddleGoneNearTheEdges)
{
    const struct {
        float y;
        float opacity;
    } cases[] = {
        {0.0f, 1.0f},    {0.50f, 1.0f},  {0.54f, 0.5f}, {0.58f, 0.0f},  {0.70f, 0.0f},
        {-0.38f, 1.0f},  {-0.42f, 0.5f}, {-0.46f, 0.0f}, {-0.70f, 0.0f}, {-5.0f, 0.0f},
        {5.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CreditLine::fade(c.y), c.opacity, 1e-4f) << "at y " << c.y;
}

TEST(CreditLineUpdate, WithoutLabelOrAnchorNothingHappens)
{
    // A fading line with neither label nor anchor must come through update without error, and
    // update does not create a label for it.
    CreditLine line;
    line._fades = true;
    line.update();
    EXPECT_EQ(line._label, nullptr);
}

class CreditsMenuTest : public MenuTest {
protected:
    CreditsMenu& credits() { return screen<CreditsMenu>(); }
    // The front end's credits animation drives the anchors that every line follows, so its clock
    // is the credits' clock.
    InterfaceAnimation& animation() { return front().credits(); }

    void open_credits()
    {
        // Entering through OPTIONS makes the options screen the one that the credits go back to
        // when they end.
        switch_to(OptionsMenu::id);
        click("OP", "CREDITS");
        ASSERT_TRUE(step_until_idle());
        ASSERT_EQ(front().current_menu()->class_id(), CreditsMenu::id);
    }

    void click_pause()
    {
        const interface_layout::AnchorPlace* back = interface_layout::find("CD", "BACK");
        // The pause button has no row of its own in the layout table, so it is found from BACK's
        // anchor shifted by credits_pause_offset, then clicked 0.02 to the right and halfway up
        // the text.
        click_at(back->x + interface_layout::credits_pause_offset + 0.02f, back->y - back->text_size * 0.5f);
    }

    void frames(double seconds)
    {
        // The loop adds frame_seconds until it reaches or passes the span, so it can run one frame
        // past a span that is not a whole number of frames.
        for (double t = 0.0; t < seconds; t += frame_seconds)
            frame();
    }

    // Every line stands where its anchor puts it; the closing text's lines
    // fade with their height, the others stay at full strength.
    void expect_lines_placed()
    {
        // The front end lays the screen out before it moves the credits
        // anchors in a frame; lay out again to compare with where they are.
        credits().layout();
        for (const auto& line : credits().lines()) {
            const AnchorPosition anchor = line->_anchor->position();
            const GUIPoint at = line->_label->position();
            ASSERT_FLOAT_EQ(at.y, anchor.y + line->_offset.y);
            // A closing-text line is centred at x 0, and its brightness follows its own height
            // through fade. Any other line keeps the anchor's x.
            if (line->_text_number == credit_closing) {
                ASSERT_FLOAT_EQ(at.x, 0.0f);
                ASSERT_FLOAT_EQ(line->_label->brightness(), CreditLine::fade(at.y));
            } else {
                ASSERT_FLOAT_EQ(at.x, anchor.x);
                ASSERT_FLOAT_EQ(line->_label->brightness(), 1.0f);
            }
        }
    }

    std::string pause_text() { return credits().pause_button().text().text; }
};

TEST_F(CreditsMenuTest, EachAnchorGivesItsTextItsLook)
{
    std::map<std::int32_t, int> per_number;
    for (const auto& line : credits().lines())
        ++per_number[line->_text_number];
    // Each text number from the sample model appears at least once. The closing text alone is
    // spread over many lines.
    ASSERT_EQ(per_number.size(), std::size_t(credit_text_count)) << "the sample model numbers 0 to 37";
    EXPECT_EQ(per_number[credit_closing], 45);

    const struct {
        std::int32_t number;
        float size;
        int horizontal;
        float placement;
    } looks[] = {
        {0, 0.05f, kAlignRight, 1.0f}, {4, 0.05f, kAlignRight, 1.0f}, {6, 0.05f, kAlignLeft, 0.0f},
        {34, 0.05f, kAlignLeft, 0.0f}, {5, 0.035f, kAlignLeft, 0.0f}, {35, 0.035f, kAlignLeft, 0.0f},
        {36, 0.05f, kAlignLeft, 0.0f},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.number);
        for (const auto& line : credits().lines()) {
            if (line->_text_number != look.number)
                continue;
            const GUILabel& label = *line->_label;
            EXPECT_EQ(label.text().text, credit_text(look.number));
            EXPECT_FLOAT_EQ(label.text().size_y, look.size);
            EXPECT_EQ(label.horizontal_alignment(), look.horizontal);
            EXPECT_EQ(label.vertical_alignment(), kAlignTop);
            EXPECT_FLOAT_EQ(label.text().alignment, look.placement);
            EXPECT_FALSE(line->_fades);
        }
    }
}

TEST_F(CreditsMenuTest, TheClosingTextGetsALinePerTextLineBlankLinesKeepingTheirGap)
{
    std::map<std::string, float> offsets;
    for (const auto& line : credits().lines()) {
        if (line->_text_number != credit_closing)
            continue;
        const GUILabel& label = *line->_label;
        EXPECT_TRUE(line->_fades);
        EXPECT_EQ(label.horizontal_alignment(), kAlignCentre);
        EXPECT_FLOAT_EQ(label.text().alignment, 0.5f);
        EXPECT_FLOAT_EQ(label.text().size_y, 0.035f);
        EXPECT_EQ(label.text().text.find('\n'), std::string::npos);
        // Lines are keyed by their text, so each checked text must be unique within the closing
        // text.
        offsets[label.text().text] = line->_offset.y;
    }
    // The first line, the first after five blank lines, and the last of 142.
    EXPECT_FLOAT_EQ(offsets.at("QUELLARIOS"), 0.0f);
    // Offsets step by the text size, blank lines included. Five blank lines after the first line
    // put this one at index 6, so 0.035 × 6 = 0.21.
    EXPECT_FLOAT_EQ(offsets.at("ADDITIONAL PROGRAMMING"), 0.035f * 6);
    EXPECT_FLOAT_EQ(offsets.at("DRIVE SAFELY"), 0.035f * 141);
}

TEST_F(CreditsMenuTest, PausePlayAndBackThenReturnOnceToTheOptions)
{
    open_credits();
    EXPECT_TRUE(animation().is_running());
    frames(3.0);
    expect_lines_placed();

    click_pause();
    EXPECT_EQ(pause_text(), "PLAY");
    EXPECT_TRUE(credits().paused());
    frame();
    const double frozen = animation().time();
    const GUIPoint first = credits().lines().front()->_label->position();
    frames(2.0);
    // The time is compared exactly: a paused animation must not add even a part of a frame.
    EXPECT_EQ(animation().time(), frozen) << "a paused animation moves nothing";
    EXPECT_FLOAT_EQ(credits().lines().front()->_label->position().y, first.y);
    EXPECT_TRUE(animation().is_running());

    click_pause();
    EXPECT_EQ(pause_text(), "PAUSE");
    frame();
    // Resuming adds about one frame to the frozen time. The bound allows for timing jitter but not
    // for a jump.
    EXPECT_NEAR(animation().time(), frozen + frame_seconds, 1.5 * frame_seconds) << "continues where it stood";
    expect_lines_placed();

    // BACK while paused: playing again, then only the last second.
    click_pause();
    ASSERT_TRUE(credits().paused());
    // BACK while paused also unpauses, both in the menu and in the animation, and resets the
    // button text to PAUSE.
    click("CD", "BACK");
    EXPECT_FALSE(credits().paused());
    EXPECT_FALSE(animation().is_paused());
    EXPECT_EQ(pause_text(), "PAUSE");
    frame();
    // BACK jumps the animation to its last second rather than leaving at once.
    EXPECT_GE(animation().time(), animation().end_time() - 1.0);

    // Once BACK has been pressed, the pause button no longer toggles anything.
    click_pause();  // dead after BACK
    EXPECT_EQ(pause_text(), "PAUSE");
    EXPECT_FALSE(animation().is_paused());

    // The last second plays out, then the screen asks once to go back.
    frames(1.1);  // the second, and the screens' next 0.05 s update
    EXPECT_FALSE(animation().is_running());
    EXPECT_EQ(front().current_id(), OptionsMenu::id);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), OptionsMenu::id);
    // Going back from the credits must leave the options screen's own return target, the main
    // menu, unchanged.
    EXPECT_EQ(screen<OptionsMenu>().return_id(), MainMenu::id);
}

TEST_F(CreditsMenuTest, RunOutByThemselvesAndPlayFromTheStartNextTime)
{
    open_credits();
    // Half a second past the animation's length lets the credits end on their own, with no BACK
    // pressed.
    frames(interface_layout::credits_seconds + 0.5);
    EXPECT_FALSE(animation().is_running());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), OptionsMenu::id);

    click("OP", "CREDITS");
    frame();
    ASSERT_TRUE(animation().is_running());
    // A second visit restarts at time 0, not where the last visit stopped.
    EXPECT_LT(animation().time(), 0.1);
}

TEST_F(CreditsMenuTest, AFrameOfCreditsAllocatesNothing)
{
    open_credits();
    frames(5.0);
    const long before = heap_allocations();
    // Five seconds in, every line has a label and an anchor. Repeated layouts must then reuse them
    // and not touch the heap.
    for (int i = 0; i < 10; ++i)
        credits().layout();
    EXPECT_EQ(heap_allocations(), before);
}

}  // namespace
}  // namespace test
