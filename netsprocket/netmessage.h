#pragma once
// The messages NSpMessage_Get hands out: one block holding the 28-byte header
// and the payload right behind it. A handed-out message is registered until
// NSpMessage_Release, which frees it even after its game is gone; a pointer
// that was never handed out (or is released twice) is ignored.

#include "netsprocket/netsprocket.h"

#include <cstdint>

namespace nsp_internal {

// A new message: version 1, messageLen = 28 + length. Throws std::bad_alloc.
NSpMessageHeader* make_message(std::int32_t what, NSpPlayerID from, NSpPlayerID to, std::uint32_t id,
                               std::uint32_t when, const void* payload, std::uint32_t length);
// Frees a message that was never handed out (a game's unread queue).
void free_message(NSpMessageHeader* message);

// Records a message as handed out to the game.
void register_handed_out(NSpMessageHeader* message);
// Frees a handed-out message; false (and nothing freed) for anything else.
bool release_handed_out(NSpMessageHeader* message);

// Milliseconds of a steady clock, for the header's when.
std::uint32_t message_clock_ms();

}  // namespace nsp_internal
