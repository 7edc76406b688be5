/*
 * Builds the front-end screens' shared widgets from the anchor table and routes screen changes.
 * Buttons and labels take an anchor's current position when made, and screens place them again in
 * each layout. press_corner_button maps each corner button to its target screen's id and passes it
 * to goto_menu. goto_menu splits the 64-bit id for the interface. current_pilot looks up the
 * Context singleton's roster by its index.
 */
#include "quellario/menus/menuframe.h"

#include "quellario/context/context.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/speederconfigmenu.h"

#include <cstdint>

GUIPoint anchor_point(int entry)
{
    const AnchorPosition& anchor = AnchorTable::position(entry);
    return GUIPoint{anchor.x, anchor.y};
}

void place_on_anchor(GUIWidget& widget, int entry)
{
    widget.set_position(anchor_point(entry));
}

void make_menu_button(GUIPlainTextButton& button, vlx::Font& font, float text_size, int anchor,
                      const std::string& text)
{
    button.set_font(font);
    button.set_size(text_size);
    button.set_position(anchor_point(anchor));
    button.set_text(text);
    button.set_appearance(GUI::kNormal);
}

void make_label(GUILabel& label, float text_size, int anchor, const std::string& text)
{
    label.set_text(text);
    label.set_size(text_size);
    place_on_anchor(label, anchor);
}

void make_corner_buttons(const CornerButtons& buttons, vlx::Font& font, float text_size)
{
    make_menu_button(buttons.quit, font, text_size, AnchorTable::QUIT, "QUIT");
    make_menu_button(buttons.high_score, font, text_size, AnchorTable::HIGHSCORE, "HIGHSCORE");
    make_menu_button(buttons.shop, font, text_size, AnchorTable::SHOP, "SHOP");
    make_menu_button(buttons.options, font, text_size, AnchorTable::OPTIONS, "OPTIONS");
}

void place_corner_buttons(const CornerButtons& buttons)
{
    place_on_anchor(buttons.quit, AnchorTable::QUIT);
    place_on_anchor(buttons.high_score, AnchorTable::HIGHSCORE);
    place_on_anchor(buttons.shop, AnchorTable::SHOP);
    place_on_anchor(buttons.options, AnchorTable::OPTIONS);
}

bool press_corner_button(Interface& interface, const GUIWidget* widget, const CornerButtons& buttons)
{
    // Every branch either sets a real screen id here or returns false, so goto_menu never receives
    // this zero.
    MenuId target = 0;
    if (is_button(widget, buttons.quit))
        target = QuitMenu::id;
    else if (is_button(widget, buttons.high_score))
        target = HighScoresMenu::id;
    else if (is_button(widget, buttons.shop))
        target = SpeederConfigMenu::id;
    else if (is_button(widget, buttons.options))
        target = OptionsMenu::id;
    else
        return false;
    goto_menu(interface, target);
    return true;
}

void goto_menu(Interface& interface, MenuId id)
{
    // Low word first, then high word: for 0x054E071F7ADD7BDF the interface receives 0x7ADD7BDF and
    // then 0x054E071F.
    interface.goto_menu(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32));
}

PilotRecord* current_pilot()
{
    Context& context = Context::instance();
    const std::int32_t index = context._current_pilot;
    // The sign is tested before the cast, so -1 returns null instead of wrapping to a huge index.
    // An index equal to the roster size also returns null, as does any index when the roster is
    // empty.
    if (index < 0 || std::size_t(index) >= context._pilots.size())
        return nullptr;
    return &context._pilots[std::size_t(index)];
}

void clear_list_selection(GUIListBox* list)
{
    // Any index past the items leaves none selected.
    if (list)
        list->select(UINT32_MAX);
}
