#pragma once
// NetSprocket, the game-networking layer over OpenPlay (openplay.h): games
// hosted and joined over TCP, and messages between their players. The start-up
// calls (NSpInitialize, NSpGetInitParameters) belong to the main thread; the
// game, message and player calls may come from any thread.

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

// --- Types --------------------------------------------------------------

using NSpPlayerID = int32_t;
using NSpPlayerType = uint32_t;
using NSpFlags = uint32_t;
using NSpTopology = uint32_t;
using NMUInt16 = uint16_t;
using NMBoolean = bool;

// Opaque handles. A game reference names an entry of the layer's game table:
// once the game is disposed of, the reference is stale and every call on it
// fails (or returns nothing) instead of touching freed memory.
using NSpGameReference = struct NSpGamePrivate*;
using NSpAddressReference = struct NSpAddressPrivate*;
using NSpProtocolReference = struct NSpProtocolPrivate*;
using NSpProtocolListReference = struct NSpProtocolListPrivate*;

// The header every message from NSpMessage_Get begins with: seven 32-bit
// fields, 28 bytes. messageLen counts the whole message, header included; the
// payload follows the header directly.
struct NSpMessageHeader {
    NMUInt32 version;
    int32_t what;
    NSpPlayerID from;
    NSpPlayerID to;
    NMUInt32 id;
    NMUInt32 when;
    NMUInt32 messageLen;
};
static_assert(sizeof(NSpMessageHeader) == 28, "the message header is 28 bytes");

// --- Constants ----------------------------------------------------------

// Addressees.
inline constexpr NSpPlayerID kNSpAllPlayers = 0;
inline constexpr NSpPlayerID kNSpHostOnly = -1;

// Send flags: Junk may be dropped when the peer is too far behind; Normal is
// delivered in order or the peer is lost.
inline constexpr NSpFlags kNSpSendFlag_Junk = 0x00100000;
inline constexpr NSpFlags kNSpSendFlag_Normal = 0x00200000;

// NSpGame_Dispose: end the game for every player at once.
inline constexpr NSpFlags kNSpGameFlag_ForceTerminateGame = 0x00000002;

// NSpGame_Host topology.
inline constexpr NSpTopology kNSpClientServer = 1;

// The layer's own notices: the what of messages the layer itself delivers.
// They carry the high bit; a peer's own kinds never do. The approval's to is
// the player id the host gave us.
inline constexpr int32_t kNSpSystemMessagePrefix = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kNSpJoinApproved = static_cast<int32_t>(0x80000002u);  // client: the host took us in
inline constexpr int32_t kNSpJoinDenied = static_cast<int32_t>(0x80000003u);    // client: refused; payload i32 reason
inline constexpr int32_t kNSpPlayerLeft = static_cast<int32_t>(0x80000005u);    // host: from = the player who left
inline constexpr int32_t kNSpGameTerminated = static_cast<int32_t>(0x80000007u);  // client: the game is over
inline constexpr int32_t kNSpError = static_cast<int32_t>(0xFFFFFFFFu);

// The i32 reason a kNSpJoinDenied notice carries (1 to 4 come from the host).
inline constexpr int32_t kNSpJoinDeniedUnreachable = 0;  // no connection, or it ended before an answer
inline constexpr int32_t kNSpJoinDeniedVersion = 1;      // wrong magic or protocol version
inline constexpr int32_t kNSpJoinDeniedWrongGame = 2;    // another game id
inline constexpr int32_t kNSpJoinDeniedFull = 3;         // no room for another player
inline constexpr int32_t kNSpJoinDeniedPassword = 4;     // wrong password

// The most players a game admits, the host included.
inline constexpr NMUInt32 kNSpMaxPlayers = 10;

// Further result codes (values are our own; callers compare against names).
inline constexpr NMErr kNSpInvalidGameRefErr = -30003;   // null or stale game reference
inline constexpr NMErr kNSpInvalidParameterErr = -30004; // a null pointer, bad length or addressee
inline constexpr NMErr kNSpInvalidAddressErr = -30005;   // an address reference that is null or released
inline constexpr NMErr kNSpHostFailedErr = -30006;       // the listening socket could not be set up
inline constexpr NMErr kNSpConnectFailedErr = -30007;    // the host could not be reached
inline constexpr NMErr kNSpSendFailedErr = -30008;       // the message was not taken (peer gone or too far behind)
inline constexpr NMErr kNSpInvalidPlayerIDErr = -30009;  // no such player in the game
inline constexpr NMErr kNSpTopologyNotSupportedErr = -30010;
inline constexpr NMErr kNSpNotInitializedErr = -30011;   // NSpInitialize has not run
inline constexpr NMErr kNSpOutOfMemoryErr = -30012;      // a table or list is full
inline constexpr NMErr kNSpInvalidProtocolRefErr = -30013;
inline constexpr NMErr kNSpInvalidProtocolListErr = -30014;

// --- Addresses and protocols ---------------------------------------------

// An address reference for a dotted IPv4 address (four decimal numbers 0-255)
// and a decimal port 1-65535. No host-name look-up is done. Returns null for
// anything else. Free it with NSpReleaseAddressReference.
NSpAddressReference NSpCreateIPAddressReference(const char* address, const char* port);
void NSpReleaseAddressReference(NSpAddressReference address);

// An IP protocol on a port (maxRTT and minThruput are accepted and unused);
// null when the port is 0.
NSpProtocolReference NSpProtocol_CreateIP(NMUInt16 port, NMUInt32 maxRTT, NMUInt32 minThruput);
void NSpProtocol_Dispose(NSpProtocolReference protocol);

// A protocol list, optionally starting with one protocol; the list does not
// own its protocols.
NMErr NSpProtocolList_New(NSpProtocolReference protocol, NSpProtocolListReference* list);
NMErr NSpProtocolList_Append(NSpProtocolListReference list, NSpProtocolReference protocol);
NMUInt32 NSpProtocolList_GetCount(NSpProtocolListReference list);
NSpProtocolReference NSpProtocolList_GetIndexedRef(NSpProtocolListReference list, NMUInt32 index);
NMErr NSpProtocolList_RemoveIndexed(NSpProtocolListReference list, NMUInt32 index);
void NSpProtocolList_Dispose(NSpProtocolListReference list);

// --- Games --------------------------------------------------------------

// Hosts a game on the first IP protocol of the list. Names and the password
// are Pascal strings (length byte, at most 31 characters); a null or empty
// password admits everyone. The host is player kNSpHostOnly (-1).
NMErr NSpGame_Host(NSpGameReference* game, NSpProtocolListReference protocols, NMUInt32 maxPlayers,
                   const unsigned char* gameName, const unsigned char* password, const unsigned char* playerName,
                   NSpPlayerType playerType, NSpTopology topology, NSpFlags flags);

// Starts joining the game at the address and returns at once: the answer
// arrives as kNSpJoinApproved or kNSpJoinDenied from NSpMessage_Get (a host
// that cannot be reached within the connect time-out gives kNSpJoinDenied).
NMErr NSpGame_Join(NSpGameReference* game, NSpAddressReference address, const unsigned char* name,
                   const unsigned char* password, NSpPlayerType playerType, void* customData,
                   NMUInt32 customDataLen, NSpFlags flags);

// Leaves (client) or ends (host) the game; the reference is stale afterwards.
// What was queued to peers before goes out first.
NMErr NSpGame_Dispose(NSpGameReference game, NSpFlags flags);

// --- Messages and players ------------------------------------------------

// Sends what (high bit clear) with len bytes of data to a player, to
// kNSpAllPlayers or to kNSpHostOnly. A client's messages reach the host only.
NMErr NSpMessage_SendTo(NSpGameReference game, NSpPlayerID to, int32_t what, const void* data, NMUInt32 len,
                        NSpFlags flags);

// The next message waiting for this end of the game, or null. It stays valid
// until NSpMessage_Release, even after the game is disposed of.
NSpMessageHeader* NSpMessage_Get(NSpGameReference game);
void NSpMessage_Release(NSpGameReference game, NSpMessageHeader* message);

// Host only: removes a player from the game (it receives a goodbye).
NMErr NSpPlayer_Remove(NSpGameReference game, NSpPlayerID player);
