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
// it (from y - text size to y). Roll boxes and lists say their alignment in
// their rows. Everything stays inside x -0.95..0.95 and y -0.70..0.70, and
// nothing of a screen overlaps: neither its anchored widgets, nor the
// widgets it places at fixed positions, nor its picture.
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

// Alignment codes of the GUI toolkit (GUIWidget::set_alignment), which the
// screens pass as their layout tables give them. Vertically, y grows
// downwards: a widget aligned 3 stands above its anchor (the anchor is its
// bottom edge), one aligned 5 hangs below it (the anchor is its top edge).
constexpr int align_left = 0;
constexpr int align_centre = 1;
constexpr int align_right = 2;
constexpr int stands_above = 3;
constexpr int centred_on = 4;
constexpr int hangs_below = 5;

// What stands at an anchor: a text (a label or a text button), a list box,
// a roll box or an edit box (at least its minimum width wide, at least its
// text size high, the caret counted in its text).
enum class Widget { text, list, roll, edit };

struct AnchorPlace {
    const char* screen;   // the two-letter animation code
    const char* anchor;   // the anchor-table name
    float x, y;           // GUI position at rest
    const char* text;     // what the screen shows there; for a text that changes, the widest one
    float text_size;      // its text size, the row height of a list
    int horizontal = align_left;
    int vertical = stands_above;
    int rows = 1;         // a list box's visible rows; 1 for a text or a roll box
    Widget widget = Widget::text;
    float min_width = 0.0f;   // an edit box's minimum width
};

constexpr float title_size = 0.095f;

// A button or label of the standard look, standing above its anchor.
constexpr AnchorPlace text_row(const char* screen, const char* anchor, float x, float y, const char* text, float size)
{
    return {screen, anchor, x, y, text, size};
}

// A roll box whose widest item is text, aligned to its anchor.
constexpr AnchorPlace roll_row(const char* screen, const char* anchor, float x, float y, const char* text, float size,
                               int horizontal, int vertical = stands_above)
{
    return {screen, anchor, x, y, text, size, horizontal, vertical, 1, Widget::roll};
}

// An edit box standing above its anchor, left-aligned; text is the widest
// it takes, with the caret.
constexpr AnchorPlace edit_row(const char* screen, const char* anchor, float x, float y, const char* text, float size,
                               float min_width)
{
    return {screen, anchor, x, y, text, size, align_left, stands_above, 1, Widget::edit, min_width};
}

// A list box of rows rows whose widest item is text.
constexpr AnchorPlace list_row(const char* screen, const char* anchor, float x, float y, const char* text, float size,
                               int horizontal, int vertical, int rows)
{
    return {screen, anchor, x, y, text, size, horizontal, vertical, rows, Widget::list};
}

// The screens share two arrangements: a column of large buttons on the
// main menu's heights (x -0.80, y -0.30 to 0.22) and the row of small
// buttons along the bottom (y 0.55). Rows that the main, options, quit and
// credits screens do not share keep off the texts those screens show, so
// that a check for "no other screen's text here" holds on them too: small
// texts stand in a column at x -0.90, left of the main menu's column;
// only the columns at either side reach the height of the quit question
// (|y| < 0.12), and nothing the credits' PAUSE button (x -0.30 to -0.05,
// y 0.625 to 0.70).
inline constexpr std::array<AnchorPlace, 172> anchor_places{{
    // main menu: the race buttons in a column under the title, the small ones along the bottom
    text_row("GT", "LABEL",        -0.80f, -0.50f, "MAIN",         title_size),
    text_row("GT", "MULTIPLAYER",  -0.80f, -0.30f, "SELECT PILOT", 0.075f),
    text_row("GT", "SINGLERACE",   -0.80f, -0.17f, "SINGLE RACE",  0.075f),
    text_row("GT", "CHAMPIONSHIP", -0.80f, -0.04f, "CHAMPIONSHIP", 0.075f),
    text_row("GT", "SELECTPILOT",  -0.80f, 0.09f,  "MULTIPLAYER",  0.075f),
    text_row("GT", "TUTORIAL",     -0.80f, 0.22f,  "TUTORIAL",     0.075f),
    text_row("GT", "SHOP",         -0.80f, 0.55f,  "SHOP",         0.05f),
    text_row("GT", "HIGHSCORE",    -0.52f, 0.55f,  "HIGHSCORE",    0.05f),
    text_row("GT", "OPTIONS",      -0.08f, 0.55f,  "OPTIONS",      0.05f),
    text_row("GT", "QUIT",         0.70f,  0.55f,  "QUIT",         0.05f),
    // quit: the answers below the question, which the screen centres on (0, 0)
    text_row("QT", "LABEL",        -0.80f, -0.50f, "QUIT?",        title_size),
    text_row("QT", "YES",          -0.40f, 0.35f,  "YES",          0.075f),
    text_row("QT", "NO",           0.25f,  0.35f,  "NO",           0.075f),
    // pause: the tries label stands as far above RESUME as RESTART stands below it
    text_row("PS", "LABEL",        -0.80f, -0.50f, "PAUSE",        title_size),
    text_row("PS", "RESUME",       -0.80f, -0.18f, "RESUME",       0.05f),
    text_row("PS", "RESTART",      -0.80f, -0.06f, "RESTART",      0.05f),
    text_row("PS", "ABORT",        -0.80f, 0.06f,  "DISCONNECT",   0.05f),
    // options
    text_row("OP", "LABEL",        -0.80f, -0.50f, "OPTIONS",      title_size),
    text_row("OP", "GAMEOP",       -0.80f, -0.28f, "GAME OPTIONS", 0.075f),
    text_row("OP", "CONTROLS",     -0.80f, -0.15f, "CONTROLS",     0.075f),
    text_row("OP", "CREDITS",      -0.80f, -0.02f, "CREDITS",      0.075f),
    text_row("OP", "OK",           -0.80f, 0.30f,  "OK",           0.075f),
    // credits: BACK (and PAUSE right of it) at the very bottom, below the
    // band where the closing text still shows while it fades out; the
    // rising lines keep to the column right of the title and the buttons
    text_row("CD", "LABEL",        -0.80f, -0.50f, "CREDITS",      title_size),
    text_row("CD", "BACK",         -0.80f, 0.70f,  "BACK",         0.075f),
    // championship: the left column, the small row
    text_row("CS", "LABEL",        -0.80f, -0.50f, "CHAMPIONSHIP", title_size),
    text_row("CS", "NEW",          -0.80f, -0.30f, "NEW",          0.075f),
    text_row("CS", "CONTINUE",     -0.80f, -0.17f, "LOAD",         0.075f),
    text_row("CS", "BACK",         -0.80f, 0.09f,  "BACK",         0.075f),
    text_row("CS", "SHOP",         -0.80f, 0.55f,  "SHOP",         0.05f),
    text_row("CS", "HIGHSCORE",    -0.52f, 0.55f,  "HIGHSCORE",    0.05f),
    text_row("CS", "OPTIONS",      -0.08f, 0.55f,  "OPTIONS",      0.05f),
    text_row("CS", "QUIT",         0.70f,  0.55f,  "QUIT",         0.05f),
    // class choice: the championship screen's column, the small row
    text_row("DC", "LABEL",        -0.80f, -0.50f, "NEW CHAMPIONSHIP", title_size),
    text_row("DC", "ROOKIE",       -0.80f, -0.30f, "ROOKIE",       0.075f),
    text_row("DC", "PRO",          -0.80f, -0.17f, "PRO",          0.075f),
    text_row("DC", "QUELLARIO",    -0.80f, -0.04f, "QUELLARIO",    0.075f),
    text_row("DC", "BACK",         -0.80f, 0.09f,  "BACK",         0.075f),
    text_row("DC", "SHOP",         -0.80f, 0.55f,  "SHOP",         0.05f),
    text_row("DC", "HIGHSCORE",    -0.52f, 0.55f,  "HIGHSCORE",    0.05f),
    text_row("DC", "OPTIONS",      -0.08f, 0.55f,  "OPTIONS",      0.05f),
    text_row("DC", "QUIT",         0.70f,  0.55f,  "QUIT",         0.05f),
    // next race: the track's name over the column, the figures below it,
    // the track picture at the right
    text_row("NR", "LABEL",        -0.80f, -0.50f, "NEXT TRACK",   title_size),
    text_row("NR", "TRKLABEL",     -0.80f, -0.30f, "THE BELIZE BRILLIANCE", 0.075f),
    text_row("NR", "OK",           -0.80f, -0.17f, "GO!",          0.075f),
    text_row("NR", "SAVEBUTTON",   -0.80f, -0.04f, "SAVED",        0.075f),
    text_row("NR", "BACK",         -0.80f, 0.09f,  "EXIT",         0.075f),
    text_row("NR", "PRLABEL1",     -0.80f, 0.22f,  "PRICE:",       0.045f),
    text_row("NR", "PRLABEL2",     -0.15f, 0.22f,  "15000",        0.045f),
    text_row("NR", "CALABEL1",     -0.80f, 0.30f,  "CASH:",        0.045f),
    text_row("NR", "CALABEL2",     -0.15f, 0.30f,  "2147483647",   0.045f),
    text_row("NR", "COLABEL1",     -0.80f, 0.38f,  "TRIES LEFT:",  0.045f),
    text_row("NR", "COLABEL2",     -0.15f, 0.38f,  "3",            0.045f),
    text_row("NR", "SHOP",         -0.80f, 0.55f,  "SHOP",         0.05f),
    text_row("NR", "HIGHSCORE",    -0.52f, 0.55f,  "HIGHSCORE",    0.05f),
    text_row("NR", "OPTIONS",      -0.08f, 0.55f,  "OPTIONS",      0.05f),
    text_row("NR", "QUIT",         0.70f,  0.55f,  "QUIT",         0.05f),
    // race results (both kinds): verdict and cash under the title (the
    // verdict's plate clear of the title's), the statistics names hanging
    // from STATS, the values list 0.8 further right and one row higher, so
    // that each value (one row below its name in the lists) reads on its
    // name's line; the end picture at the right
    text_row("ST", "LABEL",        -0.80f, -0.50f, "RACE RESULTS", title_size),
    text_row("ST", "WINMSG",       -0.80f, -0.38f, "YOU WON THE CHAMPIONSHIP!", 0.075f),
    text_row("ST", "WINCASH",      -0.80f, -0.30f, "CASH REWARD: 2147483647$", 0.05f),
    list_row("ST", "STATS",        -0.80f, -0.22f, "TRACK TIME:",  0.045f, align_left, hangs_below, 20),
    text_row("ST", "OK",           0.45f,  0.45f,  "CONTINUE",     0.075f),
    // pilot selection: the captions above the fixed lists (y -0.2 to 0.4),
    // low enough that their plates keep off the title's, the buttons below
    // the lists, the small row a little higher than elsewhere so that its
    // plates keep off those of the large row under it
    text_row("PR", "LABEL",        -0.80f, -0.50f, "SELECT PILOT", title_size),
    text_row("PR", "ROSTER",       -0.90f, -0.34f, "ROSTER",       0.09f),
    text_row("PR", "STATS",        -0.18f, -0.34f, "INFO",         0.09f),
    text_row("PR", "SHOP",         -0.80f, 0.54f,  "SHOP",         0.05f),
    text_row("PR", "HIGHSCORE",    -0.52f, 0.54f,  "HIGHSCORE",    0.05f),
    text_row("PR", "OPTIONS",      -0.08f, 0.54f,  "OPTIONS",      0.05f),
    text_row("PR", "QUIT",         0.70f,  0.54f,  "QUIT",         0.05f),
    text_row("PR", "NEW",          -0.80f, 0.66f,  "NEW",          0.075f),
    text_row("PR", "ERASE",        -0.55f, 0.66f,  "ERASE",        0.075f),
    text_row("PR", "OK",           0.30f,  0.66f,  "OK",           0.12f),
    // new pilot and erase pilot: the answers where the quit screen has them
    text_row("NP", "LABEL",        -0.80f, -0.50f, "NEW PILOT",    title_size),
    text_row("NP", "YES",          -0.40f, 0.35f,  "OK",           0.075f),
    text_row("NP", "NO",           0.25f,  0.35f,  "CANCEL",       0.075f),
    text_row("ER", "LABEL",        -0.80f, -0.50f, "ERASE PILOT",  title_size),
    text_row("ER", "YES",          -0.40f, 0.35f,  "OK",           0.075f),
    text_row("ER", "NO",           0.25f,  0.35f,  "CANCEL",       0.075f),
    // shop: the tabs under the title, each one's plate clear of the next,
    // the chooser and the figures in the left column, the skins below them;
    // the preview between the column and the fixed captions and bars (x 0.17
    // to 0.8, y -0.2 to 0.43); the buttons along the bottom ("SELECT", an
    // offset widget below, ends 0.1 left of "BUY", each on a plate of its own)
    text_row("SP", "LABEL",        -0.80f, -0.50f, "SHOP",         title_size),
    list_row("SP", "ENGINE",       -0.90f, -0.40f, "ENGINE",       0.045f, align_left, stands_above, 1),
    list_row("SP", "COOLER",       -0.63f, -0.40f, "COOLER",       0.045f, align_left, stands_above, 1),
    list_row("SP", "SEAT",         -0.35f, -0.40f, "SEAT",         0.045f, align_left, stands_above, 1),
    list_row("SP", "NOSE",         -0.13f, -0.40f, "FRONT",        0.045f, align_left, stands_above, 1),
    roll_row("SP", "SPEEDERPART",  -0.90f, -0.30f, "SHORTNOSE TITANIUM", 0.045f, align_left),
    text_row("SP", "ACQUIREDLABEL", -0.90f, -0.22f, "CANT AFFORD", 0.045f),
    text_row("SP", "PRLABEL1",     -0.90f, -0.12f, "PRICE",        0.045f),
    text_row("SP", "PRLABEL2",     -0.90f, -0.06f, "250000",       0.045f),
    text_row("SP", "CALABEL1",     -0.90f, 0.02f,  "CASH",         0.045f),
    text_row("SP", "CALABEL2",     -0.90f, 0.08f,  "2147483647",   0.045f),
    text_row("SP", "PSLABEL",      -0.90f, 0.30f,  "PILOT SKIN",   0.045f),
    roll_row("SP", "PSBUTTON",     -0.08f, 0.30f,  "PURPLE",       0.045f, align_right),
    text_row("SP", "SSLABEL",      -0.90f, 0.38f,  "SPEEDER SKIN", 0.045f),
    roll_row("SP", "SSBUTTON",     -0.08f, 0.38f,  "YELLOW",       0.045f, align_right),
    text_row("SP", "BUY",          0.30f,  0.66f,  "BUY",          0.075f),
    text_row("SP", "BACK",         0.65f,  0.66f,  "OK",           0.075f),
    // single race: a caption at the left and its chooser ending at the
    // right per line, the track picture between the two pairs
    text_row("SR", "LABEL",        -0.80f, -0.50f, "SINGLE RACE",  title_size),
    text_row("SR", "TRKLABEL",     -0.80f, -0.30f, "TRACK",        0.065f),
    roll_row("SR", "TRKBUTTON",    0.88f,  -0.30f, "THE BELIZE BRILLIANCE", 0.065f, align_right),
    text_row("SR", "LAPSLABEL",    -0.80f, -0.17f, "LAPS",         0.065f),
    roll_row("SR", "LAPSBUTTON",   0.88f,  -0.17f, "10 LAPS",      0.065f, align_right),
    text_row("SR", "OK",           -0.80f, -0.04f, "GO",           0.075f),
    text_row("SR", "BACK",         -0.80f, 0.09f,  "BACK",         0.075f),
    text_row("SR", "AILABEL",      -0.80f, 0.22f,  "OPPONENTS",    0.065f),
    roll_row("SR", "AIBUTTON",     0.88f,  0.22f,  "7",            0.065f, align_right),
    text_row("SR", "DIFFLABEL",    -0.80f, 0.35f,  "DIFFICULTY",   0.065f),
    roll_row("SR", "DIFFBUTTON",   0.88f,  0.35f,  "QUELLARIO",    0.065f, align_right),
    text_row("SR", "SHOP",         -0.80f, 0.55f,  "SHOP",         0.05f),
    text_row("SR", "HIGHSCORE",    -0.52f, 0.55f,  "HIGHSCORE",    0.05f),
    text_row("SR", "OPTIONS",      -0.08f, 0.55f,  "OPTIONS",      0.05f),
    text_row("SR", "QUIT",         0.70f,  0.55f,  "QUIT",         0.05f),
    // loading: the track's name over its picture
    text_row("LS", "LABEL",        -0.80f, -0.50f, "LOADING",      title_size),
    text_row("LS", "TRKLABEL",     -0.80f, -0.30f, "THE BELIZE BRILLIANCE", 0.075f),
    // high scores: the four choosers above the fixed table (y -0.1 to 0.55)
    text_row("HS", "LABEL",        -0.80f, -0.50f, "HIGH SCORES",  title_size),
    roll_row("HS", "SETBUTTON",    -0.80f, -0.30f, "CHAMPIONSHIP", 0.065f, align_left),
    roll_row("HS", "SCOREBUTTON",  0.05f,  -0.30f, "ALL TIME TOP SPEED", 0.065f, align_left),
    roll_row("HS", "TRKBUTTON",    -0.80f, -0.17f, "THE BELIZE BRILLIANCE", 0.065f, align_left),
    roll_row("HS", "DIFFBUTTON",   0.30f,  -0.17f, "QUELLARIO",    0.065f, align_left),
    text_row("HS", "BACK",         -0.80f, 0.66f,  "EXIT",         0.075f),
    // game options: captions at the left, choosers ending at the right
    text_row("GO", "LABEL",        -0.80f, -0.50f, "GAME OPTIONS", title_size),
    text_row("GO", "MVOLLABEL",    -0.90f, -0.38f, "MUSIC",        0.055f),
    roll_row("GO", "MVOLBUTTON",   0.88f,  -0.38f, "OFF",          0.055f, align_right),
    text_row("GO", "SVOLLABEL",    -0.90f, -0.28f, "TEXTURE DETAIL", 0.055f),
    roll_row("GO", "SVOLBUTTON",   0.88f,  -0.28f, "VERY LOW",     0.055f, align_right),
    text_row("GO", "GLODLABEL",    -0.90f, -0.18f, "GEOMETRIC DETAIL", 0.055f),
    roll_row("GO", "GLODBUTTON",   0.88f,  -0.18f, "EXTREME",      0.055f, align_right),
    text_row("GO", "SSNDLABEL",    -0.90f, -0.08f, "SPEEDER SOUND", 0.055f),
    roll_row("GO", "SSNDBUTTON",   0.88f,  -0.08f, "PLAYER AND AI", 0.055f, align_right),
    text_row("GO", "SSLABEL",      -0.90f, 0.02f,  "FORCE SPEEDER SKINS", 0.055f),
    roll_row("GO", "SSBUTTON",     0.88f,  0.02f,  "OFF",          0.055f, align_right),
    text_row("GO", "ESNDLABEL",    -0.90f, 0.12f,  "ENVIROMENTAL SOUND", 0.055f),
    roll_row("GO", "ESNDBUTTON",   0.88f,  0.12f,  "OFF",          0.055f, align_right),
    text_row("GO", "SUNITLABEL",   -0.90f, 0.22f,  "SPEED UNIT",   0.055f),
    roll_row("GO", "SUNITBUTTON",  0.88f,  0.22f,  "MPH",          0.055f, align_right),
    text_row("GO", "OK",           -0.90f, 0.40f,  "OK",           0.075f),
    // control mapper: the names end where the values begin, both lists
    // standing above their anchors
    text_row("CO", "LABEL",        -0.80f, -0.50f, "CONTROLS",     title_size),
    list_row("CO", "INFOLIST",     0.00f,  0.40f,  "STRAFE RIGHT", 0.065f, align_right, stands_above, 12),
    list_row("CO", "KEYSLIST",     0.08f,  0.40f,  "- NOT BOUND -", 0.065f, align_left, stands_above, 12),
    text_row("CO", "OK",           -0.80f, 0.66f,  "OK",           0.075f),
    // multiplayer: the main menu's column
    text_row("MP", "LABEL",        -0.80f, -0.50f, "MULTIPLAYER",  title_size),
    text_row("MP", "HOST",         -0.80f, -0.30f, "HOST",         0.075f),
    text_row("MP", "JOIN",         -0.80f, -0.17f, "JOIN",         0.075f),
    text_row("MP", "BACK",         -0.80f, 0.09f,  "BACK",         0.075f),
    // host address: the prompt (an offset widget, below) over the box, the
    // buttons under it; the box takes 15 characters and its caret
    text_row("JO", "LABEL",        -0.80f, -0.50f, "JOIN",         title_size),
    edit_row("JO", "IPADDRESS",    -0.80f, -0.17f, "WWWWWWWWWWWWWWW|", 0.075f, 1.0f),
    text_row("JO", "CONNECT",      -0.80f, -0.04f, "CONNECT",      0.075f),
    text_row("JO", "BACK",         -0.80f, 0.09f,  "BACK",         0.075f),
    // connecting: the status over CANCEL
    text_row("CG", "LABEL",        -0.80f, -0.50f, "FINDING HOST", title_size),
    text_row("CG", "MSG",          -0.80f, -0.30f, "CONNECTION FAILED", 0.065f),
    text_row("CG", "BACK",         -0.80f, 0.09f,  "CANCEL",       0.075f),
    // lobby: the eight slot rows 0.06 apart in the left column (roll boxes
    // hanging below their anchors, the widest an eight-letter pilot name, the
    // new-pilot box's limit), the set-up captions right of them with their
    // choosers ending at the right; the six chat rows below the slots (the
    // widest line the host relays, 64 characters), the chat box (20
    // characters and the caret) and SEND under them; OK ("READY" on a client)
    // and BACK at the bottom
    text_row("WF", "LABEL",        -0.80f, -0.50f, "PLAYERS",      title_size),
    roll_row("WF", "SLOT1",        -0.90f, -0.40f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT2",        -0.90f, -0.34f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT3",        -0.90f, -0.28f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT4",        -0.90f, -0.22f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT5",        -0.90f, -0.16f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT6",        -0.90f, -0.10f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT7",        -0.90f, -0.04f, "WWWWWWWW",     0.045f, align_left, hangs_below),
    roll_row("WF", "SLOT8",        -0.90f, 0.02f,  "WWWWWWWW",     0.045f, align_left, hangs_below),
    text_row("WF", "TRKLABEL",     -0.20f, -0.34f, "TRACK",        0.065f),
    roll_row("WF", "TRKBUTTON",    0.88f,  -0.34f, "THE BELIZE BRILLIANCE", 0.065f, align_right),
    text_row("WF", "LAPSLABEL",    -0.20f, -0.24f, "LAPS",         0.065f),
    roll_row("WF", "LAPSBUTTON",   0.88f,  -0.24f, "10 LAPS",      0.065f, align_right),
    text_row("WF", "DIFFLABEL",    -0.20f, -0.14f, "DIFFICULTY",   0.065f),
    roll_row("WF", "DIFFBUTTON",   0.88f,  -0.14f, "QUELLARIO",    0.065f, align_right),
    list_row("WF", "MSG",          -0.90f, 0.37f,
             "ACE: WHO IS UP FOR TEN LAPS OF THE BELIZE BRILLIANCE AFTER THIS?", 0.045f, align_left, stands_above, 6),
    edit_row("WF", "EDIT_BOX",     -0.90f, 0.45f,  "WWWWWWWWWWWWWWWWWWWW|", 0.045f, 1.4f),
    text_row("WF", "SEND",         0.56f,  0.45f,  "SEND",         0.045f),
    text_row("WF", "OK",           0.55f,  0.66f,  "READY",        0.075f),
    text_row("WF", "BACK",         -0.80f, 0.66f,  "BACK",         0.075f),
    // network race results: the names hanging from ROSTER, the three figure
    // columns ending at STATS.x - 0.87, STATS.x - 0.46 and STATS.x, their
    // captions above (offset widgets, below); at most eight racers, so the
    // lists never scroll
    text_row("MR", "LABEL",        -0.80f, -0.50f, "RACE RESULTS", title_size),
    list_row("MR", "ROSTER",       -0.90f, -0.30f, "WWWWWWWW",     0.048f, align_left, hangs_below, 8),
    list_row("MR", "STATS",        0.90f,  -0.30f, "DID NOT FINISH", 0.048f, align_right, hangs_below, 8),
    text_row("MR", "BACK",         -0.80f, 0.30f,  "OK",           0.075f),
}};

// The credits screen puts its PAUSE / PLAY button this far right of BACK.
constexpr float credits_pause_offset = 0.5f;

// Widgets a screen places at a fixed offset from one of its anchors, which
// therefore move with that anchor: the address screen's prompt 1.5 text
// sizes above the address box, the pause screen's tries label as far above
// RESUME as RESTART stands below it, the shop's SELECT (right-aligned) left
// of BUY, the race results' values right of the names, and the network
// results' captions above their lists and the two figure columns left of
// the STATS one. Each stands on a plate of its own.
struct OffsetPlace {
    const char* anchor;   // the row of the screen it follows
    float dx, dy;         // from that row's position
    AnchorPlace widget;   // screen, a name for messages, and the widget as at an anchor (x, y unused)
    // Where the screen puts the widget, down from the place above, when it
    // is not there: the origin of the widget's plate, by which the front
    // end finds the widget (the statistics values' list stands a row
    // higher than the rows it shows, its first row empty).
    float place_dy = 0.0f;
};

constexpr float address_prompt_dy = -0.075f * 1.5f;
constexpr float pause_tries_dy = -0.12f;   // RESUME's height over RESTART's
constexpr float shop_select_gap = 0.1f;
// The results' values list stands one row higher than the names, but its
// first row stays empty: the values show from STATS down, as high as the
// names, and the row here is where they show.
constexpr float statistics_values_dx = 0.8f;
constexpr float statistics_row = 0.045f;
constexpr float results_caption_dy = -0.055f;
constexpr float results_track_time_dx = -0.87f;
constexpr float results_lap_time_dx = -0.46f;
// A right-aligned list's items end 0.4 rows left of its place; the figure
// columns' captions end there too.
constexpr float results_caption_inset = 0.4f * 0.048f;

inline constexpr std::array<OffsetPlace, 10> offset_places{{
    {"IPADDRESS", 0.0f, address_prompt_dy, text_row("JO", "prompt", 0, 0, "ENTER HOST ADRESS", 0.075f)},
    {"RESUME", 0.0f, pause_tries_dy, text_row("PS", "tries", 0, 0, "TRIES LEFT: 3", 0.05f)},
    {"BUY", -shop_select_gap, 0.0f, {"SP", "SELECT", 0, 0, "SELECT", 0.075f, align_right}},
    {"STATS", statistics_values_dx, 0.0f,
     list_row("ST", "values", 0, 0, "00:00:00", statistics_row, align_right, hangs_below, 20), -statistics_row},
    {"ROSTER", 0.0f, results_caption_dy, text_row("MR", "PLAYER caption", 0, 0, "PLAYER", 0.048f)},
    {"STATS", results_track_time_dx - results_caption_inset, results_caption_dy,
     {"MR", "TRACK TIME caption", 0, 0, "TRACK TIME", 0.048f, align_right}},
    {"STATS", results_lap_time_dx - results_caption_inset, results_caption_dy,
     {"MR", "LAP TIME caption", 0, 0, "LAP TIME", 0.048f, align_right}},
    {"STATS", -results_caption_inset, results_caption_dy,
     {"MR", "TOP SPEED caption", 0, 0, "TOP SPEED", 0.048f, align_right}},
    {"STATS", results_track_time_dx, 0.0f,
     list_row("MR", "track times", 0, 0, "100:12:50", 0.048f, align_right, hangs_below, 8)},
    {"STATS", results_lap_time_dx, 0.0f,
     list_row("MR", "lap times", 0, 0, "100:12:50", 0.048f, align_right, hangs_below, 8)},
}};

// The screens with a panel, in stream order.
inline constexpr std::array<const char*, 23> screens{{"GT", "QT", "PS", "OP", "CD", "CS", "DC", "NR", "ST", "PR", "NP",
                                                      "ER", "SP", "SR", "LS", "HS", "GO", "CO", "MP", "JO", "CG", "WF",
                                                      "MR"}};

// The row of that screen and anchor, or null.
constexpr const AnchorPlace* find(std::string_view screen, std::string_view anchor)
{
    for (const AnchorPlace& place : anchor_places)
        if (screen == place.screen && anchor == place.anchor)
            return &place;
    return nullptr;
}

// Every offset widget follows a row of its own screen.
constexpr bool offsets_follow_rows()
{
    for (const OffsetPlace& offset : offset_places) {
        bool found = false;
        for (const AnchorPlace& place : anchor_places)
            found = found || (std::string_view(offset.widget.screen) == place.screen &&
                              std::string_view(offset.anchor) == place.anchor);
        if (!found)
            return false;
    }
    return true;
}
static_assert(offsets_follow_rows(), "an offset widget names a row its screen does not have");
static_assert(find("PS", "RESUME")->y - find("PS", "RESTART")->y - pause_tries_dy < 1e-6f &&
                  find("PS", "RESTART")->y - find("PS", "RESUME")->y + pause_tries_dy < 1e-6f,
              "the tries label no longer stands as far above RESUME as RESTART stands below it");

// The row's place at an offset from the row of its screen it follows.
constexpr AnchorPlace offset_place(const OffsetPlace& offset)
{
    const AnchorPlace* base = find(offset.widget.screen, offset.anchor);
    AnchorPlace place = offset.widget;
    place.x = base->x + offset.dx;
    place.y = base->y + offset.dy;
    return place;
}

// The GUI area a row's widget covers, given the width and the height of its
// text: a list box is its rows high and adds the arrows it shows once it
// holds more items than rows (0.8 rows wide, 0.01 after the widest text), a
// roll box its two arrows (half a row wide, half a row after the widest
// text; they reach a tenth of a row above and below the row, inside the
// plate's margin); the toolkit aligns both by their text width plus 0.4
// rows. An edit box is its text, raised to its minimum size.
constexpr float roll_arrow_gap = 0.5f;   // rows
struct Area {
    float x0, y0, x1, y1;
};

constexpr Area widget_area(const AnchorPlace& place, float text_width, float text_height)
{
    const float h = place.text_size;
    const bool box = place.widget == Widget::list || place.widget == Widget::roll;
    const bool edit = place.widget == Widget::edit;
    if (edit) {
        text_width = text_width > place.min_width ? text_width : place.min_width;
        text_height = text_height > h ? text_height : h;
    }
    const float measured = box ? text_width + 0.4f * h : text_width;
    const float total = place.widget == Widget::roll   ? text_width + roll_arrow_gap * h + 0.5f * h
                        : place.widget == Widget::list ? text_width + 0.01f + 0.8f * h
                                                       : text_width;
    const float horizontal = place.horizontal == align_right ? 1.0f : place.horizontal == align_centre ? 0.5f : 0.0f;
    const float vertical = place.vertical == stands_above ? 1.0f : place.vertical == centred_on ? 0.5f : 0.0f;
    const float height = box ? float(place.rows) * h : text_height;
    const float x0 = place.x - measured * horizontal;
    const float y0 = place.y - height * vertical;
    return {x0, y0, x0 + total, y0 + height};
}

// The plate behind a widget on its screen's panel, sized to the widget's
// area measured in the screens' font: plate_margin_x beyond it at either
// side, plate_margin_y above and below, but no further out than
// plate_reach. The panel image lights a plate's left end; that light is a
// strip of its own, plate_stripe_width wide at the plate's left edge,
// whatever the plate's width, so that it stays in the margin and never
// reaches the text. The body is the rest.
constexpr float plate_margin_x = 0.03f;
constexpr float plate_margin_y = 0.02f;
constexpr float plate_stripe_width = 0.012f;
constexpr float plate_reach = 0.98f;

struct Plate {
    Area stripe, body;
};

constexpr Plate widget_plate(const Area& widget)
{
    const float x0 = widget.x0 - plate_margin_x > -plate_reach ? widget.x0 - plate_margin_x : -plate_reach;
    const float x1 = widget.x1 + plate_margin_x < plate_reach ? widget.x1 + plate_margin_x : plate_reach;
    const float y0 = widget.y0 - plate_margin_y, y1 = widget.y1 + plate_margin_y;
    return {{x0, y0, x0 + plate_stripe_width, y1}, {x0 + plate_stripe_width, y0, x1, y1}};
}

// The pictures the screens show on the interface model: a plate wearing
// the track-picture or the end-picture material, riding on the screen's
// panel, over this GUI rectangle at rest (4:3, but for the loading screen's,
// which has the loading indicator's shape).
enum class Picture { track, end };

struct PicturePlace {
    const char* screen;
    Picture picture;
    float x0, y0, x1, y1;
};

// A rectangle given in fractions of the window (x and y of its top-left
// corner, y from the top, then width and height) in GUI units.
constexpr Area window_area(float x, float y, float width, float height)
{
    return {-1.0f + 2.0f * x, -0.75f + 1.5f * y, -1.0f + 2.0f * (x + width), -0.75f + 1.5f * (y + height)};
}

// While the race loads, the loading indicator draws the track picture with
// its progress pie into this window rectangle (nearly square on a 4:3
// screen); the loading screen shows its picture exactly there, so that the
// pie fills over it rather than a second copy covering part of it.
constexpr Area loading_indicator_area = window_area(0.556f, 0.370f, 0.361f, 0.476f);

inline constexpr std::array<PicturePlace, 4> picture_places{{
    {"NR", Picture::track, 0.35f, -0.222f, 0.90f, 0.19f},
    {"ST", Picture::end,   0.15f, -0.24f,  0.85f, 0.285f},
    {"SR", Picture::track, 0.00f, -0.11f,  0.40f, 0.19f},
    {"LS", Picture::track, loading_indicator_area.x0, loading_indicator_area.y0, loading_indicator_area.x1,
     loading_indicator_area.y1},
}};

// Where the shop's preview speeder hangs ("DUMMYBOX"): its GUI point, and
// how far behind the anchors' plane, in view depths. The speeder (3.4 m
// long) then spans about 0.3 across, in the gap between the shop's left
// column and its captions.
constexpr float preview_x = -0.17f;
constexpr float preview_y = 0.0f;
constexpr float preview_depth = 1.2f;

// The credits: anchors "CREDITS-X-0" to "CREDITS-X-37" on one rising roll,
// below the screen at 0 and above it at credits_seconds, except that the
// closing text (37, one line every closing_line_spacing below its anchor)
// comes to rest with its last line at closing_rest_y.
constexpr double credits_seconds = 24.0;
constexpr int credits_anchor_count = 38;
constexpr int closing_line_count = 142;
constexpr float closing_line_spacing = 0.035f;
constexpr float closing_rest_y = 0.10f;

}  // namespace interface_layout
