#pragma once
// The screen positions the menus place their widgets on. The interface
// model's marker objects write them while their animations play (through
// ScreenAnchor); the menus read them by entry number every frame. Entry
// numbers are part of the interface: the menus address them directly.
// Positions are GUI units (x -1..1 left to right, y -0.75..0.75 top to
// bottom) and keep the last value written; all start at (0, 0).

#include <string_view>

struct AnchorPosition {
    float x = 0.0f;
    float y = 0.0f;
};

namespace AnchorTable {

enum Entry : int {
    QUIT, SHOP, HIGHSCORE, OPTIONS, YES, NO, OK, NEW, ERASE, LABEL,
    ROSTER, STATS, SINGLERACE, CHAMPIONSHIP, SELECTPILOT, MULTIPLAYER, TUTORIAL, CONTINUE, BACK, ROOKIE,
    PRO, QUELLARIO, SETBUTTON, TRKBUTTON, TRKLABEL, AIBUTTON, AILABEL, LAPSBUTTON, LAPSLABEL, DIFFLABEL,
    DIFFBUTTON, CONTROLS, GAMEOP, CREDITS, MVOLLABEL, MVOLBUTTON, SVOLLABEL, SVOLBUTTON, SSNDLABEL, SSNDBUTTON,
    ESNDLABEL, ESNDBUTTON, SUNITLABEL, SUNITBUTTON, INFOLIST, KEYSLIST, SCOREBUTTON, ENGINE, COOLER, SEAT,
    NOSE, PSLABEL, PSBUTTON, SSLABEL, SSBUTTON, CALABEL1, CALABEL2, PRLABEL1, PRLABEL2, BUY,
    SPEEDERPART, ACQUIREDLABEL, LOADLABEL, SAVEBUTTON, RESUME, RESTART, ABORT, WINMSG, WINCASH, COLABEL1,
    COLABEL2, SPEEDERIO, HOST, JOIN, IPADDRESS, CONNECT, MSG, SLOT1, SLOT2, SLOT3,
    SLOT4, SLOT5, SLOT6, SLOT7, SLOT8, SEND, EDIT_BOX, TRKIMG, GLODLABEL, GLODBUTTON,
    LEFT, RIGHT,
    entry_count
};

// The entry's name as the model's objects spell it.
const char* name(int entry);
// The entry named exactly so (case-sensitive), or -1.
int find(std::string_view name);
// The entry's position; entry must be below entry_count.
AnchorPosition& position(int entry);

}  // namespace AnchorTable
