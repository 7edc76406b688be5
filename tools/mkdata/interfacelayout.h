#pragma once
// Where the sample interface model puts the front end's screens: for every
// anchor object "XX-X-<ANCHOR>" of a screen panel "XX-PANEL", the GUI
// position it projects to while the panel rests in view, and the text the
// screen shows there. The data tool builds "interface/interface.vexlor" from
// this table, and the tests read it to know where the buttons are, so that
// their clicks land on them. Header only: any test program can include it
// without linking the data tool.
//
// GUI units: x from -1 (left edge) to 1 (right edge), y from -0.75 (top) to
// 0.75 (bottom), growing downwards. Menu buttons and titles align (0, 3):
// the anchor is the bottom-left corner of their text, which stands ABOVE
// it (from y - text size to y). Everything stays inside x -0.95..0.95 and
// y -0.70..0.70 and nothing overlaps.
//
// Every panel's transform controller covers 0..panel_seconds: off screen to
// the right at 0, at rest at panel_seconds / 2, off screen to the left at
// panel_seconds. The front end plays the first half when a screen comes in
// and the second half when it goes.
//
// The main menu shows its SELECT PILOT button on the "MULTIPLAYER" anchor
// and its MULTIPLAYER button on the "SELECTPILOT" anchor; the text column
// says which label stands where.

#include <array>
#include <cstddef>
#include <string_view>

namespace interface_layout {

constexpr double panel_seconds = 1.0;
constexpr double panel_rest_seconds = panel_seconds / 2.0;

struct AnchorPlace {
    const char* screen;   // the two-letter animation code
    const char* anchor;   // the anchor-table name
    float x, y;           // GUI position at rest
    const char* text;     // what the screen shows there
    float text_size;      // its text size
};

constexpr float title_size = 0.095f;

inline constexpr std::array<AnchorPlace, 24> anchor_places{{
    // main menu: the race buttons in a column under the title, the small ones along the bottom
    {"GT", "LABEL",        -0.80f, -0.50f, "MAIN",         title_size},
    {"GT", "MULTIPLAYER",  -0.80f, -0.30f, "SELECT PILOT", 0.075f},
    {"GT", "SINGLERACE",   -0.80f, -0.17f, "SINGLE RACE",  0.075f},
    {"GT", "CHAMPIONSHIP", -0.80f, -0.04f, "CHAMPIONSHIP", 0.075f},
    {"GT", "SELECTPILOT",  -0.80f, 0.09f,  "MULTIPLAYER",  0.075f},
    {"GT", "TUTORIAL",     -0.80f, 0.22f,  "TUTORIAL",     0.075f},
    {"GT", "SHOP",         -0.80f, 0.55f,  "SHOP",         0.05f},
    {"GT", "HIGHSCORE",    -0.52f, 0.55f,  "HIGHSCORE",    0.05f},
    {"GT", "OPTIONS",      -0.08f, 0.55f,  "OPTIONS",      0.05f},
    {"GT", "QUIT",         0.70f,  0.55f,  "QUIT",         0.05f},
    // quit: the answers below the question, which the screen centres on (0, 0)
    {"QT", "LABEL",        -0.80f, -0.50f, "QUIT?",        title_size},
    {"QT", "YES",          -0.40f, 0.35f,  "YES",          0.075f},
    {"QT", "NO",           0.25f,  0.35f,  "NO",           0.075f},
    // pause: the tries label stands as far above RESUME as RESTART stands below it
    {"PS", "LABEL",        -0.80f, -0.50f, "PAUSE",        title_size},
    {"PS", "RESUME",       -0.80f, -0.18f, "RESUME",       0.05f},
    {"PS", "RESTART",      -0.80f, -0.06f, "RESTART",      0.05f},
    {"PS", "ABORT",        -0.80f, 0.06f,  "DISCONNECT",   0.05f},
    // options
    {"OP", "LABEL",        -0.80f, -0.50f, "OPTIONS",      title_size},
    {"OP", "GAMEOP",       -0.80f, -0.28f, "GAME OPTIONS", 0.075f},
    {"OP", "CONTROLS",     -0.80f, -0.15f, "CONTROLS",     0.075f},
    {"OP", "CREDITS",      -0.80f, -0.02f, "CREDITS",      0.075f},
    {"OP", "OK",           -0.80f, 0.30f,  "OK",           0.075f},
    // credits: BACK at the bottom, clear of the closing text's fade band
    {"CD", "LABEL",        -0.80f, -0.50f, "CREDITS",      title_size},
    {"CD", "BACK",         -0.80f, 0.66f,  "BACK",         0.075f},
}};

// The credits screen puts its PAUSE / PLAY button this far right of BACK.
constexpr float credits_pause_offset = 0.5f;

// The screens with a panel, in stream order.
inline constexpr std::array<const char*, 5> screens{{"GT", "QT", "PS", "OP", "CD"}};

// The row of that screen and anchor, or null.
constexpr const AnchorPlace* find(std::string_view screen, std::string_view anchor)
{
    for (const AnchorPlace& place : anchor_places)
        if (screen == place.screen && anchor == place.anchor)
            return &place;
    return nullptr;
}

// The credits: anchors "CREDITS-X-0" to "CREDITS-X-37" on one rising roll,
// below the screen at 0 and above it at credits_seconds, except that the
// closing text (37, one line every closing_line_spacing below its anchor)
// comes to rest with its last line at closing_rest_y.
constexpr double credits_seconds = 20.0;
constexpr int credits_anchor_count = 38;
constexpr int closing_line_count = 142;
constexpr float closing_line_spacing = 0.035f;
constexpr float closing_rest_y = 0.10f;

}  // namespace interface_layout
