/*
 * Backs the anchor table with two parallel arrays indexed by entry number: the names the model's
 * marker objects use and their current positions. Callers go from a name to an entry number by
 * linear search. They go from an entry number to its name or to a mutable position, which writers
 * update and readers take each frame.
 */
#include "quellario/gui/anchortable.h"

#include <cassert>

namespace AnchorTable {
namespace {

// The order must match the Entry enum, because entry i's name is names[i]; "SHOP" sits at index 1,
// which is the value of SHOP.
constexpr const char* names[entry_count] = {
    "QUIT", "SHOP", "HIGHSCORE", "OPTIONS", "YES", "NO", "OK", "NEW", "ERASE", "LABEL",
    "ROSTER", "STATS", "SINGLERACE", "CHAMPIONSHIP", "SELECTPILOT", "MULTIPLAYER", "TUTORIAL", "CONTINUE", "BACK",
    "ROOKIE", "PRO", "QUELLARIO", "SETBUTTON", "TRKBUTTON", "TRKLABEL", "AIBUTTON", "AILABEL", "LAPSBUTTON",
    "LAPSLABEL", "DIFFLABEL", "DIFFBUTTON", "CONTROLS", "GAMEOP", "CREDITS", "MVOLLABEL", "MVOLBUTTON", "SVOLLABEL",
    "SVOLBUTTON", "SSNDLABEL", "SSNDBUTTON", "ESNDLABEL", "ESNDBUTTON", "SUNITLABEL", "SUNITBUTTON", "INFOLIST",
    "KEYSLIST", "SCOREBUTTON", "ENGINE", "COOLER", "SEAT", "NOSE", "PSLABEL", "PSBUTTON", "SSLABEL", "SSBUTTON",
    "CALABEL1", "CALABEL2", "PRLABEL1", "PRLABEL2", "BUY", "SPEEDERPART", "ACQUIREDLABEL", "LOADLABEL",
    "SAVEBUTTON", "RESUME", "RESTART", "ABORT", "WINMSG", "WINCASH", "COLABEL1", "COLABEL2", "SPEEDERIO", "HOST",
    "JOIN", "IPADDRESS", "CONNECT", "MSG", "SLOT1", "SLOT2", "SLOT3", "SLOT4", "SLOT5", "SLOT6", "SLOT7", "SLOT8",
    "SEND", "EDIT_BOX", "TRKIMG", "GLODLABEL", "GLODBUTTON", "LEFT", "RIGHT"};

// Zero-initialised before main; nothing resets it later.
AnchorPosition positions[entry_count];

}  // namespace

const char* name(int entry)
{
    assert(entry >= 0 && entry < entry_count);
    return names[entry];
}

int find(std::string_view name)
{
    // Compares every name in turn and returns the first exact match, so "BACK" gives 18; an empty
    // or unknown name scans all entry_count names and falls through to -1.
    for (int i = 0; i < entry_count; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// The reference points into static storage, so a write through it lasts until the next write and
// is what every later reader sees.
AnchorPosition& position(int entry)
{
    assert(entry >= 0 && entry < entry_count);
    return positions[entry];
}

}  // namespace AnchorTable
