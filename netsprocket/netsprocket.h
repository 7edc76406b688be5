#pragma once
// NetSprocket, the game-networking layer over OpenPlay (openplay.h). For now
// only its start-up call. Main thread only.

#include "netsprocket/nmtypes.h"

using NSpGameID = uint32_t;

// The value of a four-character constant such as 'rLuQ', without spelling the
// multi-character literal (which compilers warn about): the first character is
// the most significant byte. On a little-endian machine the bytes in memory
// then read backwards, so nsp_four_char_code("rLuQ") is stored as "QuLr".
constexpr NSpGameID nsp_four_char_code(const char (&code)[5])
{
    return static_cast<NSpGameID>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<NSpGameID>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<NSpGameID>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<NSpGameID>(static_cast<unsigned char>(code[3]));
}

// The game id Quellarios starts NetSprocket with: 'rLuQ', whose bytes read
// "QuLr" in memory.
inline constexpr NSpGameID nsp_game_id = nsp_four_char_code("rLuQ");

// Starts NetSprocket once per OpenPlay run and remembers its parameters:
// standardMessageSize and bufferSize in bytes (0: the layer's default),
// qElements the number of queued messages, gameID the game every session
// belongs to, timeout in milliseconds (0: none). Returns kNMNoError;
// kNMNotInitializedErr when OpenPlay is not running; kNSpAlreadyInitializedErr
// when NetSprocket already runs, leaving the remembered parameters unchanged.
NMErr NSpInitialize(NMUInt32 standardMessageSize, NMUInt32 bufferSize, NMUInt32 qElements, NSpGameID gameID,
                    NMUInt32 timeout);

// The parameters NSpInitialize remembered: a read-only view for tests; the
// game does not use it.
struct NSpInitParameters {
    NMUInt32 standardMessageSize;
    NMUInt32 bufferSize;
    NMUInt32 qElements;
    NSpGameID gameID;
    NMUInt32 timeout;
};

// Copies the parameters into *parameters and returns true while NetSprocket
// runs; otherwise returns false and leaves *parameters alone.
bool NSpGetInitParameters(NSpInitParameters* parameters);
