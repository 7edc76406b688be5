#include "quellario/menus/newpilotmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/selectpilotmenu.h"

#include <cstdint>
#include <string>

namespace {

constexpr GUIPoint name_place{-0.75f, -0.25f};
// The most characters a pilot's name has.
constexpr std::uint32_t name_length = 8;

}  // namespace

NewPilotMenu::NewPilotMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "NEW PILOT")
{
    _name_box.set_font(font);
    _name_box.set_text_size(text_size);
    _name_box.set_text("JOHN DOE");
    _name_box.set_position(name_place);
    _name_box.set_max_length(name_length);
    make_menu_button(_ok_button, font, text_size, AnchorTable::YES, "OK");
    make_menu_button(_cancel_button, font, text_size, AnchorTable::NO, "CANCEL");

    _ok_button.set_alignment(kAlignLeft, kAlignBottom);
    _cancel_button.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_name_box);
    add_widget(&_ok_button);
    add_widget(&_cancel_button);
}

void NewPilotMenu::enter()
{
    // A widget that is not selectable is never hit, so it can be neither
    // focused nor pressed.
    _cancel_button.set_selectable(!Context::instance()._pilots.empty());
    _interface->play_animation("NP");
}

void NewPilotMenu::on_edit(GUIWidget* widget, char character)
{
    // The box reports the character before it looks at it, and never takes
    // a carriage return itself.
    if (widget == &_name_box && character == carriage_return)
        on_button(&_ok_button);
}

void NewPilotMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok_button)) {
        create_pilot();
    } else if (is_button(widget, _cancel_button)) {
        // The roster may not stay empty: there is nothing to go back to.
        if (!Context::instance()._pilots.empty())
            goto_menu(*_interface, SelectPilotMenu::id);
    }
}

void NewPilotMenu::create_pilot()
{
    // The box's text leaves out its blinking caret; the box has taken only
    // what it accepts, so the name is stored as it stands.
    const std::string name = _name_box.text();
    if (name.empty())
        return;
    PilotRecord pilot;
    pilot._name = name;
    Context& context = Context::instance();
    context._current_pilot = static_cast<std::int32_t>(context._pilots.size());
    context._pilots.push_back(std::move(pilot));
    goto_menu(*_interface, SelectPilotMenu::id);
}

void NewPilotMenu::layout()
{
    place_on_anchor(_ok_button, AnchorTable::YES);
    place_on_anchor(_cancel_button, AnchorTable::NO);
    Menu::layout();
}
