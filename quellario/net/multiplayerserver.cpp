#include "quellario/net/multiplayerserver.h"

bool MultiplayerServer::exists() { return false; }
