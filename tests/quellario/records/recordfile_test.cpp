// Setting a player's record file aside.

#include "quellario/records/recordfile.h"

#include "recordfixture.h"

#include <gtest/gtest.h>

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

}  // namespace
