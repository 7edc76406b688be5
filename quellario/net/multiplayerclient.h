#pragma once
// The multiplayer client: the joining side of a network game. Until the
// network game is built nothing opens a session, so no client ever exists;
// the pause screen and the front-end loop ask before they reach for one.

class MultiplayerClient {
public:
    // Whether a client runs (exists and is not hidden). Always false for now.
    static bool exists();
};
