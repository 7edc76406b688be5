// scripts/check-includes on scratch source trees: a tree that keeps the
// folder order passes silently; each way of breaking it fails, naming the
// file, the line and the rule. And the checkout itself passes.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The checkout's own script, found through the source-directory macro, is run on each scratch tree
// and on the checkout itself.
const std::string check_script = std::string(QUELLARIOS_SOURCE_DIR) + "/scripts/check-includes";

// A small tree that keeps the order: every level includes one below it, the
// platform's main includes the game object.
void write_ordered_tree(const test::TempDir& root)
{
    // Each game folder includes only the folder below it, from base up to menus and then game.cpp,
    // and speeder/other.h shows that a folder may include itself. platform/main.cpp includes
    // quellario/game.h, which is never written, yet the tree passes, so an include is judged by
    // the path it names.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"quellario/CMakeLists.txt", "add_library(quellario STATIC)\n"},
        {"quellario/base/soundclip.h", "#include \"vexlor/sound.h\"\n"},
        {"quellario/input/inputsystem.h", "#include \"quellario/base/soundclip.h\"\n"},
        {"quellario/config/options.h", "#include \"quellario/input/inputsystem.h\"\n"},
        {"quellario/track/track.h", "#include \"quellario/config/options.h\"\n"},
        {"quellario/speeder/speeder.h", "#include \"quellario/track/track.h\"\n#include \"quellario/speeder/other.h\"\n"},
        {"quellario/speeder/other.h", "\n"},
        {"quellario/records/pilotrecord.h", "#include \"quellario/speeder/speeder.h\"\n"},
        {"quellario/context/context.h", "#include \"quellario/records/pilotrecord.h\"\n"},
        {"quellario/net/gamesession.h", "#include \"quellario/context/context.h\"\n"},
        {"quellario/hud/hud.h", "#include \"quellario/net/gamesession.h\"\n"},
        {"quellario/drivers/ai.h", "#include \"quellario/hud/hud.h\"\n"},
        {"quellario/race/race.h", "#include \"quellario/drivers/ai.h\"\n"},
        {"quellario/gui/gui.h", "#include \"quellario/race/race.h\"\n"},
        {"quellario/menus/mainmenu.h", "#include \"quellario/gui/gui.h\"\n"},
        {"quellario/game.cpp", "#include \"quellario/menus/mainmenu.h\"\n"},
        {"vexlor/sound.h", "#include \"vexlor/object.h\"\n"},
        {"netsprocket/netsprocket.h", "#include <cstdint>\n"},
        {"platform/main.cpp", "#include \"quellario/game.h\"\n#include \"platform/nxqutils.h\"\n"},
        {"platform/nxqutils.h", "#include \"vexlor/sound.h\"\n"},
    };
    for (const auto& [name, text] : files) {
        const std::string path = root / name;
        // Parent folders are made first by cutting the path at its last slash; write_file gets the
        // full path.
        test::make_dirs(path.substr(0, path.rfind('/')));
        test::write_file(path, text);
    }
}

// Runs the script with the tree's root as its only argument and gives it 30 seconds; callers
// assert exited before they read status and output.
test::ProcessResult run_check(const std::string& root)
{
    test::ProcessOptions options;
    options.timeout_seconds = 30;
    return test::run_process({check_script, root}, options);
}

TEST(CheckIncludes, OrderedTreePassesSilently)
{
    test::TempDir root("includes");
    write_ordered_tree(root);
    const test::ProcessResult result = run_check(root.path());
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // Passing means status 0 and nothing at all on standard output.
    EXPECT_EQ(result.out, "");
}

// One scratch tree holds every kind of fault (each run of the script costs
// a few processes): the check lists them all, one line each, in path order,
// and fails.
TEST(CheckIncludes, EveryBrokenRuleIsListedWithFileLineAndRule)
{
    struct Fault {
        const char* what;
        const char* file;
        const char* text;
    };
    const Fault faults[] = {
        {"a folder includes one above it", "quellario/track/trackdescription.cpp",
         "#include \"quellario/track/track.h\"\n#include \"quellario/speeder/speeder.h\"\n"},
        {"the angle form and spaces after the hash count too", "quellario/gui/interface.cpp",
         "// front end\n#  include <quellario/menus/mainmenu.h>\n"},
        {"a base file uses a game folder", "quellario/base/musicplayer.cpp", "#include \"quellario/input/inputsystem.h\"\n"},
        {"the records reach for the context above them", "quellario/records/highscores.cpp",
         "#include \"quellario/context/context.h\"\n"},
        {"a folder includes the game object", "quellario/menus/quitmenu.cpp", "#include \"quellario/game.h\"\n"},
        {"every broken include of a file is listed, not only the first", "quellario/input/inputsystem.h",
         "#include \"quellario/config/options.h\"\n#include \"quellario/base/soundclip.h\"\n"
         "#include \"quellario/hud/hud.h\"\n"},
        {"the engine includes game code", "vexlor/engine.cpp",
         "#include \"vexlor/sound.h\"\n#include \"quellario/base/soundclip.h\"\n"},
        {"the network layer includes game code", "netsprocket/session.h", "#include \"quellario/net/gamesession.h\"\n"},
        {"the platform layer beside main includes game code", "platform/displaysettings.cpp",
         "#include \"quellario/base/startupsettings.h\"\n"},
        {"a new top-level file has no level", "quellario/replay.h", "#include \"vexlor/sound.h\"\n"},
        {"a new top-level file of another kind has no level", "quellario/notes.txt", "x\n"},
        {"a new folder has no level (its files are not listed one by one)", "quellario/replay/replay.h",
         "#include \"quellario/race/race.h\"\n"},
        {"an include names a place without a level", "quellario/race/race.cpp",
         "#include \"quellario/race/race.h\"\n#include \"quellario/physics/world.h\"\n"},
    };
    test::TempDir root("includes");
    write_ordered_tree(root);
    // Written after the ordered tree, so a fault with the same path replaces the ordered file.
    for (const Fault& fault : faults) {
        const std::string path = root / fault.file;
        test::make_dirs(path.substr(0, path.rfind('/')));
        test::write_file(path, fault.text);
    }

    // Message tails shared by several lines, one per rule, appended after the file, the line and
    // the folders or layers named.
    const char* const above = ", above it: a lower folder owns an interface the higher one implements";
    const char* const no_level = " has no level in scripts/check-includes; give it one (and a line in README, \"Layout\")";
    const char* const below = ": the engine, network and platform layers sit below the game";
    // Lines come in byte order of path, so netsprocket and platform precede quellario, and
    // quellario/replay.h precedes quellario/replay/ because '.' sorts before '/'. Files and
    // folders without a level carry no line number, and the new folder is named once, not through
    // its replay.h. An include of a place without a level ends with no rule tail.
    const std::string expected =
        "netsprocket/session.h:1: netsprocket/ includes game code (quellario/net/gamesession.h)" + std::string(below) +
        "\n"
        "platform/displaysettings.cpp:1: platform/ includes game code (quellario/base/startupsettings.h)" + below + "\n"
        "quellario/base/musicplayer.cpp:1: base (level 0) includes quellario/input/inputsystem.h of input (level 1)" +
        above + "\n"
        "quellario/gui/interface.cpp:2: gui (level 10) includes quellario/menus/mainmenu.h of menus (level 11)" +
        above + "\n"
        "quellario/input/inputsystem.h:1: input (level 1) includes quellario/config/options.h of config (level 2)" +
        above + "\n"
        "quellario/input/inputsystem.h:3: input (level 1) includes quellario/hud/hud.h of hud (level 7)" + above +
        "\n"
        "quellario/menus/quitmenu.cpp:1: menus (level 11) includes quellario/game.h of game (level 12)" + above +
        "\n"
        "quellario/notes.txt: file" + no_level + "\n"
        "quellario/race/race.cpp:2: includes quellario/physics/world.h, which has no level in scripts/check-includes\n"
        "quellario/records/highscores.cpp:1: records (level 5) includes quellario/context/context.h of context (level 5.5)" +
        above + "\n"
        "quellario/replay.h: file" + no_level + "\n"
        "quellario/replay/: folder" + no_level + "\n"
        "quellario/track/trackdescription.cpp:2: track (level 3) includes quellario/speeder/speeder.h of speeder "
        "(level 4)" + above + "\n"
        "vexlor/engine.cpp:2: vexlor/ includes game code (quellario/base/soundclip.h)" + below + "\n";

    // A failing check exits with status 1, writes its whole list to standard output and leaves
    // standard error empty.
    const test::ProcessResult result = run_check(root.path());
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST(CheckIncludes, TheCheckoutKeepsTheOrder)
{
    // The real source tree is checked the same way; on failure its report is printed with the
    // assertion.
    const test::ProcessResult result = run_check(QUELLARIOS_SOURCE_DIR);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

}  // namespace
