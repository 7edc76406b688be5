/*
 * Builds three settings files in memory and writes them under "common" with CRLF line ends. The
 * options are one fixed text. The bindings are generated from a row table, after a typedef that
 * declares the record's fields. The personalities are computed per level by personality_value,
 * which either picks a class value or interpolates between two endpoints. Every write goes through
 * DataWriter, so any failure throws MkdataError.
 */
#include "tools/mkdata/sampledata.h"

// The settings files of "common" in the game's configuration language: the
// options a new installation starts with, the default key bindings and the
// computer opponents' 21 personalities. Every file ends with a line break.

#include <cstdio>
#include <string>

namespace {

// Three namespaces separated by blank lines; write_text only turns each "\n" into "\r\n", so this
// text is otherwise written unchanged.
const char options_text[] =
    "namespace [Audio Options]={\n"
    "\tinteger [Quality]=1;\n"
    "\tinteger [Music Volume]=1;\n"
    "\tinteger [Effects Volume]=1;\n"
    "\tinteger [Environmental Audio]=1;\n"
    "\tinteger [Engine Sound]=2;\n"
    "\tinteger [Race Events]=1;\n"
    "\tinteger [Silence]=0;\n"
    "}\n"
    "\n"
    "namespace [Video Options]={\n"
    "\tinteger [Level of Detail]=2;\n"
    "\tinteger [Chrome]=1;\n"
    "\tinteger [Particles]=1;\n"
    "\tinteger [Scenes]=1;\n"
    "\tinteger [Animated Textures]=1;\n"
    "\tinteger [MIP Mapping]=1;\n"
    "\tinteger [Texture Detail]=0;\n"
    "\tinteger [Speeder Detail]=2;\n"
    "\tinteger [View Depth]=2;\n"
    "\tfloat [HUD Hue]=200.0;\n"
    "\tfloat [HUD Opacity]=0.8;\n"
    "\tfloat [Gamma]=1.0;\n"
    "}\n"
    "\n"
    "namespace [Game Options]={\n"
    "\tinteger [Difficulty]=0;\n"
    "\tinteger [Use MPH]=0;\n"
    "\tinteger [Force Skins]=0;\n"
    "\tinteger [Shake Camera]=1;\n"
    "}\n";

// Steering by mouse; thrust on the left mouse button; the rest on keys. A
// button driving a button ignores its speeds, but the control mapper finds a
// binding by the sign of its increase, so the button actions carry +1.
struct BindingRow {
    // Becomes the bracketed name of the key block.
    const char* action;
    const char* device;
    const char* object;
    // Printed as a plain integer.
    int type;
    // Kept as text so the file gets the number exactly as written here, with no float formatting.
    const char* increase;
    const char* decrease;
};
// Directions sharing one axis carry opposite signs: yaw left increases at -5.0 and yaw right at
// 5.0 on the same Mouse X Axis.
const BindingRow binding_rows[] = {
    {"yaw left", "Mouse", "X Axis", 0, "-5.0", "5.0"},
    {"yaw right", "Mouse", "X Axis", 0, "5.0", "-5.0"},
    {"pitch up", "Mouse", "Y Axis", 0, "5.0", "-5.0"},
    {"pitch down", "Mouse", "Y Axis", 0, "-5.0", "5.0"},
    {"roll left", "Keyboard", "d", 1, "4.0", "-4.0"},
    {"roll right", "Keyboard", "f", 1, "-4.0", "4.0"},
    {"strafe left", "Keyboard", "e", 1, "-4.0", "4.0"},
    {"strafe right", "Keyboard", "w", 1, "4.0", "-4.0"},
    {"thrust", "Mouse", "Button 0", 1, "2.0", "-2.0"},
    {"booster", "Keyboard", "space", 2, "1.0", "0.0"},
    {"attach", "Mouse", "Button 1", 2, "1.0", "0.0"},
    {"cooler", "Keyboard", "s", 2, "1.0", "0.0"},
    {"escape", "Keyboard", "escape", 2, "1.0", "0.0"},
    {"cam1", "Keyboard", "1", 2, "1.0", "0.0"},
    {"cam2", "Keyboard", "2", 2, "1.0", "0.0"},
    {"cam3", "Keyboard", "3", 2, "1.0", "0.0"},
    {"cam4", "Keyboard", "4", 2, "1.0", "0.0"},
    {"nosecone", "Keyboard", "5", 2, "1.0", "0.0"},
    {"next speeder", "Keyboard", "backspace", 2, "1.0", "0.0"},
    {"hud hue up", "Keyboard", "f12", 2, "1.0", "0.0"},
    {"hud hue down", "Keyboard", "f11", 2, "1.0", "0.0"},
    {"hud opacity up", "Keyboard", "f10", 2, "1.0", "0.0"},
    {"hud opacity down", "Keyboard", "f9", 2, "1.0", "0.0"},
    {"screenshot", "Keyboard", "f5", 2, "1.0", "0.0"},
    {"wireframe", "Keyboard", "f8", 2, "1.0", "0.0"},
};
// Adding or removing an action means updating this count.
static_assert(sizeof binding_rows / sizeof binding_rows[0] == 25, "one row per action");

// The typedef comes first so each key block that follows can use its fields; the globals go after
// the last block, separated by a blank line.
std::string bindings_text()
{
    std::string text =
        "typedef [key]={\n"
        "\tstring [Device Name];\n"
        "\tstring [Object Name];\n"
        "\tinteger [type];\n"
        "\tfloat [increase speed];\n"
        "\tfloat [decrease speed];\n"
        "}\n"
        "\n";
    for (const BindingRow& row : binding_rows) {
        // For the thrust row this emits key [thrust]={ with Device Name "Mouse", Object Name
        // "Button 0", type 1, increase speed 2.0, decrease speed -2.0, then };.
        text += std::string("key [") + row.action + "]={\n";
        text += std::string("\t[Device Name]=\"") + row.device + "\";\n";
        text += std::string("\t[Object Name]=\"") + row.object + "\";\n";
        text += "\t[type]=" + std::to_string(row.type) + ";\n";
        text += std::string("\t[increase speed]=") + row.increase + ";\n";
        text += std::string("\t[decrease speed]=") + row.decrease + ";\n";
        text += "};\n";
    }
    // Global settings after every key: mouse device, sensitivity 5, no inversion.
    text += "\nstring [device name]=\"Mouse\";\ninteger [sensitivity]=5;\ninteger [inverse]=0;\n";
    return text;
}

// A personality key with its value for the calmest opponent (Easy_1) and for
// the sharpest (Hard_7); the 21 personalities lie evenly between the two.
struct PersonalityKey {
    const char* key;
    // Value written for level 0.
    double calm;
    // Value written for level 20.
    double sharp;
};
// Values may fall or rise from calm to sharp; for example the attach distances halve, while
// attention regain speed triples.
const PersonalityKey personality_keys[] = {
    {"Number", 1, 21},
    {"Minimum attach distance", 3000, 1500},
    {"Maximum attach distance", 6000, 3000},
    {"Safe area radius", 600, 300},
    {"Collision slowdown", 0.1, 0.05},
    {"Heat threshold", 0.6, 0.8},
    {"Low loss factor", 0.8, 0.4},
    {"High loss factor", 1.2, 0.7},
    {"Attention regain speed", 0.4, 1.2},
    {"Low attention threshold", 0.1, 0.05},
    {"High attention threshold", 0.6, 0.4},
    {"Thrust change step", 0.05, 0.08},
    {"Roll change cost", 0.3, 0.15},
    {"Roll change loss", 0.2, 0.08},
    {"Pitch change cost", 0.3, 0.15},
    {"Pitch change loss", 0.15, 0.05},
    {"Yaw change cost", 0.3, 0.15},
    {"Yaw change loss", 0.15, 0.05},
    {"Low cooler cost", 0.5, 0.3},
    {"Low cooler loss", 0.3, 0.15},
    {"High cooler cost", 0.3, 0.1},
    {"High cooler loss", 0.2, 0.1},
    {"Boost initiation cost", 0.4, 0.2},
    {"Boost initiation loss", 0.2, 0.1},
    {"Powerup catch cost", 0.6, 0.3},
    {"Powerup catch loss", 0.3, 0.15},
    {"Obstacle avoid cost", 0.25, 0.1},
    {"Obstacle avoid loss", 0.25, 0.1},
    {"Attach initiation cost", 0.4, 0.2},
    {"Attach initiation loss", 0.2, 0.1},
    {"Race resuming cost", 0.3, 0.1},
    {"Race resuming loss", 0.15, 0.05},
    {"Obstacle weight", 0.2, 0.0},
    {"Booster weight", 2.0, 0.8},
    {"Cooler weight", 2.0, 1.0},
    {"Cooler release time", 0.5, 1.5},
    {"Heat paranoia", 1.5, 0.8},
    {"Boost level requirement", 0.8, 0.9},
    {"Obstacle avoidance angle", 60, 45},
    {"Obstacle safe distance", 800, 500},
    {"Powerup pass distance", 600, 400},
    {"Idle speed", 0.3, 0.5},
    {"Idle disturbance chance", 0.1, 0.02},
    {"Thrust cruising", 0.85, 1.0},
    {"Catchup thrust", 1.0, 1.15},
    {"Slowdown thrust", 0.7, 0.85},
    {"Thrust step", 0.002, 0.005},
};
// Adding or removing a key means updating this count.
static_assert(sizeof personality_keys / sizeof personality_keys[0] == 47, "47 keys per personality");

// Keys whose value is set per class (Easy, Medium, Hard) rather than spread
// over the 21: an opponent rides on half the engine's thrust, so it needs a
// thrust level above 1 to keep up, and above level 1 it heats as if boosting,
// so it must cool early enough.
struct ClassKey {
    // Must match a key of personality_keys exactly, since matching is by string comparison; a name
    // that matches no key has no effect.
    const char* key;
    double easy;
    double medium;
    double hard;
};
const ClassKey class_keys[] = {
    {"Thrust cruising",        1.05,  1.15,  1.25},
    {"Catchup thrust",         1.2,   1.3,   1.4},
    {"Slowdown thrust",        0.85,  0.95,  1.05},
    {"Thrust step",            0.001, 0.002, 0.003},
    {"Safe area radius",       250,   200,   150},
    {"Attention regain speed", 0.3,   0.5,   0.8},
    {"Heat threshold",         0.45,  0.5,   0.55},
    {"Heat paranoia",          0.5,   1.0,   1.5},
};

// A class key wins first: levels 0-6 take easy, 7-13 medium, 14-20 hard. Otherwise the value is
// interpolated linearly with level/20. For example, Minimum attach distance at level 10 is 3000 +
// (1500 - 3000) * 0.5 = 2250, and Number at level 10 is 1 + 20 * 0.5 = 11, so Number is always the
// level plus one.
double personality_value(const PersonalityKey& key, int level)
{
    for (const ClassKey& row : class_keys)
        if (std::string(row.key) == key.key)
            return level < 7 ? row.easy : level < 14 ? row.medium : row.hard;
    return key.calm + (key.sharp - key.calm) * (level / 20.0);
}

std::string personalities_text()
{
    // Indexed by level / 7, with level % 7 + 1 as the suffix: level 9 becomes Medium_3, level 20
    // becomes Hard_7.
    static const char* const classes[] = {"Easy", "Medium", "Hard"};
    std::string text;
    for (int level = 0; level < 21; ++level) {
        // Each namespace after the first is preceded by a blank line.
        text += std::string(level ? "\n" : "") + "namespace [" + classes[level / 7] + "_" +
                std::to_string(level % 7 + 1) + "]={\n";
        for (const PersonalityKey& key : personality_keys) {
            char value[32];
            // Fixed four decimals for every key, so Number at level 0 is written as 1.0000 and the
            // easy Thrust step as 0.0010.
            std::snprintf(value, sizeof value, "%.4f", personality_value(key, level));
            text += std::string("\tfloat [") + key.key + "]=" + value + ";\n";
        }
        text += "}\n";
    }
    return text;
}

}  // namespace

// The directory is made before any write, because write_bytes opens its temporary file inside it;
// make_dir accepts an existing directory, so running after build_common is harmless.
void build_config(const DataWriter& writer)
{
    writer.make_dir("common");
    writer.write_text("common/options.txt", options_text, DataWriter::LineEnds::CRLF);
    writer.write_text("common/bindings.txt", bindings_text(), DataWriter::LineEnds::CRLF);
    writer.write_text("common/personalities.txt", personalities_text(), DataWriter::LineEnds::CRLF);
}
