#pragma once
// The receive side shared by both session ends: a thread that drains the
// NetSprocket game's incoming messages and hands each one to its owner
// (MultiplayerClient or MultiplayerServer), plus the message kinds the game
// sends over NetSprocket and the Pascal names NetSprocket wants.
//
// Threads: the receive thread runs run() and, through it, handle_message;
// the owner's main thread sends, joins, hosts and disposes. Every NetSprocket
// call on the game and every use of _game happen under _game_mutex, so a
// disposal never overlaps a fetch or a send and nothing uses a reference that
// was just disposed of. The receive thread holds _game_mutex while it
// fetches, handles and releases one message, never while it waits for the
// next (netlayer::wait_message is safe on a reference disposed of meanwhile:
// it answers false at once). Lock order: _game_mutex before the message
// interface's mutex.

#include "netsprocket/netsprocket.h"

class DataBlock;
class IoCompletionHandler;
namespace vlx {
class PersistentObject;
}

#include <atomic>
#include <cstdint>
#include <mutex>

// The game's own NetSprocket message kinds (the what of a message) and the
// send flag each one goes with.
enum class NetWhat : std::int32_t {
    OBJECT_MESSAGE = 1,  // an object envelope (IoInterface); kNSpSendFlag_Junk
    HELLO = 2,           // client -> host after approval; host -> client as its welcome; no payload; Normal
    BYE = 3,             // client -> host just before it leaves; no payload; Normal
};

constexpr std::int32_t net_what(NetWhat what) { return static_cast<std::int32_t>(what); }

// One fetched message as the receive loop hands it to its owner. Both fields
// are valid only during DirectPlayMessageReceiver::handle_message: the message
// goes back to NetSprocket right afterwards, so a handler copies what it keeps.
struct ReceivedMessage {
    std::int32_t what = 0;                       // copied from the header
    const NSpMessageHeader* message = nullptr;   // header, then messageLen - 28 payload bytes
};

// NetSprocket's 32-byte name: a length byte and at most 31 characters.
inline constexpr int pascal_string_size = 32;

// Writes the length of text into buffer[0] and its characters, without a
// terminator, behind it; returns buffer. A null text gives length 0. Texts
// longer than 31 characters are cut to 31 so the name always fits its 32 bytes.
unsigned char* make_pascal_string(const char* text, unsigned char* buffer);

class DirectPlayMessageReceiver {
public:
    DirectPlayMessageReceiver(const DirectPlayMessageReceiver&) = delete;
    DirectPlayMessageReceiver& operator=(const DirectPlayMessageReceiver&) = delete;

    // One fetched message, on the receive thread with _game_mutex held. The base
    // does nothing; the result is ignored.
    virtual std::int32_t handle_message(const ReceivedMessage& message);
    // On the receive thread with _game_mutex held, after every round of
    // fetching (at least every 10 ms while in a game): the owner's own look
    // at the game. The base does nothing.
    virtual void tend_game(NSpGameReference game);

    // The thread's entry: runs run() on the receiver given as argument.
    static int thread_entry(void* receiver);

    // The receive loop: while running, fetch and handle every waiting
    // message of the current game, then wait (at most 10 ms) for the next one,
    // or sleep 1 ms while there is no game. Returns 0 once
    // running is cleared. An exception from a handler is logged and the loop
    // goes on with the next message.
    int run();

protected:
    DirectPlayMessageReceiver() = default;
    // Not virtual: owners are destroyed through their own class or through
    // IoInterface. The owner stops the thread (stop_receiving) in its own
    // destructor, before anything the handlers use is torn down.
    ~DirectPlayMessageReceiver();

    // Starts the receive thread unless one exists; sets running first.
    // Throws std::runtime_error "<who> failed to start the receive thread."
    // when no thread can be made (running is cleared again).
    void start_receiving(const char* who);
    // Clears running and waits for the thread; nothing when none runs.
    void stop_receiving();
    bool receiving() const { return _thread != nullptr; }

    // Sends what with length bytes of data to a player of the current game,
    // under the lock; true when the layer took it, false without a game.
    bool send_to_game(NSpPlayerID to, NetWhat what, const void* data, NMUInt32 length, NSpFlags flags);
    // The two sends both ends make: object wrapped in its envelope for
    // addressee (completion told once the layer took it), and a block that
    // already holds an envelope, to the addressee in its bytes 4 to 7.
    void send_object_message(std::int32_t addressee, const vlx::PersistentObject* object,
                             IoCompletionHandler* completion);
    void send_envelope_block(DataBlock* block);

    // The payload of a fetched message: the bytes behind the 28-byte header.
    static const std::uint8_t* payload_of(const NSpMessageHeader& message);
    static NMUInt32 payload_length_of(const NSpMessageHeader& message);

    std::recursive_mutex _game_mutex;    // around every NetSprocket call on the game and _game
    std::atomic<bool> _running{false};   // the loop runs while set; set before the thread starts
    struct SDL_Thread* _thread = nullptr;       // main thread only; null until started
    NSpGameReference _game = nullptr;    // under _game_mutex; null when not in a game
};
