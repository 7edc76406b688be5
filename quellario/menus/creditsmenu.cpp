#include "quellario/menus/creditsmenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/gui/screenanchor.h"
#include "quellario/menus/credittexts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr float line_size = 0.05f;
constexpr float small_line_size = 0.035f;    // the free texts and the closing text
constexpr float closing_line_step = 0.035f;  // between two lines of the closing text
constexpr float pause_button_x = 0.5f;       // right of BACK

// Anchor object names: "CREDITS-X-" then the text number.
constexpr std::size_t number_position = 10;

// What the music player is asked for when the credits are left.
constexpr std::int32_t leave_jingle = 2;

}  // namespace

void CreditLine::update()
{
    if (!_label || !_anchor)
        return;
    const AnchorPosition anchor = _anchor->position();
    const float y = anchor.y + _offset.y;
    const float x = _text_number == credit_closing ? _offset.x : anchor.x + _offset.x;
    _label->set_position(GUIPoint{x, y});
    if (_fades) {
        _label->set_brightness(fade(y));
        _label->update();
    }
}

float CreditLine::fade(float y)
{
    const float a = y > 0.0f ? (1.0f - y - 0.42f) * 12.5f : (1.0f - std::fabs(y) - 0.54f) / 0.08f;
    return std::clamp(a, 0.0f, 1.0f);
}

CreditsMenu::CreditsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "CREDITS")
{
    make_menu_button(_back, font, button_size, AnchorTable::BACK, "BACK");
    make_menu_button(_pause, font, button_size, AnchorTable::BACK, "PAUSE");
    _back.set_alignment(kAlignLeft, kAlignBottom);
    _pause.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_back);
    add_widget(&_pause);

    for (ScreenAnchor* anchor : credits().anchors()) {
        const std::string& name = anchor->object()->name();
        // The front end collects only names that begin with "CREDITS-X-";
        // anything shorter or without a number of the table shows nothing.
        if (name.size() < number_position)
            continue;
        const long number = std::strtol(name.c_str() + number_position, nullptr, 10);
        if (number < 0 || number >= credit_text_count)
            continue;
        make_lines(anchor, std::int32_t(number));
    }
}

// The lines (and with them the labels) go in creation order; the anchors stay
// with the credits animation.
CreditsMenu::~CreditsMenu()
{
    for (std::unique_ptr<CreditLine>& line : _lines)
        line.reset();
}

void CreditsMenu::make_lines(ScreenAnchor* anchor, std::int32_t number)
{
    const std::string_view text = credit_text(number);
    if (number != credit_closing) {
        GUILabel& label = add_line(anchor, number, std::string(text), GUIPoint{}, false);
        if (number <= credit_last_free_text && number % 2 == 1) {
            label.set_size(small_line_size);
        } else if (number <= credit_last_person && number % 4 == 0) {
            label.set_alignment(kAlignRight, kAlignTop);
            label.set_line_placement(1.0f);
        } else if (number <= credit_last_person) {
            label.set_alignment(kAlignLeft, kAlignTop);
            label.set_line_placement(0.0f);
        }
        return;
    }

    // One centred line per text line; a blank line leaves its gap. Text
    // after the last line break makes no line.
    int row = 0;
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', begin)) {
        if (end > begin) {
            GUILabel& label = add_line(anchor, number, std::string(text.substr(begin, end - begin)),
                                       GUIPoint{0.0f, closing_line_step * float(row)}, true);
            label.set_size(small_line_size);
            label.set_alignment(kAlignCentre, kAlignTop);
            label.set_line_placement(0.5f);
        }
        ++row;
        begin = end + 1;
    }
}

GUILabel& CreditsMenu::add_line(ScreenAnchor* anchor, std::int32_t number, const std::string& text,
                                GUIPoint offset, bool fades)
{
    auto line = std::make_unique<CreditLine>();
    line->_label = std::make_unique<GUILabel>(this, *_font);
    GUILabel& label = *line->_label;
    label.set_text(text);
    label.set_size(line_size);
    const AnchorPosition position = anchor->position();
    label.set_position(GUIPoint{position.x, position.y});
    line->_anchor = anchor;
    line->_offset = offset;
    line->_fades = fades;
    line->_text_number = number;
    add_widget(&label);
    _lines.push_back(std::move(line));
    return label;
}

InterfaceAnimation& CreditsMenu::credits()
{
    return _interface->credits();
}

void CreditsMenu::enter()
{
    _interface->play_animation("CD");
    _interface->start_credits();
    _returned = false;
    _finishing = false;
}

void CreditsMenu::update()
{
    // A paused animation still runs.
    if (credits().is_running() || _returned)
        return;
    _returned = true;
    _interface->go_back();
}

void CreditsMenu::resume()
{
    credits().resume();
    _paused = false;
    _pause.set_text("PAUSE");
}

void CreditsMenu::on_button(GUIWidget* widget)
{
    if (_finishing)
        return;
    if (is_button(widget, _back)) {
        _finishing = true;
        if (_paused)
            resume();
        _interface->finish_credits();
    } else if (is_button(widget, _pause)) {
        if (_paused) {
            resume();
        } else {
            credits().pause();
            _paused = true;
            _pause.set_text("PLAY");
        }
    }
}

void CreditsMenu::on_list(GUIListBox* list, std::uint32_t)
{
    clear_list_selection(list);
}

void CreditsMenu::leave()
{
    // Only a switch made elsewhere leaves while paused (BACK resumes first);
    // the next visit then starts playing, with the button reading PAUSE.
    if (_paused)
        resume();
    MusicPlayer::instance().play_jingle(leave_jingle, 1.0f);
}

void CreditsMenu::layout()
{
    place_on_anchor(_back, AnchorTable::BACK);
    const GUIPoint back = anchor_point(AnchorTable::BACK);
    _pause.set_position(GUIPoint{back.x + pause_button_x, back.y});
    for (const std::unique_ptr<CreditLine>& line : _lines)
        line->update();
    Menu::layout();
}
