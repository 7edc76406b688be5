#pragma once
// OpenPlay's start-up and shut-down calls. OpenPlay is the layer under
// NetSprocket: it must be started before NSpInitialize, and releasing it ends
// NetSprocket as well. Main thread only.

#include "netsprocket/nmtypes.h"

// Starts OpenPlay. reserved is unused (the game passes null). Calling it while
// OpenPlay runs changes nothing and succeeds.
NMErr initialize_openplay(void* reserved);

// Rescans the network modules. Our layer has one built-in protocol, TCP/IP,
// so there is nothing to rescan; kNMNotInitializedErr before initialize_openplay.
NMErr refresh_protocols();

// Ends OpenPlay and NetSprocket and forgets everything NSpInitialize
// remembered; a later initialize_openplay and NSpInitialize start afresh.
// Harmless when nothing is running.
void release_openplay();
