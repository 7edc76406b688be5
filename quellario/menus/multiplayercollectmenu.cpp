/*
 * The lobby's screen half: it builds and anchors the widgets, runs the periodic update for
 * whichever role is live, and publishes the slot rows. update asks all_players_ready, then takes
 * the render lock and branches. A client watches its connection and the READY button. The host
 * marks ready rows, frees the slots of players who left, kicks greeted players who stay unjoined
 * too long, and broadcasts an MP_SessionInfo. _slots holds each slot's authoritative state and
 * player id, while the roll box reached through _slot_rows shows it, its visible item standing for
 * the state.
 */
#include "quellario/menus/multiplayercollectmenu.h"

#include "quellario/gui/interface.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "vexlor/timer.h"

#include <mutex>

namespace {

// Text sizes: the set-up boxes and labels use the first, slot rows, chat and SEND the second, OK
// and BACK the third.
constexpr float collect_box_text = 0.065f;
constexpr float row_text = 0.045f;
constexpr float collect_button_text = 0.075f;

// Slot i's anchor is SLOT1 + i, so the eight slot anchors must follow each other in AnchorTable;
// for example, i = 3 gives SLOT1 + 3.
constexpr int slot_anchor(int i) { return AnchorTable::SLOT1 + i; }

}  // namespace

// Static, so it is shared by every lobby object and kept across entries. Starting true makes the
// host's first quiet update skip its broadcast.
bool MultiplayerCollectMenu::_skip_next_broadcast = true;

MultiplayerCollectMenu::MultiplayerCollectMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "PLAYERS"),
      _track_box(this, font, collect_box_text, anchor_point(AnchorTable::TRKBUTTON), kAlignRight),
      _laps_box(this, font, collect_box_text, anchor_point(AnchorTable::LAPSBUTTON), kAlignRight),
      _difficulty_box(this, font, collect_box_text, anchor_point(AnchorTable::DIFFBUTTON), kAlignRight),
      _track_label(this, font),
      _laps_label(this, font),
      _difficulty_label(this, font),
      _slot_box{{
          {this, font, row_text, anchor_point(slot_anchor(0)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(1)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(2)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(3)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(4)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(5)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(6)), kAlignLeft},
          {this, font, row_text, anchor_point(slot_anchor(7)), kAlignLeft},
      }},
      _chat_list(this, font, row_text, chat_rows, anchor_point(AnchorTable::MSG), kAlignLeft)
{
    _track_box.set_alignment(kAlignRight, kAlignBottom);
    _track_box.set_reversed(true);
    _track_box.set_wrap(false);
    _laps_box.set_alignment(kAlignRight, kAlignBottom);
    _laps_box.set_reversed(false);
    _laps_box.set_wrap(true);
    _difficulty_box.set_alignment(kAlignRight, kAlignBottom);
    _difficulty_box.set_reversed(false);
    _difficulty_box.set_wrap(false);

    make_label(_track_label, collect_box_text, AnchorTable::TRKLABEL, "TRACK");
    make_label(_laps_label, collect_box_text, AnchorTable::LAPSLABEL, "LAPS");
    make_label(_difficulty_label, collect_box_text, AnchorTable::DIFFLABEL, "DIFFICULTY");
    for (GUILabel* label : {&_track_label, &_laps_label, &_difficulty_label})
        label->set_alignment(kAlignLeft, kAlignBottom);

    for (GUIRollBox& row : _slot_box) {
        row.set_reversed(false);
        row.set_wrap(true);
    }

    // The list scrolls (its arrows are hit); its lines are never pressed.
    _chat_list.set_alignment(kAlignLeft, kAlignBottom);
    _chat_list.set_selectable(true);
    for (std::uint32_t row = 0; row < _chat_list.visible_rows(); ++row)
        if (GUIToggleTextButton* button = _chat_list.item_button(row))
            button->set_selectable(false);

    make_menu_button(_send_button, font, row_text, AnchorTable::SEND, "SEND");
    _send_button.set_alignment(kAlignLeft, kAlignBottom);

    _chat_edit.set_font(font);
    _chat_edit.set_text_size(row_text);
    _chat_edit.set_minimum_width(1.4f);
    _chat_edit.set_max_length(max_chat_input);
    _chat_edit.set_text(std::string());
    place_on_anchor(_chat_edit, AnchorTable::EDIT_BOX);
    _chat_edit.set_alignment(kAlignLeft, kAlignBottom);

    _ok_button.set_font(font);
    _ok_button.set_size(collect_button_text);
    _ok_button.set_text("OK");
    place_on_anchor(_ok_button, AnchorTable::OK);
    _ok_button.set_checked(false);
    _ok_button.set_appearance(GUI::kNormal);
    _ok_button.set_alignment(kAlignLeft, kAlignBottom);

    make_menu_button(_back_button, font, collect_button_text, AnchorTable::BACK, "BACK");
    _back_button.set_alignment(kAlignLeft, kAlignBottom);

    for (int i = 0; i < slot_count; ++i)
        _slot_rows[std::size_t(i)] = &_slot_box[std::size_t(i)];
    _server = nullptr;
    _client = nullptr;

    add_widget(&_difficulty_label);
    add_widget(&_laps_label);
    add_widget(&_track_label);
    add_widget(&_difficulty_box);
    add_widget(&_laps_box);
    add_widget(&_track_box);
    add_widget(&_chat_list);
    for (GUIRollBox& row : _slot_box)
        add_widget(&row);
    add_widget(&_chat_edit);
    add_widget(&_send_button);
    add_widget(&_ok_button);
    add_widget(&_back_button);
}

// The identity check deletes the server only while it is still the live singleton; after BACK or a
// client entry, _server is already null.
MultiplayerCollectMenu::~MultiplayerCollectMenu()
{
    // The game ended while this lobby hosted: the server it created goes
    // with it, so its receive thread does not outlive the front end.
    if (_server && MultiplayerServer::exists() && &MultiplayerServer::instance() == _server)
        delete _server;
    _server = nullptr;
}

void MultiplayerCollectMenu::layout()
{
    place_on_anchor(_ok_button, AnchorTable::OK);
    place_on_anchor(_back_button, AnchorTable::BACK);
    place_on_anchor(_send_button, AnchorTable::SEND);
    place_on_anchor(_chat_edit, AnchorTable::EDIT_BOX);
    place_on_anchor(_chat_list, AnchorTable::MSG);
    for (int i = 0; i < slot_count; ++i)
        place_on_anchor(_slot_box[std::size_t(i)], slot_anchor(i));
    place_on_anchor(_track_box, AnchorTable::TRKBUTTON);
    place_on_anchor(_track_label, AnchorTable::TRKLABEL);
    place_on_anchor(_laps_box, AnchorTable::LAPSBUTTON);
    place_on_anchor(_laps_label, AnchorTable::LAPSLABEL);
    place_on_anchor(_difficulty_box, AnchorTable::DIFFBUTTON);
    place_on_anchor(_difficulty_label, AnchorTable::DIFFLABEL);
    Menu::layout();
}

void MultiplayerCollectMenu::update()
{
    // Asked before the render lock is taken: the front end takes its own
    // lock first and the render lock inside it (its update runs this one),
    // so the render lock never comes first.
    const bool everyone_ready = _server && _interface->all_players_ready();
    std::lock_guard<std::recursive_mutex> render_lock(Interface::render_mutex());
    // A lost client does nothing further, so the switch to the address screen is made once until
    // the next entry clears _lost_connection.
    if (_client && !_lost_connection)
        update_client();
    else if (_server)
        update_host(everyone_ready);
}

void MultiplayerCollectMenu::update_client()
{
    if (!_client->connected()) {
        _lost_connection = true;
        goto_menu(*_interface, MultiplayerClientIPAddressMenu::id);
    }
    // READY stays pressable until pressed; on_race_setup clears _own_ready, which makes it
    // pressable again for the new set-up.
    _ok_button.set_selectable(!_own_ready);
    _ok_button.set_checked(_own_ready);
}

void MultiplayerCollectMenu::update_host(bool everyone_ready)
{
    MultiplayerServer& server = *_server;
    GameSession& racers = server.session();

    // The host's OK is pressable only while the front end reports every player ready; start_race
    // checks the same value again.
    _ok_button.set_selectable(everyone_ready);
    for (int i = 0; i < slot_count; ++i)
        _slot_rows[std::size_t(i)]->set_marked(slot_ready(i));

    // Players who left: their slots open again, their records go. Index 0
    // is the host's own record.
    bool removed = false;
    // After a removal the scan restarts at 1, because indexes have shifted and record 0 is the
    // host's. For example, [host, A(left), B(left)] becomes [host, B(left)], and index 1 then
    // removes B. Left records without a slot, such as kicked strangers, are removed too.
    for (std::int32_t index = 0; index < racers.size();) {
        const SessionPlayer& record = racers.player(index);
        if (!record.left_flag) {
            ++index;
            continue;
        }
        for (int i = 0; i < slot_count; ++i) {
            LobbySlot& slot = _slots[std::size_t(i)];
            if (slot.state == SlotState::PLAYER && slot.player_id == record.player_id) {
                show_free_row(i, SlotState::OPEN);
                slot = LobbySlot{SlotState::OPEN, -1};
                break;
            }
        }
        racers.remove_player(index);
        removed = true;
        index = 1;
    }
    if (removed)
        count_open_slots();

    // This runs after the removals, so a stranger kicked on an earlier update is already gone from
    // the session here.
    watch_pending_joins(server);

    // A removal broadcasts at once and leaves the flag as it is. Quiet updates alternate: flag
    // true means skip and set false; flag false means send and set true. At 0.05 s per update,
    // that is one broadcast every 0.1 s.
    if (removed) {
        send_session_info(0);
    } else if (_skip_next_broadcast) {
        _skip_next_broadcast = false;
    } else {
        send_session_info(0);
        _skip_next_broadcast = true;
    }
}

void MultiplayerCollectMenu::watch_pending_joins(MultiplayerServer& server)
{
    GameSession& racers = server.session();
    const double now = vlx::Timer::instance().now();

    // Forget what joined or went.
    std::size_t kept = 0;
    // Compacts in place and keeps order: for pending [A, B, C] where B was accepted, the list
    // becomes [A, C] with a count of 2.
    for (std::size_t p = 0; p < _pending_count; ++p) {
        const SessionPlayer* record = racers.find_racer(_pending[p].player_id, 0);
        if (record && !record->accepted && !record->left_flag)
            _pending[kept++] = _pending[p];
    }
    _pending_count = kept;

    // The host, AI opponents, accepted players and leavers are never pending. A new stranger is
    // stamped with now; a known one is checked against join_timeout.
    for (std::int32_t index = 0; index < racers.size(); ++index) {
        const SessionPlayer& record = racers.player(index);
        if (record.accepted || record.left_flag || record.ai_flag || record.player_id == server.own_id())
            continue;
        PendingJoin* pending = nullptr;
        for (std::size_t p = 0; p < _pending_count; ++p)
            if (_pending[p].player_id == record.player_id)
                pending = &_pending[p];
        if (!pending) {
            // More strangers than places (never with the layer's ten
            // players): the rest are noted on a later update.
            if (_pending_count < _pending.size())
                _pending[_pending_count++] = PendingJoin{record.player_id, now};
            continue;
        }
        // Seen first at 12.0 s and checked at 22.0 s: the difference is 10.0, which reaches
        // join_timeout, so the player is kicked. Once marked left, its record is skipped here and
        // dropped from _pending on the next update.
        if (now - pending->first_seen >= join_timeout) {
            // Marks the record left; the next update frees it.
            server.kick_player(record.player_id);
        }
    }
}

// The handlers are cleared on the singleton of the role held; enter registers them afresh on the
// next entry.
void MultiplayerCollectMenu::leave()
{
    if (_server)
        MultiplayerServer::instance().clear_handlers();
    else if (_client)
        MultiplayerClient::instance().clear_handlers();
}

// Each row's published text is the item it currently shows, first_visible, or "" when that index
// is past its items. An addressee of 0 reaches every player.
void MultiplayerCollectMenu::send_session_info(std::int32_t addressee)
{
    if (!_server)
        return;
    MP_SessionInfo info;
    for (int i = 0; i < slot_count; ++i) {
        GUIRollBox& row = *_slot_rows[std::size_t(i)];
        const std::uint32_t shown = row.first_visible();
        info.slot_text[std::size_t(i)] = shown < row.item_count() ? row.item(shown) : std::string();
        info.ready[std::size_t(i)] = slot_ready(i) ? 1 : 0;
    }
    MultiplayerServer::instance().send_object(addressee, &info);
}

SessionPlayer* MultiplayerCollectMenu::slot_record(int i)
{
    if (!_server)
        return nullptr;
    const LobbySlot& slot = _slots[std::size_t(i)];
    return _server->session().find_racer(slot.player_id, 0);
}

// AI slots always count as ready and OPEN or CLOSED slots never do. A PLAYER slot counts only
// while its session record exists and has ready_flag set.
bool MultiplayerCollectMenu::slot_ready(int i)
{
    switch (_slots[std::size_t(i)].state) {
    case SlotState::PLAYER: {
        const SessionPlayer* record = slot_record(i);
        return record && record->ready_flag;
    }
    case SlotState::AI:
        return true;
    default:
        return false;
    }
}

void MultiplayerCollectMenu::count_open_slots()
{
    std::int32_t open = 0;
    for (const LobbySlot& slot : _slots)
        if (slot.state == SlotState::OPEN)
            ++open;
    _open_slot_count = open;
}

// The items follow SlotState's values 0 to 2, so scroll_to(state) shows the state's own item
// (CLOSED = 1 shows "CLOSED"). on_list maps a row index of 2 or less back to the state the same
// way.
void MultiplayerCollectMenu::show_free_row(int i, SlotState state)
{
    GUIRollBox& row = *_slot_rows[std::size_t(i)];
    row.clear();
    row.scroll_to(0);
    row.add_item("OPEN");
    row.add_item("CLOSED");
    row.add_item("AI");
    // Shown, not selected: a row's check mark is its ready mark.
    row.scroll_to(static_cast<std::uint32_t>(state));
}

// The pilot name becomes item 3, PLAYER's value, and is shown; kick_slot reads item 3 to name the
// kicked player.
void MultiplayerCollectMenu::show_player_row(int i, const std::string& pilot_name)
{
    GUIRollBox& row = *_slot_rows[std::size_t(i)];
    show_free_row(i, SlotState::OPEN);
    row.add_item(pilot_name);
    row.scroll_to(3);
}

// A one-item row cannot be stepped, because on_list ignores boxes with fewer than two items; this
// keeps the host's own row and every client row fixed.
void MultiplayerCollectMenu::show_single_row(int i, const std::string& text)
{
    GUIRollBox& row = *_slot_rows[std::size_t(i)];
    row.clear();
    row.scroll_to(0);
    row.add_item(text);
    row.scroll_to(0);
}
