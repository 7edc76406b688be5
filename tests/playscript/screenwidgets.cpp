/*
 * Looks up the widgets of the current screen for the play script: the texts they show, which
 * widget a press or an anchor means, which roll or edit box a step works on, and where in the
 * window a click reaches a widget. pixel_hitting turns sample points of a widget's area into
 * window pixels and back. It then asks the GUI's own hit test which widget answers first, so a
 * widget that another one covers is not reported as reachable. Each lookup walks Menu::widgets()
 * in order and returns the first match.
 */
#include "screenwidgets.h"

#include "quellario/gui/anchortable.h"
#include "quellario/gui/gui.h"
#include "quellario/gui/guibutton.h"
#include "quellario/gui/guieditbox.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/guirollbox.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/menu.h"
#include "quellario/menus/menuframe.h"

#include <cmath>

namespace playscript {

namespace {

// A position within this distance of the anchor on both axes counts as on it; the anchor's own
// point comes from anchor_point.
constexpr float anchor_reach = 0.01f;   // GUI units between a widget's place and its anchor
// 7 columns by 3 rows gives 21 sample points per widget.
constexpr int grid_columns = 7;         // points tried across a widget's area
constexpr int grid_rows = 3;

// The area the widget answers hit tests over, top-left corner and size.
bool hit_area(GUIWidget& widget, GUIPoint& corner, GUIPoint& size)
{
    // Only text buttons, image buttons and edit boxes have a known area; for any other widget the
    // result is false, and pixel_hitting gives up on it.
    corner = widget.absolute_position();
    if (auto* text = dynamic_cast<GUITextButton*>(&widget)) {
        const vlx::Text::Extent extent = text->text_extent();
        size = {extent.width, extent.height};
    } else if (auto* image = dynamic_cast<GUIImageButton*>(&widget)) {
        // The sprite's half sizes, doubled, give the full width and height.
        size = {2.0f * image->sprite().half_width, 2.0f * image->sprite().half_height};
    } else if (auto* edit = dynamic_cast<GUIEditBox*>(&widget)) {
        size = edit->size();
    } else {
        return false;
    }
    // An area of zero size, such as an empty text, counts as no area.
    return size.x > 0.0f && size.y > 0.0f;
}

}  // namespace

std::vector<std::string> shown_texts(GUIWidget& widget)
{
    std::vector<std::string> texts;
    // Roll boxes are tested before list boxes, so a roll box reports only the item in view even if
    // it would also pass the list-box cast.
    if (auto* roll = dynamic_cast<GUIRollBox*>(&widget)) {
        if (roll->first_visible() < roll->item_count())
            texts.push_back(roll->item(roll->first_visible()));
    } else if (auto* list = dynamic_cast<GUIListBox*>(&widget)) {
        // Rows past the last item are skipped, so a list with 5 visible rows but 3 items gives 3
        // texts.
        for (std::uint32_t row = 0; row < list->visible_rows(); ++row) {
            const std::uint32_t index = list->first_visible() + row;
            if (index < list->item_count())
                texts.push_back(list->item(index));
        }
    } else if (auto* label = dynamic_cast<GUILabel*>(&widget)) {
        texts.push_back(label->text().text);
    } else if (auto* button = dynamic_cast<GUITextButton*>(&widget)) {
        texts.push_back(button->text().text);
    } else if (auto* edit = dynamic_cast<GUIEditBox*>(&widget)) {
        texts.push_back(edit->text());
    }
    return texts;
}

bool screen_shows(const Menu& screen, const std::string& text)
{
    // The match is exact and case-sensitive, against every text of every widget.
    for (GUIWidget* widget : screen.widgets())
        for (const std::string& shown : shown_texts(*widget))
            if (shown == text)
                return true;
    return false;
}

GUIButton* button_showing(const Menu& screen, const std::string& text)
{
    for (GUIWidget* widget : screen.widgets()) {
        if (dynamic_cast<GUIRollBox*>(widget))
            continue;   // its one row is never hit: roll boxes are stepped
        if (auto* list = dynamic_cast<GUIListBox*>(widget)) {
            // item_button takes the visible row, not the item index: with first_visible at 4, row
            // 1 is item 5, and its button is the one for row 1.
            for (std::uint32_t row = 0; row < list->visible_rows(); ++row) {
                const std::uint32_t index = list->first_visible() + row;
                if (index < list->item_count() && list->item(index) == text)
                    if (GUIToggleTextButton* button = list->item_button(row))
                        return button;
            }
        } else if (auto* button = dynamic_cast<GUITextButton*>(widget)) {
            if (button->text().text == text)
                return button;
        }
    }
    return nullptr;
}

GUIWidget* widget_on_anchor(const Menu& screen, int anchor)
{
    // An index outside the anchor table returns null before anchor_point is asked.
    if (anchor < 0 || anchor >= AnchorTable::entry_count)
        return nullptr;
    const GUIPoint at = anchor_point(anchor);
    for (GUIWidget* widget : screen.widgets()) {
        // The widget's local position is compared, not its absolute one.
        const GUIPoint p = widget->position();
        if (std::fabs(p.x - at.x) <= anchor_reach && std::fabs(p.y - at.y) <= anchor_reach)
            return widget;
    }
    return nullptr;
}

GUIRollBox* roll_box(const Menu& screen, const std::string& anchor_or_item)
{
    // A word that names an anchor is looked up only there; when no roll box stands on that anchor
    // the result is null, and the word is not tried as an item.
    const int anchor = AnchorTable::find(anchor_or_item);
    if (anchor >= 0)
        return dynamic_cast<GUIRollBox*>(widget_on_anchor(screen, anchor));
    for (GUIWidget* widget : screen.widgets())
        if (auto* roll = dynamic_cast<GUIRollBox*>(widget))
            if (roll->first_visible() < roll->item_count() && roll->item(roll->first_visible()) == anchor_or_item)
                return roll;
    return nullptr;
}

GUIEditBox* edit_box(const Menu& screen)
{
    for (GUIWidget* widget : screen.widgets())
        if (auto* edit = dynamic_cast<GUIEditBox*>(widget))
            return edit;
    return nullptr;
}

bool pixel_hitting(GUI& gui, GUIWidget& target, int window_width, int window_height, int& x, int& y)
{
    GUIPoint corner, size;
    // A window with no size, or a widget without a hit area, gives no pixel.
    if (window_width <= 0 || window_height <= 0 || !hit_area(target, corner, size))
        return false;
    // Points across the area, its middle row first; each as the window
    // pixel it rounds to and back, as SDL will report it.
    for (int r = 0; r < grid_rows; ++r) {
        // r = 0, 1, 2 visits rows 1, 2, 0.
        const int row = (r + 1) % grid_rows;
        for (int column = 0; column < grid_columns; ++column) {
            // Each point is the centre of one of the 7 columns and one of the 3 rows.
            const float gx = corner.x + size.x * (float(column) + 0.5f) / float(grid_columns);
            const float gy = corner.y + size.y * (float(row) + 0.5f) / float(grid_rows);
            const int px = int(std::lround((gx + 1.0f) * 0.5f * float(window_width)));
            // GUI x runs from -1 to 1 across the width and y from -0.75 to 0.75 down the height.
            // In an 800 by 600 window, gx = 0 gives px 400 and gy = 0.375 gives py 450.
            const int py = int(std::lround((gy / 0.75f + 1.0f) * 0.5f * float(window_height)));
            if (px < 0 || py < 0 || px >= window_width || py >= window_height)
                continue;
            const GUIPoint seen = Interface::to_screen(px, py, window_width, window_height);
            // The hit test takes y with the opposite sign to the result of to_screen.
            const GUIPoint hit_point{seen.x, -seen.y};
            GUIWidget* first = nullptr;
            // The first top-level widget whose hit test answers decides, and its answer must be
            // the target itself for the pixel to count.
            for (GUIWidget* widget : gui.widgets)
                if ((first = widget->hit_test(hit_point)) != nullptr)
                    break;
            if (first == &target) {
                x = px;
                y = py;
                return true;
            }
        }
    }
    return false;
}

}  // namespace playscript
