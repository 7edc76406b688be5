#pragma once
// The multiplayer server: the hosting side of a network game. Until the
// network game is built nothing opens a session, so no server ever exists;
// the front-end loop asks before it reaches for one.

class MultiplayerServer {
public:
    // Whether a server runs (exists and is not hidden). Always false for now.
    static bool exists();
};
