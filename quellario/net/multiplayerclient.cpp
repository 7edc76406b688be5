#include "quellario/net/multiplayerclient.h"

bool MultiplayerClient::exists() { return false; }
