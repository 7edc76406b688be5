#pragma once
// MultiplayerClientConnectMenu: "FINDING HOST", the wait of a joining player.
// While the client joins, the status counts the seconds left of a 200 s
// (4000-update) time-out down from "CONNECTING... 200". Once the host has
// welcomed the client it shows "CONNECTED" and sends one join request built
// from the current pilot; the host's answer leads to the lobby, as a client,
// or shows "JOIN FAILED". A time-out, or a client found idle or failed,
// shows "CONNECTION FAILED". A failure text stays 21 updates with CANCEL
// disabled and answers ignored; then the client is disconnected and the
// screen goes back to the address screen. CANCEL goes back at once and
// keeps the connection (the next CONNECT or the address screen's BACK
// closes it).
//
// Reaches the client through its singleton (owned by the address screen).
// The answer handler is registered on the client's message interface, which
// owns it; leaving the screen clears every handler there (the front end
// registers its own again on its next update). Main thread only: the handler
// runs inside the front end's poll, before the screen's update.

#include "quellario/menus/menuframe.h"

#include <cstdint>

namespace vlx {
class PersistentObject;
}

class MultiplayerClientConnectMenu : public Menu {
public:
    static constexpr MenuId id = 0x5DE85B83391B1607;
    // Updates come at most 20 a second: 200 s.
    static constexpr std::int32_t default_timeout_updates = 4000;
    static constexpr std::int32_t updates_per_second = 20;
    // Updates a failure text shows before the way back (the 21st goes).
    static constexpr std::int32_t failure_updates = 20;

    MultiplayerClientConnectMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Plays "CG", shows "CONNECTING... 200", enables CANCEL and starts the
    // count again.
    void enter() override;
    // One step of the watch over the client (every 0.05 s).
    void update() override;
    // Clears every handler of the client's message interface and any return
    // still counting.
    void leave() override;

    // The host's MP_RequestJoinResult; the sender must be the host (-1).
    // Throws std::bad_cast for another message class.
    void on_join_result(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);

    GUIPlainTextButton& cancel_button() { return _cancel_button; }
    GUILabel& status_label() { return _status_label; }
    bool request_sent() const { return _request_sent; }
    bool finished() const { return _finished; }
    std::int32_t return_countdown() const { return _return_countdown; }
    std::int32_t update_count() const { return _update_count; }
    std::int32_t timeout_updates() const { return _timeout_updates; }

private:
    void show_failure(const char* text);
    void show_countdown();
    void send_join_request();

    GUIPlainTextButton _cancel_button{this};
    GUILabel _status_label;
    bool _request_sent = false;
    // A failure text is showing, or the host accepted: the client is no
    // longer watched.
    bool _finished = false;
    std::int32_t _return_countdown = -1;   // -1: no return pending
    std::int32_t _update_count = 0;
    std::int32_t _timeout_updates = default_timeout_updates;
    std::int32_t _shown_seconds = -1;      // the countdown the status shows; -1: another text
};
