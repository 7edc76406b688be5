#include "quellario/menus/multiplayerclientipaddressmenu.h"

#include "quellario/gui/interface.h"
#include "quellario/menus/multiplayerclientconnectmenu.h"
#include "quellario/menus/multiplayermenu.h"
#include "quellario/net/multiplayerclient.h"
#include "vexlor/debugstream.h"

#include <stdexcept>
#include <string>

namespace {

// A dotted IPv4 address of full length, "255.255.255.255".
constexpr std::uint32_t address_length = 15;
constexpr float box_minimum_width = 1.0f;

// The prompt stands one and a half lines off the box's anchor.
GUIPoint prompt_place()
{
    const GUIPoint box = anchor_point(AnchorTable::IPADDRESS);
    return GUIPoint{box.x, static_cast<float>(double(box.y) + -0.075 * 1.5)};
}

}  // namespace

MultiplayerClientIPAddressMenu::MultiplayerClientIPAddressMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "JOIN"), _prompt_label(this, font)
{
    // The prompt's spelling is the game's own.
    make_label(_prompt_label, text_size, AnchorTable::IPADDRESS, "ENTER HOST ADRESS");
    _prompt_label.set_position(prompt_place());
    _address_box.set_font(font);
    _address_box.set_text_size(text_size);
    _address_box.set_minimum_width(box_minimum_width);
    _address_box.set_text("127.0.0.1");
    _address_box.set_max_length(address_length);
    place_on_anchor(_address_box, AnchorTable::IPADDRESS);
    make_menu_button(_connect_button, font, text_size, AnchorTable::CONNECT, "CONNECT");
    make_menu_button(_back_button, font, text_size, AnchorTable::BACK, "BACK");

    _prompt_label.set_alignment(kAlignLeft, kAlignBottom);
    _address_box.set_alignment(kAlignLeft, kAlignBottom);
    _connect_button.set_alignment(kAlignLeft, kAlignBottom);
    _back_button.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_prompt_label);
    add_widget(&_address_box);
    add_widget(&_connect_button);
    add_widget(&_back_button);
}

MultiplayerClientIPAddressMenu::~MultiplayerClientIPAddressMenu()
{
    // The front end goes down with the game: a client still held must not
    // outlive it (its receive thread, its game and the singleton).
    delete _client;
}

void MultiplayerClientIPAddressMenu::enter()
{
    _interface->play_animation("JO");
    // Coming back after CANCEL, a failure or the lobby keeps the client,
    // connected or not; a second one would break the singleton.
    if (!_client)
        _client = new MultiplayerClient();
}

void MultiplayerClientIPAddressMenu::on_edit(GUIWidget* widget, char character)
{
    // The box reports the character before it looks at it, and never takes
    // a carriage return into its text.
    if (widget == &_address_box && character == carriage_return)
        on_button(&_connect_button);
}

void MultiplayerClientIPAddressMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _connect_button)) {
        connect();
    } else if (is_button(widget, _back_button)) {
        // The client's destructor leaves its game.
        delete _client;
        _client = nullptr;
        goto_menu(*_interface, MultiplayerMenu::id);
    }
}

void MultiplayerClientIPAddressMenu::connect()
{
    _interface->race_setup().mode = RaceSetup::network_client;
    // text() never carries the blinking caret.
    const std::string address = _address_box.text();
    if (MultiplayerClient::exists()) {
        try {
            MultiplayerClient::instance().initialize(address);
        } catch (const std::runtime_error& error) {
            // A typo must not end the game: the client stays idle and the
            // connect screen reports the failure.
            vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_WARNING);
            vlx::log_stream << "Cannot join \"" << address << "\": " << error.what() << std::endl;
        }
    }
    goto_menu(*_interface, MultiplayerClientConnectMenu::id);
}

void MultiplayerClientIPAddressMenu::layout()
{
    _prompt_label.set_position(prompt_place());
    place_on_anchor(_address_box, AnchorTable::IPADDRESS);
    place_on_anchor(_back_button, AnchorTable::BACK);
    place_on_anchor(_connect_button, AnchorTable::CONNECT);
    Menu::layout();
}
