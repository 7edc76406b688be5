/*
 * Builds each message as one block holding the header with the payload right behind it. A
 * process-wide set, guarded by its own mutex, records which messages have been handed out. A
 * message goes from make_message into a game's queue and is registered when handed out.
 * release_handed_out frees it only while it is still in the set, so a second or foreign release
 * does nothing.
 */
#include "netsprocket/netmessage.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace nsp_internal {

namespace {

struct HandedOut {
    std::mutex mutex;
    std::unordered_set<NSpMessageHeader*> messages;
};

HandedOut& handed_out()
{
    static HandedOut registry;
    return registry;
}

}  // namespace

NSpMessageHeader* make_message(std::int32_t what, NSpPlayerID from, NSpPlayerID to, std::uint32_t id,
                               std::uint32_t when, const void* payload, std::uint32_t length)
{
    // One allocation holds both parts, and the payload starts at message + 1. For example, a
    // length of 10 gives messageLen = sizeof(NSpMessageHeader) + 10.
    void* block = ::operator new(sizeof(NSpMessageHeader) + length);
    auto* message = static_cast<NSpMessageHeader*>(block);
    message->version = 1;
    message->what = what;
    message->from = from;
    message->to = to;
    message->id = id;
    message->when = when;
    message->messageLen = static_cast<NMUInt32>(sizeof(NSpMessageHeader) + length);
    if (length)
        std::memcpy(message + 1, payload, length);
    return message;
}

void free_message(NSpMessageHeader* message)
{
    ::operator delete(message);
}

void register_handed_out(NSpMessageHeader* message)
{
    HandedOut& registry = handed_out();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.messages.insert(message);
}

bool release_handed_out(NSpMessageHeader* message)
{
    HandedOut& registry = handed_out();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        // The erase happens under the lock before the free, so if two threads release the same
        // pointer, only the one whose erase removed it goes on to free it.
        if (registry.messages.erase(message) == 0)
            return false;
    }
    free_message(message);
    return true;
}

std::uint32_t message_clock_ms()
{
    using namespace std::chrono;
    // The count is cut to 32 bits, so the value wraps every 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace nsp_internal
