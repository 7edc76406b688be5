#include "quellario/net/directplaymessagereceiver.h"

#include "netsprocket/netlayerhooks.h"
#include "quellario/net/datablock.h"
#include "quellario/net/iointerface.h"
#include "vexlor/debugstream.h"

#include <SDL/SDL_thread.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

unsigned char* make_pascal_string(const char* text, unsigned char* buffer)
{
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > pascal_string_size - 1)
        length = pascal_string_size - 1;
    buffer[0] = static_cast<unsigned char>(length);
    if (length > 0)
        std::memcpy(buffer + 1, text, length);
    return buffer;
}

DirectPlayMessageReceiver::~DirectPlayMessageReceiver()
{
    // Owners stop the thread themselves; this only keeps a forgotten thread
    // from ending the process through std::thread's destructor.
    stop_receiving();
}

std::int32_t DirectPlayMessageReceiver::handle_message(const ReceivedMessage&) { return 0; }

void DirectPlayMessageReceiver::tend_game(NSpGameReference) {}

int DirectPlayMessageReceiver::thread_entry(void* receiver)
{
    return static_cast<DirectPlayMessageReceiver*>(receiver)->run();
}

int DirectPlayMessageReceiver::run()
{
    // The wait is bounded so a cleared running flag is noticed promptly.
    constexpr int wait_timeout_ms = 10;
    while (_running.load()) {
        // One message per lock, so a send from the main thread waits for at
        // most one handler. _game is read afresh for every fetch: a handler
        // may have disposed of the game (denial, termination).
        for (;;) {
            std::lock_guard<std::recursive_mutex> lock(_game_mutex);
            const NSpGameReference game = _game;
            if (!game || !_running.load())
                break;
            NSpMessageHeader* message = NSpMessage_Get(game);
            if (!message)
                break;
            try {
                handle_message(ReceivedMessage{message->what, message});
            } catch (const std::exception& error) {
                vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_ERROR);
                vlx::log_stream << "DirectPlayMessageReceiver::run - dropped a message: " << error.what()
                                << std::endl;
            }
            // Handed back with the game it came from: the layer frees it even
            // when that game was disposed of by the handler.
            NSpMessage_Release(game, message);
        }
        // Waited on without _game_mutex, so a send or disposal from the main
        // thread never queues behind the wait; a reference disposed of
        // meanwhile is stale and returns at once.
        NSpGameReference game;
        {
            std::lock_guard<std::recursive_mutex> lock(_game_mutex);
            game = _game;
            try {
                if (game && _running.load())
                    tend_game(game);
            } catch (const std::exception& error) {
                vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_ERROR);
                vlx::log_stream << "DirectPlayMessageReceiver::run - " << error.what() << std::endl;
            }
        }
        if (game) {
            // A false answer well before the time-out means the reference is
            // stale (the layer was released under us): back off instead of
            // spinning until the owner clears _game.
            const auto start = std::chrono::steady_clock::now();
            if (!netlayer::wait_message(game, wait_timeout_ms) &&
                std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            // Without a game there is nothing to receive; the thread only
            // looks now and then whether one was hosted or joined.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return 0;
}

void DirectPlayMessageReceiver::start_receiving(const char* who)
{
    if (_thread)
        return;
    _running.store(true);
    _thread = SDL_CreateThread(&DirectPlayMessageReceiver::thread_entry, this);
    if (!_thread) {
        _running.store(false);
        throw std::runtime_error(std::string(who) + " failed to start the receive thread.");
    }
}

void DirectPlayMessageReceiver::stop_receiving()
{
    _running.store(false);
    if (_thread) {
        SDL_WaitThread(_thread, nullptr);
        _thread = nullptr;
    }
}

bool DirectPlayMessageReceiver::send_to_game(NSpPlayerID to, NetWhat what, const void* data, NMUInt32 length,
                                             NSpFlags flags)
{
    std::lock_guard<std::recursive_mutex> lock(_game_mutex);
    return _game && NSpMessage_SendTo(_game, to, net_what(what), data, length, flags) == kNMNoError;
}

const std::uint8_t* DirectPlayMessageReceiver::payload_of(const NSpMessageHeader& message)
{
    return reinterpret_cast<const std::uint8_t*>(&message) + sizeof(NSpMessageHeader);
}

NMUInt32 DirectPlayMessageReceiver::payload_length_of(const NSpMessageHeader& message)
{
    const NMUInt32 header_size = sizeof(NSpMessageHeader);
    return message.messageLen > header_size ? message.messageLen - header_size : 0;
}

void DirectPlayMessageReceiver::send_object_message(std::int32_t addressee, const vlx::PersistentObject* object,
                                                    IoCompletionHandler* completion)
{
    if (!object)
        return;
    const IoEnvelope envelope = IoInterface::build_envelope(addressee, *object);
    const bool taken =
        send_to_game(addressee, NetWhat::OBJECT_MESSAGE, envelope.data(), envelope.size(), kNSpSendFlag_Junk);
    if (taken && completion)
        completion->completed();
}

void DirectPlayMessageReceiver::send_envelope_block(DataBlock* block)
{
    if (!block || block->size() < IoInterface::ENVELOPE_HEADER_SIZE)
        return;
    std::int32_t addressee = 0;
    std::memcpy(&addressee, block->data() + 4, sizeof addressee);
    send_to_game(addressee, NetWhat::OBJECT_MESSAGE, block->data(), block->size(), kNSpSendFlag_Junk);
}
