// The widget root and the widget base: hit edges through the GUI's own
// mouse handling, focus moves, clicks that must not act, drawing order,
// alignment offsets and parent layout.

#include "guitoolkitfixture.h"

#include "quellario/gui/guibutton.h"

#include <memory>

namespace {

using test::Notice;

// A widget that records what the GUI asks of it; hit over a fixed square.
class ProbeWidget : public GUIWidget {
public:
    explicit ProbeWidget(GUIDirector* director, GUIPoint corner = {}, float side = 0.0f)
        : GUIWidget(director), corner(corner), side(side)
    {
    }
    GUIWidget* hit_test(GUIPoint p) override
    {
        return (p.x >= corner.x && p.x < corner.x + side && p.y >= corner.y && p.y < corner.y + side) ? this
                                                                                                      : nullptr;
    }
    void set_focus(bool focused) override { focus_calls.push_back(focused); }
    void key_typed(char c) override { typed += c; }

    GUIPoint corner;
    float side;
    std::vector<bool> focus_calls;
    std::string typed;
};

class GUIWidgetTest : public test::GUIToolkitFixture {
protected:
    // A menu-style text button with the string "OK" at the given place.
    std::unique_ptr<GUIPlainTextButton> text_button(GUIPoint at)
    {
        auto button = std::make_unique<GUIPlainTextButton>(&director);
        button->set_font(*font);
        button->set_size(0.125f);
        button->set_position(at);
        button->set_text("OK");
        button->set_appearance(GUI::kNormal);
        button->update_layout();
        return button;
    }
    std::unique_ptr<GUIPlainImageButton> image_button(GUIPoint at, float half_width, float half_height)
    {
        auto button = std::make_unique<GUIPlainImageButton>(&director);
        button->set_position(at);
        button->set_half_size(half_width, half_height);
        button->update_layout();
        return button;
    }
};

// Left and top edges are inside, right and bottom edges outside, for both
// looks, through the GUI's click (the y of the delivered point is turned).
TEST_F(GUIWidgetTest, ClickHitsTheAreaFromTheLeftTopEdgesUpToButExcludingTheRightBottomEdges)
{
    // Places and sizes that add up exactly in floats, so edges are exact.
    auto text = text_button({0.0f, 0.25f});
    auto image = image_button({0.25f, -0.375f}, 0.0625f, 0.125f);
    const vlx::Text::Extent extent = text->text_extent();
    ASSERT_GT(extent.width, 0.0f);
    ASSERT_FLOAT_EQ(extent.height, 0.125f);

    struct Case {
        const char* name;
        float fx, fy;  // the point as a fraction of the area's size from its top-left corner
        bool hit;
    };
    const Case cases[] = {
        {"top-left corner", 0.0f, 0.0f, true},   {"centre", 0.5f, 0.5f, true},
        {"left edge", 0.0f, 0.5f, true},          {"top edge", 0.5f, 0.0f, true},
        {"right edge", 1.0f, 0.5f, false},        {"bottom edge", 0.5f, 1.0f, false},
        {"left of it", -0.01f, 0.5f, false},      {"above it", 0.5f, -0.01f, false},
        {"just inside right", 0.99f, 0.5f, true}, {"just inside bottom", 0.5f, 0.99f, true},
    };
    struct Look {
        GUIButton* button;
        GUIPoint corner;
        GUIPoint size;
    };
    const Look looks[] = {
        {text.get(), {0.0f, 0.25f}, {extent.width, extent.height}},
        {image.get(), {0.25f, -0.375f}, {0.125f, 0.25f}},
    };
    for (const Look& look : looks) {
        gui.widgets = {look.button};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            director.notices.clear();
            gui.set_focus(nullptr);
            click_at({look.corner.x + c.fx * look.size.x, look.corner.y + c.fy * look.size.y});
            if (c.hit) {
                EXPECT_EQ(gui.focus(), look.button);
                EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kButton, look.button, 0}}));
            } else {
                EXPECT_EQ(gui.focus(), nullptr);
                EXPECT_TRUE(director.notices.empty());
            }
        }
    }
}

TEST_F(GUIWidgetTest, UnselectableTextButtonsAreNeverHitButUnselectableImageButtonsAre)
{
    auto text = text_button({0.0f, 0.0f});
    auto image = image_button({0.5f, 0.0f}, 0.1f, 0.1f);
    text->set_selectable(false);
    image->set_selectable(false);
    gui.widgets = {text.get(), image.get()};

    click_at({0.01f, 0.05f});
    EXPECT_EQ(gui.focus(), nullptr);
    EXPECT_TRUE(director.notices.empty());

    click_at({0.55f, 0.05f});
    EXPECT_EQ(gui.focus(), image.get());
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kButton, static_cast<GUIButton*>(image.get()), 0}}));
}

// A text button's hit area is its string's current extent, and its
// alignment offset follows a new string at once.
TEST_F(GUIWidgetTest, TextButtonFollowsItsNewString)
{
    auto button = text_button({0.0f, 0.0f});
    button->set_alignment(kAlignRight, kAlignTop);
    button->update_layout();
    const float short_width = button->text_extent().width;
    EXPECT_FLOAT_EQ(button->alignment_offset().x, short_width);

    button->set_text("OKOKOK");
    const float long_width = button->text_extent().width;
    ASSERT_GT(long_width, 2.0f * short_width);
    EXPECT_FLOAT_EQ(button->alignment_offset().x, long_width);
    // Right-aligned: the area now reaches further left.
    EXPECT_EQ(button->hit_test({-0.5f * (short_width + long_width), 0.05f}), button.get());
    EXPECT_EQ(button->hit_test({0.0f, 0.05f}), nullptr);
}

TEST_F(GUIWidgetTest, FocusMovesOnlyToWhatIsHitAndTheSameFocusIsNeverTakenAway)
{
    ProbeWidget a(&director, {0.0f, 0.0f}, 0.1f);
    ProbeWidget b(&director, {0.2f, 0.0f}, 0.1f);
    GUILabel label(&director, *font);
    label.set_size(0.1f);
    label.set_text("LABEL");
    label.set_position({0.4f, 0.0f});
    label.update_layout();
    gui.widgets = {&label, &a, &b};

    move_to({0.05f, 0.05f});
    EXPECT_EQ(gui.focus(), &a);
    move_to({0.05f, 0.05f});  // the same widget again: gained again, never lost
    EXPECT_EQ(a.focus_calls, (std::vector<bool>{true, true}));

    move_to({0.45f, 0.05f});  // over the label: never hit
    move_to({0.9f, 0.6f});    // empty space
    EXPECT_EQ(gui.focus(), &a);

    move_to({0.25f, 0.05f});
    EXPECT_EQ(gui.focus(), &b);
    EXPECT_EQ(a.focus_calls, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(b.focus_calls, (std::vector<bool>{true}));

    // A click over empty space activates nothing: the focus's own hit test fails.
    director.notices.clear();
    click_at({0.9f, 0.6f});
    EXPECT_EQ(gui.focus(), &b);
    EXPECT_TRUE(director.notices.empty());
}

TEST_F(GUIWidgetTest, HiddenAttachedWidgetsAreStillHitAndActivated)
{
    ProbeWidget a(&director, {0.0f, 0.0f}, 0.1f);
    a.visible = false;
    gui.widgets = {&a};
    click_at({0.05f, 0.05f});
    EXPECT_EQ(gui.focus(), &a);
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kButton, &a, 0}}));
}

// Clicks that must not act: input off (screen changes), a hidden pointer,
// no pointer at all. Typed characters are dropped while input is off.
TEST_F(GUIWidgetTest, ClicksAndKeysDoNothingWhileInputIsOffOrThePointerIsHiddenOrMissing)
{
    ProbeWidget a(&director, {0.0f, 0.0f}, 0.1f);
    gui.widgets = {&a};
    gui.set_focus(&a);
    a.focus_calls.clear();

    struct Case {
        const char* name;
        bool input;
        bool pointer_set;
        bool pointer_visible;
    };
    const Case cases[] = {
        {"input off", false, true, true},
        {"pointer hidden", true, true, false},
        {"no pointer", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui.set_input_enabled(c.input);
        gui.set_pointer(c.pointer_set ? &pointer : nullptr);
        pointer.visible = c.pointer_visible;
        pointer.x = pointer.y = 0.7f;
        director.notices.clear();
        click_at({0.05f, 0.05f});
        EXPECT_TRUE(director.notices.empty());
        if (c.input) {
            EXPECT_FLOAT_EQ(pointer.x, 0.7f);  // nor moved
        }
    }

    gui.set_pointer(&pointer);
    pointer.visible = false;
    gui.set_focus(nullptr);
    move_to({0.05f, 0.05f});
    EXPECT_EQ(gui.focus(), nullptr) << "a hidden pointer moves no focus";

    gui.set_focus(&a);
    gui.set_input_enabled(false);
    gui.key_typed('A');
    EXPECT_EQ(a.typed, "");
    gui.set_input_enabled(true);
    gui.key_typed('A');
    EXPECT_EQ(a.typed, "A");
}

TEST_F(GUIWidgetTest, MouseMovePlacesThePointerAsDelivered)
{
    gui.mouse_move({0.25f, 0.5f});
    EXPECT_FLOAT_EQ(pointer.x, 0.25f);
    EXPECT_FLOAT_EQ(pointer.y, 0.5f);
}

TEST_F(GUIWidgetTest, RenderDrawsVisibleWidgetsInOrderThenThePointer)
{
    auto first = image_button({0.0f, 0.0f}, 0.1f, 0.1f);
    auto hidden = image_button({0.3f, 0.0f}, 0.1f, 0.1f);
    auto last = image_button({0.6f, 0.0f}, 0.1f, 0.1f);
    hidden->visible = false;
    gui.widgets = {last.get(), hidden.get(), first.get()};

    EXPECT_EQ(render_gui(), (std::vector<const vlx::RenderAtom*>{&last->sprite().atom(), &first->sprite().atom(),
                                                                   &pointer.atom()}));
    pointer.visible = false;
    EXPECT_EQ(render_gui().size(), 2u);
    gui.widgets.clear();
    pointer.visible = true;
    EXPECT_EQ(render_gui(), (std::vector<const vlx::RenderAtom*>{&pointer.atom()}));
}

// The window's seam: the pointer's visible flag and the focus flag the
// front end keeps from the window's focus events.
TEST_F(GUIWidgetTest, WindowSeamSwitchesThePointerAndReportsTheWindowFocus)
{
    WindowGui& window_gui = gui;
    EXPECT_FALSE(window_gui.has_focus());
    gui.set_window_focus(true);
    EXPECT_TRUE(window_gui.has_focus());
    window_gui.set_pointer_visible(false);
    EXPECT_FALSE(pointer.visible);
    window_gui.set_pointer_visible(true);
    EXPECT_TRUE(pointer.visible);
    gui.set_pointer(nullptr);
    window_gui.set_pointer_visible(false);  // no pointer: ignored
}

// Offsets are factors x size: horizontal 0 / 0.5 / 1 for left, centre,
// right; vertical 1 / 0.5 / 0 for bottom, middle, top. Out-of-range values
// are stored back as left and top.
TEST_F(GUIWidgetTest, AlignmentOffsetsAreFactorsOfTheSize)
{
    GUILabel label(&director, *font);
    label.set_size(0.1f);
    label.set_text("ALIGN");
    const vlx::Text::Extent size = label.text().extent();
    auto image = image_button({0.0f, 0.0f}, 0.2f, 0.05f);

    struct Case {
        int horizontal, vertical;
        int stored_horizontal, stored_vertical;
        float fx, fy;
    };
    const Case cases[] = {
        {0, 5, 0, 5, 0.0f, 0.0f}, {1, 4, 1, 4, 0.5f, 0.5f}, {2, 3, 2, 3, 1.0f, 1.0f},
        {3, 2, 0, 5, 0.0f, 0.0f}, {-1, 6, 0, 5, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.horizontal << "," << c.vertical);
        label.set_alignment(c.horizontal, c.vertical);
        EXPECT_EQ(label.horizontal_alignment(), c.stored_horizontal);
        EXPECT_EQ(label.vertical_alignment(), c.stored_vertical);
        EXPECT_FLOAT_EQ(label.alignment_offset().x, c.fx * size.width);
        EXPECT_FLOAT_EQ(label.alignment_offset().y, c.fy * size.height);
        // The offset is subtracted from the local position at once.
        EXPECT_FLOAT_EQ(label.absolute_position().x, -c.fx * size.width);

        image->set_alignment(c.horizontal, c.vertical);
        EXPECT_FLOAT_EQ(image->alignment_offset().x, c.fx * 0.4f);
        EXPECT_FLOAT_EQ(image->alignment_offset().y, c.fy * 0.1f);
    }
}

TEST_F(GUIWidgetTest, ChildrenAreLaidOutFromTheirParentsAbsolutePosition)
{
    ProbeWidget parent(&director);
    ProbeWidget child(&director);
    auto image = image_button({0.0f, 0.0f}, 0.1f, 0.1f);
    child.set_parent(&parent);
    image->set_parent(&parent);
    image->set_alignment(kAlignRight, kAlignBottom);  // offset (0.2, 0.2)

    parent.set_position({0.5f, -0.25f});
    child.set_position({0.1f, 0.2f});
    image->set_position({0.3f, 0.3f});
    child.update_layout();  // lays out the stale parent first
    image->update_layout();
    EXPECT_FLOAT_EQ(parent.absolute_position().x, 0.5f);
    EXPECT_FLOAT_EQ(child.absolute_position().x, 0.6f);
    EXPECT_FLOAT_EQ(child.absolute_position().y, -0.05f);
    EXPECT_FLOAT_EQ(image->absolute_position().x, 0.6f);
    EXPECT_FLOAT_EQ(image->absolute_position().y, -0.15f);
    // The sprite's centre counts y upwards.
    EXPECT_FLOAT_EQ(image->sprite().x, 0.7f);
    EXPECT_FLOAT_EQ(image->sprite().y, 0.05f);

    // A moved parent carries a child whose own position did not change.
    parent.set_position({0.0f, 0.0f});
    child.update_layout();
    EXPECT_FLOAT_EQ(child.absolute_position().x, 0.1f);
    EXPECT_FLOAT_EQ(child.absolute_position().y, 0.2f);
    EXPECT_FALSE(parent.layout_stale());
    EXPECT_FALSE(child.layout_stale());
}

TEST_F(GUIWidgetTest, LabelTakesEntryZeroTimesItsBrightnessAndHangsItsTextAtItsPosition)
{
    GUILabel label(&director, *font);
    EXPECT_EQ(appearance_of(label.text()), 0);
    label.set_brightness(0.5f);
    label.update();
    const GUIColour normal = colour(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(label.text().colour[i], 0.5f * normal[i]);
    EXPECT_FLOAT_EQ(label.text().corner_colours[3][3], 0.5f);

    label.set_size(0.1f);
    label.set_text("TITLE");
    label.set_alignment(kAlignLeft, kAlignBottom);
    label.set_position({-0.5f, 0.3f});
    label.update_layout();
    EXPECT_FLOAT_EQ(label.text().x, -0.5f);
    EXPECT_FLOAT_EQ(label.text().y, 0.2f);  // the bottom edge at the position
    EXPECT_EQ(label.hit_test({-0.45f, 0.25f}), nullptr);
}

// Keyboard navigation (no key is wired to it): the first move at once, then
// at most one move per 0.5 s; a missing neighbour answers true without
// restarting the delay.
TEST_F(GUIWidgetTest, NavigationMovesToNeighboursAtMostOncePerDelay)
{
    ProbeWidget a(&director);
    ProbeWidget b(&director);
    ProbeWidget c(&director);
    a.set_neighbour(GUIWidget::kRight, &b);
    b.set_neighbour(GUIWidget::kRight, &c);

    EXPECT_FALSE(gui.navigate(GUIWidget::kRight)) << "no focus";
    gui.set_focus(&a);
    at(0.0);
    EXPECT_TRUE(gui.navigate(GUIWidget::kRight));
    EXPECT_EQ(gui.focus(), &b);
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kFocus, &b, GUIWidget::kRight}}));

    at(0.4);
    EXPECT_FALSE(gui.navigate(GUIWidget::kRight));
    at(0.51);
    EXPECT_TRUE(gui.navigate(GUIWidget::kLeft));  // no neighbour there
    EXPECT_EQ(gui.focus(), &b);
    EXPECT_TRUE(gui.navigate(GUIWidget::kRight));
    EXPECT_EQ(gui.focus(), &c);

    director.notices.clear();
    gui.activate_focus();
    EXPECT_EQ(director.notices, (std::vector<Notice>{{Notice::kButton, &c, 0}}));
}

}  // namespace
