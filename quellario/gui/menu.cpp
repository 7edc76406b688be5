#include "quellario/gui/menu.h"

#include "quellario/gui/anchortable.h"
#include "quellario/gui/gui.h"

#include <algorithm>

Menu::Menu(GUI& gui, vlx::Font& font, Interface& interface, const std::string& title)
    : GUIDirector(&gui), _interface(&interface), _font(&font), _title(this, font)
{
    _title.set_text(title);
    _title.set_size(kTitleSize);
    place_title();
    // The anchor is the lower left corner of the title's text.
    _title.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_title);
}

Menu::~Menu() = default;

void Menu::place_title()
{
    const AnchorPosition& anchor = AnchorTable::position(AnchorTable::LABEL);
    _title.mark_layout_stale();
    _title.set_position(GUIPoint{anchor.x, anchor.y});
}

void Menu::layout()
{
    place_title();
    _gui->layout();
}

void Menu::show()
{
    _gui->widgets.insert(_gui->widgets.end(), _widgets.begin(), _widgets.end());
    _gui->layout();
}

void Menu::hide()
{
    std::vector<GUIWidget*>& attached = _gui->widgets;
    for (GUIWidget* widget : _widgets) {
        const auto found = std::find(attached.begin(), attached.end(), widget);
        if (found != attached.end())
            attached.erase(found);
    }

    // The focus may be one of the widgets or a part of one (a list row or
    // an arrow): left in place, a later click inside its area would still
    // activate it on a screen that is gone.
    for (GUIWidget* part = _gui->focus(); part; part = part->parent()) {
        if (std::find(_widgets.begin(), _widgets.end(), part) != _widgets.end()) {
            _gui->set_focus(nullptr);
            break;
        }
    }
}

void Menu::add_widget(GUIWidget* widget)
{
    _widgets.push_back(widget);
}
