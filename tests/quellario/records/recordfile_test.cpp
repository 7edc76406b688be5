// Setting a player's record file aside.

#include "quellario/records/recordfile.h"

#include "recordfixture.h"

#include "platform/nxqutils.h"
#include "support/unreadablefile.h"
#include "vexlor/archive.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using RecordFile = test::RecordFileTest;

// A second damaged save used to take the first one's place, though the
// player was told it was kept: each copy keeps a name of its own, and what
// the log hears names it.
TEST_F(RecordFile, EachDamagedCopyIsKeptUnderTheNameTheLogGives)
{
    const std::string save = user("Savegames/quellarios.sav");
    const char* const expected[] = {"kept as quellarios.sav.damaged", "kept as quellarios.sav.damaged.1",
                                    "kept as quellarios.sav.damaged.2"};
    for (int copy = 0; copy < 3; ++copy) {
        SCOPED_TRACE(copy);
        test::write_file(save, "damaged " + std::to_string(copy));
        EXPECT_EQ(set_aside_record_file("Savegames\\quellarios.sav"), expected[copy]);
        EXPECT_FALSE(test::file_exists(save));
    }
    EXPECT_EQ(test::read_file(save + ".damaged"), "damaged 0");
    EXPECT_EQ(test::read_file(save + ".damaged.1"), "damaged 1");
    EXPECT_EQ(test::read_file(save + ".damaged.2"), "damaged 2");
    EXPECT_EQ(set_aside_record_file("Savegames\\quellarios.sav"), "left where it is");
}

// A player who keeps the save in a synced folder and links it back: a
// damaged copy is kept beside the file itself, in that folder, and named
// whole; the link stays, so the next save lands where the link leads. A
// link into a folder that is missing stays too, and the run writes nothing
// through it, saying so.
TEST_F(RecordFile, ALinkedSaveIsKeptBesideItsFileAndTheLinkStays)
{
    const std::string link = user("Savegames/quellarios.sav");
    test::make_dirs(dirs.home() + "/synced");
    char* real = realpath((dirs.home() + "/synced").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string synced = real;
    std::free(real);
    test::write_file(synced + "/pilots.sav", "damaged");
    ASSERT_EQ(symlink("../../../synced/pilots.sav", link.c_str()), 0);
    const std::string shape = test::describe_node(link);

    EXPECT_EQ(set_aside_record_file("Savegames\\quellarios.sav"), "kept as " + synced + "/pilots.sav.damaged");
    EXPECT_EQ(test::describe_node(link), shape);
    EXPECT_EQ(test::read_file(synced + "/pilots.sav.damaged"), "damaged");
    EXPECT_FALSE(test::file_exists(link + ".damaged"));

    std::string failure;
    const auto fill = [](vlx::Archive& archive) { archive.write_plain(std::int32_t(7)); };
    ASSERT_TRUE(replace_record_file("Savegames\\quellarios.sav", fill, &failure)) << failure;
    EXPECT_EQ(test::describe_node(link), shape);
    EXPECT_EQ(test::read_file(synced + "/pilots.sav"), std::string("\x07\x00\x00\x00", 4));

    EXPECT_EQ(copy_aside_record_file("Savegames\\quellarios.sav"), "copied to " + synced + "/pilots.sav.damaged.1");
    EXPECT_EQ(test::read_file(synced + "/pilots.sav.damaged.1"), std::string("\x07\x00\x00\x00", 4));
    EXPECT_EQ(test::describe_node(link), shape);

    // The synced folder not mounted: nothing to keep, and nothing written.
    ASSERT_EQ(unlink(link.c_str()), 0);
    const std::string missing = dirs.home() + "/unmounted/pilots.sav";
    ASSERT_EQ(symlink(missing.c_str(), link.c_str()), 0);
    EXPECT_EQ(replace_record_file("Savegames\\quellarios.sav", fill, &failure), false);
    EXPECT_EQ(failure, "it links to " + missing + " (No such file or directory)");
    EXPECT_EQ(set_aside_record_file("Savegames\\quellarios.sav"),
              "not moved aside (a link to " + missing +
                  ", which is not there: the link is left as it is) and not written in this run");
    EXPECT_FALSE(replace_record_file("Savegames\\quellarios.sav", fill, &failure));
    EXPECT_EQ(failure, "the file could not be read and stays as it is");
    EXPECT_EQ(test::describe_node(link), "link to " + missing);
    EXPECT_FALSE(test::file_exists(dirs.home() + "/unmounted"));
}

}  // namespace
