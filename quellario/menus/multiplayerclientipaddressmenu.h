#pragma once
// MultiplayerClientIPAddressMenu: "JOIN", where a joining player types the
// host's dotted IPv4 address (at most 15 characters, "127.0.0.1" at first,
// kept across visits). CONNECT, or Return in the box, makes the race set-up
// a network client's, starts joining and goes to the connect screen; an
// address the networking layer refuses is logged and the connect screen
// finds the client idle and shows the failure. BACK destroys the client and
// goes to the multiplayer screen.
//
// Owns the MultiplayerClient: this screen alone creates it (on an entry
// that finds none) and destroys it (on BACK, or with the screen when the
// front end shuts down, so the singleton never outlives the front end).
// Every other user reaches it through its singleton. Main thread only.

#include "quellario/gui/guieditbox.h"
#include "quellario/menus/menuframe.h"

class MultiplayerClient;

class MultiplayerClientIPAddressMenu : public Menu {
public:
    static constexpr MenuId id = 0x286D3A1150712F18;

    MultiplayerClientIPAddressMenu(GUI& gui, vlx::Font& font, Interface& interface);
    // Deletes the client it still holds.
    ~MultiplayerClientIPAddressMenu() override;

    void on_button(GUIWidget* widget) override;
    // Return (13) in the address box acts as CONNECT.
    void on_edit(GUIWidget* widget, char character) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Plays "JO" and creates the client unless this screen holds one.
    void enter() override;

    GUILabel& prompt_label() { return _prompt_label; }
    GUIEditBox& address_box() { return _address_box; }
    GUIPlainTextButton& connect_button() { return _connect_button; }
    GUIPlainTextButton& back_button() { return _back_button; }
    // The client this screen created and owns; null before the first entry
    // and after BACK.
    MultiplayerClient* client() const { return _client; }

private:
    // CONNECT: network client mode, join the typed address, connect screen.
    void connect();

    GUILabel _prompt_label;
    GUIEditBox _address_box{this};
    GUIPlainTextButton _connect_button{this};
    GUIPlainTextButton _back_button{this};
    MultiplayerClient* _client = nullptr;   // owned
};
