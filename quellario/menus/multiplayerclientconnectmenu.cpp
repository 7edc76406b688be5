#include "quellario/menus/multiplayerclientconnectmenu.h"

#include "quellario/gui/interface.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/networkmessages.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"

#include <string>
#include <typeinfo>

namespace {

constexpr float connect_button_text = 0.075f;
constexpr float status_text = 0.065f;
// What the join request names for a part the pilot lacks, as a component
// without a "model" property answers.
const char* const not_found = "NOT FOUND";

std::string model_of(const PilotRecord& pilot, int kind)
{
    const SpeederComponent* component = pilot.equipped(kind);
    return component ? component->string_property("model") : std::string(not_found);
}

std::string skin_name(const Skin* skin)
{
    return skin ? skin->name() : std::string();
}

}  // namespace

MultiplayerClientConnectMenu::MultiplayerClientConnectMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "FINDING HOST"), _status_label(this, font)
{
    make_label(_status_label, status_text, AnchorTable::MSG, "CONNECTING...");
    make_menu_button(_cancel_button, font, connect_button_text, AnchorTable::BACK, "CANCEL");
    _status_label.set_alignment(kAlignLeft, kAlignBottom);
    _cancel_button.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_status_label);
    add_widget(&_cancel_button);
}

void MultiplayerClientConnectMenu::enter()
{
    _interface->play_animation("CG");
    _request_sent = false;
    _finished = false;
    _update_count = 0;
    // What the first update will show, so the count never jumps.
    show_countdown();
    _cancel_button.set_selectable(true);
}

void MultiplayerClientConnectMenu::layout()
{
    place_on_anchor(_cancel_button, AnchorTable::BACK);
    place_on_anchor(_status_label, AnchorTable::MSG);
    Menu::layout();
}

void MultiplayerClientConnectMenu::on_button(GUIWidget* widget)
{
    if (!is_button(widget, _cancel_button))
        return;
    // The join, or the connection, carries on until the next CONNECT or the
    // address screen's BACK.
    if (MultiplayerClient::exists())
        MultiplayerClient::instance().cancel_join();
    goto_menu(*_interface, MultiplayerClientIPAddressMenu::id);
}

void MultiplayerClientConnectMenu::update()
{
    ++_update_count;
    if (_return_countdown != -1) {
        _finished = true;
        if (_return_countdown != 0) {
            --_return_countdown;
        } else {
            if (MultiplayerClient::exists())
                MultiplayerClient::instance().disconnect();
            goto_menu(*_interface, MultiplayerClientIPAddressMenu::id);
            _return_countdown = -1;
        }
    }
    if (_finished)
        return;
    // The time-out covers the wait for the host's answer too.
    if (_update_count >= _timeout_updates) {
        show_failure("CONNECTION FAILED");
        return;
    }
    // Written by the receive thread: one atomic read per update. No client
    // (nothing created it) counts as idle.
    const ConnectionState state =
        MultiplayerClient::exists() ? MultiplayerClient::instance().state() : ConnectionState::IDLE;
    switch (state) {
    case ConnectionState::IDLE:
    case ConnectionState::FAILED:
        show_failure("CONNECTION FAILED");
        return;
    case ConnectionState::CONNECTED:
        if (!_request_sent)
            send_join_request();
        return;
    case ConnectionState::JOINING:
        show_countdown();
        return;
    }
}

void MultiplayerClientConnectMenu::leave()
{
    // Drops the front end's handlers too; it registers them again on its
    // next update, the lobby its own on entry.
    if (MultiplayerClient::exists())
        MultiplayerClient::instance().clear_handlers();
    _return_countdown = -1;
}

void MultiplayerClientConnectMenu::on_join_result(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const auto& result = dynamic_cast<const MP_RequestJoinResult&>(*object);
    // Only the host answers; a failure showing ignores late answers.
    if (sender != host_id || _finished || _return_countdown != -1)
        return;
    if (result.accepted != 0) {
        // The lobby carries on as a client (the mode is still 2). The watch
        // ends: nothing seen during the switch may undo the acceptance.
        _finished = true;
        goto_menu(*_interface, MultiplayerCollectMenu::id);
        return;
    }
    _status_label.set_text("JOIN FAILED");
    _shown_seconds = -1;
    _return_countdown = failure_updates;
    _cancel_button.set_selectable(false);
}

void MultiplayerClientConnectMenu::show_failure(const char* text)
{
    _status_label.set_text(text);
    _shown_seconds = -1;
    _finished = true;
    _return_countdown = failure_updates;
    // Not selectable: the pointer can no longer press it.
    _cancel_button.set_selectable(false);
}

void MultiplayerClientConnectMenu::show_countdown()
{
    const std::int32_t seconds = _timeout_updates / updates_per_second - _update_count / updates_per_second;
    // The text changes once a second; only then is it built again.
    if (seconds == _shown_seconds)
        return;
    _shown_seconds = seconds;
    _status_label.set_text("CONNECTING... " + std::to_string(seconds));
}

void MultiplayerClientConnectMenu::send_join_request()
{
    _status_label.set_text("CONNECTED");
    _shown_seconds = -1;
    _request_sent = true;
    MultiplayerClient& client = MultiplayerClient::instance();
    client.add_handler(MP_RequestJoinResult::CLASS_ID,
                       new obj_handler_proc<MultiplayerClientConnectMenu>(
                           this, &MultiplayerClientConnectMenu::on_join_result));

    const PilotRecord* pilot = current_pilot();
    MP_RequestJoin request(pilot ? pilot->_name : std::string());
    for (int kind = 0; kind < int(request.models.size()); ++kind)
        request.models[std::size_t(kind)] = pilot ? model_of(*pilot, kind) : std::string(not_found);
    if (pilot) {
        request.pilot_skin = skin_name(pilot->pilot_skin());
        request.speeder_skin = skin_name(pilot->speeder_skin());
    }
    client.send_object(host_id, &request);
}
