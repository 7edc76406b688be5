#pragma once
// MultiplayerCollectMenu: "PLAYERS", the lobby of a network race. The host
// and the players who joined it gather here: eight player slots, the race
// set-up (track, laps, difficulty class), a chat, the confirm button (the
// host's OK starts the race, a client's READY declares it ready) and BACK.
//
// One object serves both roles; which one is decided on every entry from
// the RaceSetup's mode (network_host or network_client). As host the lobby
// creates the MultiplayerServer on its first entry, keeps it across races
// and deletes it on BACK (or with itself); as client it only borrows the
// MultiplayerClient singleton that the address screen owns.
//
// The host keeps the authoritative slots and relays the chat; a client shows
// what the host publishes and takes messages from the host (-1) only. The
// lobby's own network handlers go with every leave and come back with the
// next entry.
//
// Threads: main thread only. The update, the entry, the list handler, the
// confirm button and every network handler hold Interface::render_mutex();
// the handlers run inside IoInterface::poll, itself inside the front end's
// update under the Interface mutex (Interface mutex, then render_mutex).
//
// The screen itself (widgets, layout, update, leave, publishing the slots)
// is in multiplayercollectmenu.cpp; the exchange (entry, buttons, lists,
// chat, handlers, the start) in multiplayerlobbyexchange.cpp.

#include "quellario/gui/guieditbox.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/guirollbox.h"
#include "quellario/menus/menuframe.h"

#include <array>
#include <cstdint>
#include <string>

class MultiplayerClient;
class MultiplayerServer;
struct SessionPlayer;

namespace vlx {
class PersistentObject;
}  // namespace vlx

// The state of one lobby slot (32 bits).
enum class SlotState : std::int32_t {
    OPEN = 0,     // free for a joining player
    CLOSED = 1,   // not offered
    AI = 2,       // a computer opponent when the race starts
    PLAYER = 3,   // held by a human player
};

// The host's record of one slot.
struct LobbySlot {
    SlotState state = SlotState::OPEN;
    std::int32_t player_id = -1;   // the seated player's id; -1 otherwise (the host's own id is -1 too)
};

class MultiplayerCollectMenu : public Menu {
public:
    static constexpr MenuId id = 0x356949A147B47AF8;

    static constexpr int slot_count = 8;
    static constexpr int chat_rows = 6;                 // visible chat lines
    static constexpr std::uint32_t chat_capacity = 100; // lines the chat list keeps
    static constexpr std::size_t max_chat_length = 64;  // longest chat line the host relays
    static constexpr std::uint32_t max_chat_input = 20; // characters of the chat input
    static constexpr double join_timeout = 10.0;        // s a greeted player may take to join
    static constexpr double setup_request_interval = 1.0; // s between a client's requests for the set-up

    MultiplayerCollectMenu(GUI& gui, vlx::Font& font, Interface& interface);
    // Destroys the widgets; deletes the server the lobby created, if it
    // still exists (the game ended while hosting). Sends nothing.
    ~MultiplayerCollectMenu() override;

    // ---- the screen (multiplayercollectmenu.cpp) ---------------------------
    // Every frame: every widget to its anchor, then the title.
    void layout() override;
    MenuId class_id() const override { return id; }
    // Every 0.05 s. Client: watches the connection (one switch to the address
    // screen when it is gone) and shows READY's state. Host: OK selectable
    // when everyone is ready, the slot marks, players who left freed, greeted
    // players that did not join within join_timeout kicked, and the slots
    // published every second update (at once after a removal).
    void update() override;
    // Clears every handler of the running session end's message interface.
    void leave() override;
    // Host: one MP_SessionInfo with the eight rows' texts and ready marks to
    // the addressee (0 every player). A client sends nothing.
    void send_session_info(std::int32_t addressee);

    // ---- the exchange (multiplayerlobbyexchange.cpp) -----------------------
    // Plays "WF", starts the chat afresh and sets up the role by the set-up's
    // mode: host (creates and hosts the server once, registers its handlers,
    // polls, rebuilds the session and slots, resets the set-up) or client
    // (registers its handlers, asks the host for the slots and the set-up).
    void enter() override;
    // BACK, SEND or the confirm button (host: start; client: ready).
    void on_button(GUIWidget* widget) override;
    // Host only: a set-up box (new set-up, ready flags reset, published) or a
    // slot row (state change, or the kick of its player). A box with fewer
    // than two items changes nothing.
    void on_list(GUIListBox* list, std::uint32_t index) override;
    // Carriage return in the chat input sends a non-empty line.
    void on_edit(GUIWidget* widget, char character) override;
    // Composes "-NAME..." for "/ME..." or "NAME: text" and sends it to all;
    // the host shows it at once, a client when the host's relay comes back.
    void send_chat();
    // Appends a line (the oldest goes beyond chat_capacity) and shows the newest.
    void add_chat_line(const std::string& line);
    // Host: one MP_RaceSetupInfo with track, laps and difficulty.
    void send_race_setup(std::int32_t addressee);

    // Network handlers (obj_handler_proc targets): (sender, addressee, message).
    // Both roles: a chat line. The host checks and relays it; a client takes
    // it from the host only.
    void on_text_message(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* message);
    // Host: MP_RequestInfo 0 (slots) or 1 (set-up) answered to the sender.
    void on_request_info(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* message);
    // Host: MP_RequestJoin; seats the greeted sender in the first OPEN slot
    // or refuses (accepted 0) and kicks it: also when a seated player already
    // goes by the pilot name it asks for.
    void on_request_join(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* message);
    // Client, from the host: the eight rows and their marks. Until a set-up
    // has come, it also asks for the set-up again, at most once every
    // setup_request_interval: a host still on its results screen dropped the
    // entry's request, and its slots show that it is back in its lobby.
    void on_session_info(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* message);
    // Client, from the host: track, laps and difficulty; clears own_ready.
    // The host sends it also just ahead of every MP_StartRace, so a client
    // races the set-up the host starts, whatever its lobby showed.
    void on_race_setup(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* message);
    // Client, from the host: the other racers and the grid; starts the race.
    void on_start_race(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* message);

    // ---- read by tests -------------------------------------------------------
    bool lost_connection() const { return _lost_connection; }
    bool own_ready() const { return _own_ready; }
    GUIRollBox& track_box() { return _track_box; }
    GUIRollBox& laps_box() { return _laps_box; }
    GUIRollBox& difficulty_box() { return _difficulty_box; }
    GUILabel& track_label() { return _track_label; }
    GUILabel& laps_label() { return _laps_label; }
    GUILabel& difficulty_label() { return _difficulty_label; }
    // Slot row i (0 to 7).
    GUIRollBox& slot_box(int i) { return *_slot_rows[static_cast<std::size_t>(i)]; }
    const std::array<LobbySlot, slot_count>& slots() const { return _slots; }
    std::int32_t open_slot_count() const { return _open_slot_count; }
    GUIListBox& chat_list() { return _chat_list; }
    GUIPlainTextButton& send_button() { return _send_button; }
    GUIEditBox& chat_edit() { return _chat_edit; }
    // Null unless hosting / a client.
    MultiplayerServer* server() const { return _server; }
    MultiplayerClient* client() const { return _client; }
    GUIToggleTextButton& ok_button() { return _ok_button; }
    GUIPlainTextButton& back_button() { return _back_button; }
    // Whether the host's next quiet update skips its broadcast (shared by
    // every update of the program's run; starts true).
    static bool skip_next_broadcast() { return _skip_next_broadcast; }

private:
    // A greeted player not yet joined, and when the lobby first saw it.
    struct PendingJoin {
        std::int32_t player_id = 0;
        double first_seen = 0.0;   // vlx::Timer::now()
    };
    static constexpr std::size_t pending_capacity = 16;

    // The update's two roles; everyone_ready is the front end's
    // all_players_ready, asked before the render lock.
    void update_client();
    void update_host(bool everyone_ready);
    // Kicks greeted players still not joined join_timeout after the lobby
    // first saw them; forgets the ones that joined or went.
    void watch_pending_joins(MultiplayerServer& server);

    // The exchange's parts.
    void enter_as_host();
    void enter_as_client();
    void go_back();
    void get_ready();
    // OK on the host: starts nothing unless everyone_ready (the front end's
    // all_players_ready, asked before the render lock).
    void start_race(bool everyone_ready);
    // The kick of the player in slot i (host; slot i is PLAYER).
    void kick_slot(int i);
    // Host: accepts a chat line from sender when it is short enough and it
    // is the sender's: of the seated pilots it speaks as, the sender's name
    // is the longest.
    bool chat_line_allowed(std::int32_t sender, const std::string& line);

    // Row forms. A free row: "OPEN", "CLOSED", "AI", showing the state's item.
    void show_free_row(int i, SlotState state);
    // Another human's row: the three and the pilot name, showing the name.
    void show_player_row(int i, const std::string& pilot_name);
    // A row of one item (the host's own, every row on a client).
    void show_single_row(int i, const std::string& text);
    // Recounts the OPEN slots.
    void count_open_slots();
    // The session record of slot i's player, or null.
    SessionPlayer* slot_record(int i);
    // Whether slot i shows as ready.
    bool slot_ready(int i);
    // The chat input without the caret.
    std::string chat_text() const;
    void clear_chat_edit();

    bool _lost_connection = false;
    bool _own_ready = false;
    bool _setup_known = false;     // client: a set-up came from the host since the entry
    double _setup_asked = 0.0;     // client: vlx::Timer::now() of the last request for it
    GUIRollBox _track_box;
    GUIRollBox _laps_box;
    GUIRollBox _difficulty_box;
    GUILabel _track_label;
    GUILabel _laps_label;
    GUILabel _difficulty_label;
    std::array<GUIRollBox, slot_count> _slot_box;
    std::array<LobbySlot, slot_count> _slots{};
    std::int32_t _open_slot_count = 0;
    std::array<GUIRollBox*, slot_count> _slot_rows{};
    GUIListBox _chat_list;
    GUIPlainTextButton _send_button{this};
    GUIEditBox _chat_edit{this};
    MultiplayerServer* _server = nullptr;   // owned: created by the host's entry
    MultiplayerClient* _client = nullptr;   // not owned
    GUIToggleTextButton _ok_button{this};
    GUIPlainTextButton _back_button{this};

    std::array<PendingJoin, pending_capacity> _pending{};
    std::size_t _pending_count = 0;

    static bool _skip_next_broadcast;
};
