/*
 * Tests the pilot-roster save format and the load and save functions built on it. Small helpers
 * turn a roster into bytes with write_roster and back with read_roster, through test::writer and
 * test::reader over an in-memory buffer, so the format tests never touch the disk. The format
 * tests pin the exact byte layout, round trips, names the catalogue lacks, runtime fields and the
 * refusal of damaged input. The file tests drive save_roster and load_roster in the sandboxed user
 * directory and check how a damaged, unreadable, empty or partly unknown file is set aside and
 * reported, both on stderr and in log.txt.
 */
#include "quellario/records/savefile.h"

#include "quellario/records/recordfile.h"

#include "recordfixture.h"
#include "support/unreadablefile.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the text and then its terminating NUL, the way the format stores every string.
void append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end() + 1); }
// Writes the value little-endian, lowest byte first, so 1 becomes 01 00 00 00.
void append_u32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back((value >> (8 * i)) & 0xff);
}

Bytes write_bytes(const std::vector<PilotRecord>& pilots)
{
    Bytes bytes;
    write_roster(*test::writer(bytes), pilots);
    return bytes;
}

// Takes the bytes by value, so a const buffer can be passed. read_roster may throw, which the
// damaged-input test relies on.
void read_bytes(Bytes bytes, std::vector<PilotRecord>& pilots) { read_roster(*test::reader(bytes, "save"), pilots); }

// Everything the file stores, field by field.
void expect_same_stored(const PilotRecord& a, const PilotRecord& b)
{
    // Only stored fields are compared, so runtime fields such as _last_position or the live league
    // may differ between a and b.
    EXPECT_EQ(a._name, b._name);
    EXPECT_EQ(a._cash, b._cash);
    EXPECT_EQ(a._crashes, b._crashes);
    EXPECT_EQ(a._wins, b._wins);
    EXPECT_EQ(a._races, b._races);
    EXPECT_EQ(a._placed_races, b._placed_races);
    EXPECT_EQ(a._position_sum, b._position_sum);
    EXPECT_EQ(a._top_speed, b._top_speed);
    EXPECT_EQ(a._flags, b._flags);
    EXPECT_EQ(a._track_open, b._track_open);
    // _prize_taken is a plain array, so it is compared byte for byte rather than with ==.
    EXPECT_EQ(0, std::memcmp(a._prize_taken, b._prize_taken, sizeof a._prize_taken));
    EXPECT_EQ(a._owned_models, b._owned_models);
    EXPECT_EQ(a._equipped_parts, b._equipped_parts);
    // Skins are compared through their accessors, which give the catalogue entries the record
    // points at.
    EXPECT_EQ(a.speeder_skin(), b.speeder_skin());
    EXPECT_EQ(a.pilot_skin(), b.pilot_skin());
    EXPECT_EQ(a._saved_league, b._saved_league);
    EXPECT_EQ(a._reserved1, b._reserved1);
    EXPECT_EQ(a._reserved2, b._reserved2);
}

// Adds a builder for pilots that differ from a new one, and from each other, in every stored
// field.
class SaveFileTest : public test::RecordFileTest {
protected:
    // A pilot unlike a new one in every stored field, varied by n.
    PilotRecord varied_pilot(int n)
    {
        PilotRecord pilot;
        pilot._name = "PILOT" + std::to_string(n);
        // n = 0 gives -1000, which covers a negative value; n = 1 gives 6919.
        pilot._cash = -1000 + 7919 * n;
        pilot._crashes = n;
        pilot._wins = 2 * n;
        pilot._races = 5 * n + 1;
        pilot._placed_races = 4 * n;
        pilot._position_sum = 9 * n;
        pilot._top_speed = 5000.25f + n;
        // Even n gives 1 and odd n gives 3, so both bit patterns are written.
        pilot._flags = 1 | (n % 2 ? 2 : 0);
        // The index always lies between 2 and 6, so each pilot opens a different track.
        pilot._track_open[2 + n % 5] = 1;
        pilot._prize_taken[n % 3][n % 7][n % 3][n % 3] = 1;
        // This is set for every n, so the last element of the array is always covered, even for n
        // = 0.
        pilot._prize_taken[2][6][2][2] = 1;
        pilot.add_component(catalogue.part(component_body, "TWIN"));
        pilot.add_component(catalogue.part(component_engine, "OX III"));
        pilot.equip(catalogue.part(component_engine, "OX III"));
        // Odd pilots have no fitted cooler, so an empty slot is stored as well.
        if (n % 2)
            pilot._equipped_parts[component_cooler] = nullptr;
        // Clearing the owned seats stores an empty model list.
        pilot._owned_models[component_seat].clear();
        pilot.set_pilot_skin(catalogue.skin_of(pilot_skins, n % 2));
        pilot.league() = LeagueRecord{1, 0, std::uint8_t(n % 2), 1, 2, n % 7, 6, 3 - n % 3, n % 3};
        // Copies the live league into _saved_league. The change made to the live league after this
        // call must not reach the file.
        pilot.save_league();
        pilot.league().tries_left = 0;  // live changes are not stored
        pilot._reserved1 = 0x01020304;
        pilot._reserved2 = -n;
        return pilot;
    }

    std::vector<PilotRecord> varied_roster(int count)
    {
        std::vector<PilotRecord> pilots;
        for (int n = 0; n < count; ++n)
            pilots.push_back(varied_pilot(n));
        return pilots;
    }

    std::string save_path() const { return user("Savegames/quellarios.sav"); }
};

// Pins the exact bytes written for a new pilot that differs only by name: the count, the name, the
// fixed blocks, then for each component its owned count, owned name and fitted name, and last the
// two skins.
TEST_F(SaveFileTest, NewPilotRecordByteForByte)
{
    PilotRecord pilot;
    pilot._name = "JOHN DOE";
    Bytes expected;
    // A pilot count of 1.
    append_u32(expected, 1);
    append(expected, "JOHN DOE");
    for (unsigned char b : {0x20, 0x4E, 0x00, 0x00})
        expected.push_back(b);
    expected.insert(expected.end(), 24, 0);
    for (unsigned char b : {1, 1, 1, 0, 0, 0, 0, 0})
        expected.push_back(b);
    expected.insert(expected.end(), 189 + 24, 0);
    // Each of these components owns one model and has it fitted, so each name appears twice.
    for (const char* model : {"BACKPIPE", "OX II", "N2V20", "STEADYSTEEL"}) {
        append_u32(expected, 1);
        append(expected, model);
        append(expected, model);
    }
    append(expected, "CHROME");
    append(expected, "ACE");
    expected.insert(expected.end(), 8, 0);

    Bytes written = write_bytes({pilot});
    EXPECT_EQ(written, expected);
    // The sizes add up to 363 bytes: 4 + 9 + 4 + 24 + 8 + 213 + 82 + 11 + 8.
    EXPECT_EQ(written.size(), 4u + 348u + 7u + 4u);
}

TEST_F(SaveFileTest, RostersOfSeveralSizesComeBackAsWritten)
{
    // Sizes 0 and 12 make the read both shrink and grow the two-entry vector, so the read must set
    // the size to the stored count.
    for (int count : {0, 1, 3, 12}) {
        std::vector<PilotRecord> pilots = varied_roster(count);
        std::vector<PilotRecord> loaded(2);
        read_bytes(write_bytes(pilots), loaded);
        ASSERT_EQ(loaded.size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("pilot " + std::to_string(i) + " of " + std::to_string(count));
            expect_same_stored(loaded[i], pilots[i]);
            // After a read, the live league is the saved one, even though the live change made in
            // varied_pilot was not stored.
            EXPECT_EQ(loaded[i].league(), pilots[i]._saved_league);  // the live one is the saved one
        }
    }
}

TEST_F(SaveFileTest, NamesThatNoLongerResolve)
{
    PilotRecord pilot;
    // With no engine fitted, the file stores "N/A" after the owned "OX II".
    pilot._equipped_parts[component_engine] = nullptr;
    Bytes bytes = write_bytes({pilot});
    // Returns bytes.size() when the text is missing, so EXPECT_LT(at(...), size) checks that the
    // text is present.
    auto at = [&](const std::string& text) {
        auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        return std::size_t(found - bytes.begin());
    };
    // The length is given explicitly, because the pattern holds NULs that would end a plain
    // literal.
    EXPECT_LT(at(std::string("OX II\0N/A\0", 10)), bytes.size());  // no fitted engine is "N/A"
    std::memcpy(&bytes[at("CHROME")], "CHRXME", 6);               // a skin the catalogue lacks
    // The +6 skips the owned "N2V20" and its NUL to reach the fitted name that follows.
    std::memcpy(&bytes[at("N2V20") + 6], "N2V21", 5);              // a fitted cooler it lacks

    std::vector<PilotRecord> loaded;
    read_bytes(bytes, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].equipped(component_engine), nullptr);
    EXPECT_EQ(loaded[0].equipped(component_cooler), nullptr);
    // A fitted name the catalogue lacks reads as no part, but the owned list keeps the name as
    // text.
    EXPECT_EQ(loaded[0]._owned_models[component_cooler], std::vector<std::string>{"N2V20"});
    // An unknown skin falls back to the catalogue's first skin of that kind.
    EXPECT_EQ(loaded[0].speeder_skin(), catalogue.skin_of(speeder_skins, 0));
    EXPECT_EQ(loaded[0].pilot_skin(), catalogue.skin_of(pilot_skins, 0));
}

TEST_F(SaveFileTest, ReadingKeepsTheLastRaceOfKeptPilotsAndDefaultsTheRest)
{
    Bytes three = write_bytes(varied_roster(3));
    // With one pilot before, only index 0 keeps its 4; with five before, all three kept indexes
    // keep it and the roster shrinks to 3.
    for (std::size_t before : {1u, 5u}) {
        std::vector<PilotRecord> roster(before);
        for (PilotRecord& pilot : roster)
            pilot._last_position = 4;
        read_bytes(three, roster);
        ASSERT_EQ(roster.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(roster[i]._name, "PILOT" + std::to_string(i));
            EXPECT_EQ(roster[i]._last_position, i < before ? 4 : 0) << i;
        }
    }
}

TEST_F(SaveFileTest, EmptyFilesGiveAnEmptyRoster)
{
    // A zero count gives an empty roster, even when bytes follow it. Note that at file level an
    // empty file counts as damaged, as a later test shows.
    for (const Bytes& bytes : {Bytes{}, Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0, 9, 9}}) {
        std::vector<PilotRecord> roster(2);
        read_bytes(bytes, roster);
        EXPECT_TRUE(roster.empty()) << bytes.size();
    }
}

// Every damaged file is refused whole and leaves the roster as it was.
TEST_F(SaveFileTest, DamagedFilesLeaveTheRosterAlone)
{
    std::vector<PilotRecord> two = varied_roster(2);
    const Bytes good = write_bytes(two);
    // 4 bytes of count, 7 for "PILOT0" and its NUL, and 225 of statistics put the first league
    // block at 236.
    const std::size_t league = 4 + 7 + 225;  // "PILOT0" and its NUL, then the statistics
    auto with_u32 = [&](std::size_t offset, std::uint32_t value) {
        Bytes bytes = good;
        // Overwrites the value in host byte order on a copy of the good bytes.
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    // The league block spans 24 bytes, so the first owned-models count follows it.
    std::size_t owned_body = league + 24;

    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases{
        {"count far beyond the file", with_u32(0, 0xFFFFFFFFu)},
        {"count one more than stored", with_u32(0, 3)},
        {"tries 4", with_u32(league + 4, 4)},
        {"tries -1", with_u32(league + 4, std::uint32_t(-1))},
        {"race index past the final race while running", with_u32(league + 8, 7)},
        {"race index -1", with_u32(league + 8, std::uint32_t(-1))},
        {"last race 7", with_u32(league + 12, 7)},
        {"qualifying place 4", with_u32(league + 16, 4)},
        {"class 3", with_u32(league + 20, 3)},
        {"class -1", with_u32(league + 20, std::uint32_t(-1))},
        {"owned models beyond the file", with_u32(owned_body, 0x7FFFFFFF)},
        {"owned models beyond the limit", with_u32(owned_body, max_owned_models + 1)},
    };
    Bytes long_name = good;
    // Inserting max_pilot_name_length letters before "PILOT0" pushes the name past its limit.
    long_name.insert(long_name.begin() + 4, max_pilot_name_length, 'A');
    cases.push_back({"pilot name too long", long_name});
    Bytes long_model = good;
    long_model.insert(long_model.begin() + owned_body + 4, max_model_name_length, 'B');
    cases.push_back({"model name too long", long_model});
    // Every prefix is tried. Size 0 is left out because an empty buffer is a valid empty roster.
    for (std::size_t size = 1; size < good.size(); ++size)
        cases.push_back({"cut short", Bytes(good.begin(), good.begin() + size)});

    for (const Case& c : cases) {
        std::vector<PilotRecord> roster = varied_roster(3);
        // A runtime marker that survives only if a failed read changes nothing, which means
        // parsing must not write into the roster before it succeeds.
        roster[1]._last_cash_reward = 77;
        EXPECT_THROW(read_bytes(c.bytes, roster), std::runtime_error) << c.what << " (" << c.bytes.size() << " bytes)";
        ASSERT_EQ(roster.size(), 3u) << c.what;
        EXPECT_EQ(roster[2]._name, "PILOT2") << c.what;
        EXPECT_EQ(roster[1]._last_cash_reward, 77) << c.what;
    }
}

TEST_F(SaveFileTest, ChampionshipStatesThatMayBeStored)
{
    // A default league and three consistent states, each of which must round-trip unchanged.
    for (const LeagueRecord& league : {LeagueRecord{}, LeagueRecord{1, 0, 1, 1, 3, 6, 6, 1, 2},
                                       LeagueRecord{0, 1, 0, 1, 3, 7, 6, 3, 0}, LeagueRecord{0, 0, 0, 0, 0, 2, 4, 2, 1}}) {
        PilotRecord pilot;
        pilot._saved_league = league;
        std::vector<PilotRecord> loaded;
        read_bytes(write_bytes({pilot}), loaded);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].league(), league);
    }
}

TEST_F(SaveFileTest, SavingTwoOverThreeThenLoading)
{
    ASSERT_TRUE(save_roster(varied_roster(3)));
    // The save file is created readable and writable by the owner only.
    EXPECT_EQ(test::file_mode(save_path()), 0600u);
    std::vector<PilotRecord> two = varied_roster(2);
    two[1]._name = "SECOND";
    ASSERT_TRUE(save_roster(two));
    // Replaced whole: no tail of the third pilot stays behind.
    EXPECT_EQ(test::read_file(save_path()).size(), write_bytes(two).size());

    std::vector<PilotRecord> roster(4);
    std::int32_t current = 3;
    EXPECT_EQ(load_roster(roster, current), RosterLoad::loaded);
    ASSERT_EQ(roster.size(), 2u);
    expect_same_stored(roster[1], two[1]);
    // Index 3 is out of range for two pilots, so it is reset to 0.
    EXPECT_EQ(current, 0);  // pilot 3 is gone
}

TEST_F(SaveFileTest, MissingFileLeavesTheRoster)
{
    std::vector<PilotRecord> roster = varied_roster(2);
    std::int32_t current = 1;
    // With no save file, neither the roster nor the index is touched.
    EXPECT_EQ(load_roster(roster, current), RosterLoad::missing);
    EXPECT_EQ(roster.size(), 2u);
    EXPECT_EQ(current, 1);
}

TEST_F(SaveFileTest, DamagedFileIsKeptAsideAndSaid)
{
    Bytes bytes = write_bytes(varied_roster(2));
    // Cuts the last three bytes off so that the read fails partway.
    bytes.resize(bytes.size() - 3);
    test::write_file(save_path(), std::string(bytes.begin(), bytes.end()), 0600);

    std::vector<PilotRecord> roster = varied_roster(1);
    std::int32_t current = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_roster(roster, current), RosterLoad::damaged);
    // NEW PILOT must not be all the player sees of it.
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Quellarios: save file damaged, pilots left as they were and the file kept as "
                           "quellarios.sav.damaged: "),
              std::string::npos)
        << printed;
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0]._name, "PILOT0");
    // The index 5 does not fit the single pilot left, so it becomes 0.
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(test::file_exists(save_path()));
    // The file is moved aside whole; the copy holds exactly the damaged bytes.
    EXPECT_EQ(test::read_file(save_path() + ".damaged"), std::string(bytes.begin(), bytes.end()));
    EXPECT_NE(test::read_file(user("log.txt")).find("save file damaged"), std::string::npos);

    // The next save leaves the kept copy alone.
    ASSERT_TRUE(save_roster(roster));
    // The save writes a new file and does not overwrite or remove the damaged copy.
    EXPECT_TRUE(test::file_exists(save_path() + ".damaged"));
}

// A save file that is there but can't be read is no empty roster: the next
// save would write over every pilot. It is moved aside and said, also on
// the terminal, or, when it can't be moved, never written in this run.
TEST_F(SaveFileTest, UnreadableFileIsKeptAsideOrNeverWrittenOver)
{
    using test::Unreadable;
    // Each unreadable kind is tried both with and without the room to move the file aside. Each
    // pass starts its own session and removes what the last pass left.
    for (Unreadable kind :
         {Unreadable::directory, Unreadable::zero_device, Unreadable::null_device, Unreadable::unopenable}) {
        for (bool movable : {true, false}) {
            SCOPED_TRACE(test::unreadable_reason(kind) + (movable ? "" : ", can't be moved aside"));
            ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
            std::filesystem::remove_all(save_path());
            std::filesystem::remove_all(save_path() + ".damaged");
            std::filesystem::remove(user("log.txt"));
            test::make_unreadable(save_path(), kind);
            if (!movable)
                test::block_set_aside(save_path());
            // The nodes are described before loading, so it can be shown later which node ended up
            // where.
            const std::string player_file = test::describe_node(save_path());
            const std::string blocker = test::describe_node(save_path() + ".damaged");

            std::vector<PilotRecord> roster = varied_roster(1);
            std::int32_t current = 3;
            testing::internal::CaptureStderr();
            const RosterLoad outcome = load_roster(roster, current);
            const std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_EQ(outcome, RosterLoad::damaged);
            ASSERT_EQ(roster.size(), 1u);
            EXPECT_EQ(current, 0);
            const std::string said = "save file Savegames/quellarios.sav can't be read (" +
                                     test::unreadable_reason(kind) + "), pilots left as they were and the file " +
                                     (movable ? "kept as quellarios.sav.damaged" : "not moved aside");
            EXPECT_NE(test::read_file(user("log.txt")).find(said), std::string::npos) << test::read_file(user("log.txt"));
            EXPECT_NE(printed.find(said), std::string::npos) << printed;

            testing::internal::CaptureStderr();
            const bool saved = save_roster(roster);
            const std::string save_printed = testing::internal::GetCapturedStderr();
            if (movable) {
                EXPECT_TRUE(saved);
                // Only the move aside happened: the original node now sits at the .damaged name.
                EXPECT_EQ(test::describe_node(save_path() + ".damaged"), player_file);
            } else {
                // When the file could not be moved, the save is refused, so nothing is written
                // over the player's file or the blocker.
                EXPECT_FALSE(saved);
                EXPECT_EQ(test::describe_node(save_path()), player_file);
                EXPECT_EQ(test::describe_node(save_path() + ".damaged"), blocker);
                EXPECT_NE(test::read_file(user("log.txt")).find("not written in this run"), std::string::npos);
                EXPECT_NE(save_printed.find("could not be saved"), std::string::npos) << save_printed;
            }
            nxq_shutdown();
        }
    }
    // Starts a session again, so that the fixture's TearDown has one to shut down.
    ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
}

TEST_F(SaveFileTest, FailedSaveIsReported)
{
    ASSERT_TRUE(save_roster(varied_roster(1)));
    std::string before = test::read_file(save_path());
    // A directory that takes no new file: the old save must stay as it was.
    ASSERT_EQ(0, ::chmod(user("Savegames").c_str(), 0500));
    bool saved = save_roster(varied_roster(2));
    ::chmod(user("Savegames").c_str(), 0700);
    // Root ignores the mode, so the failure is only expected for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(test::read_file(save_path()), before);
    }
    // Removing the directory yields a failure with the ENOENT message that is checked below.
    std::filesystem::remove_all(user("Savegames"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_roster(varied_roster(1)));
    // No failed write passes as success: the player hears of it.
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string said = "the pilots could not be saved to Savegames/quellarios.sav: No such file or directory";
    EXPECT_NE(printed.find(said), std::string::npos) << printed;
    EXPECT_NE(test::read_file(user("log.txt")).find(said), std::string::npos);
}

// The game writes at least the count: an empty file lost its roster, and
// the next save must not take its place unseen.
TEST_F(SaveFileTest, EmptyFileIsKeptAsideAndSaid)
{
    test::write_file(save_path(), "", 0600);
    std::vector<PilotRecord> roster = varied_roster(1);
    std::int32_t current = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_roster(roster, current), RosterLoad::damaged);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string said = "save file damaged, pilots left as they were and the file kept as quellarios.sav.damaged";
    EXPECT_NE(printed.find(said), std::string::npos) << printed;
    EXPECT_NE(test::read_file(user("log.txt")).find(said), std::string::npos);
    EXPECT_EQ(roster.size(), 1u);
    // The empty file is renamed to .damaged, which leaves no file at the save path.
    EXPECT_EQ(test::describe_node(save_path()), "missing");
    EXPECT_TRUE(test::file_exists(save_path() + ".damaged"));

    // Four zero bytes are what the game writes for no pilots.
    test::write_file(save_path(), std::string(4, '\0'), 0600);
    // A count of zero is a valid save and loads as no pilots.
    EXPECT_EQ(load_roster(roster, current), RosterLoad::loaded);
    EXPECT_TRUE(roster.empty());
}

// A fitted part or a skin the catalogue doesn't know (an older data set, a
// flipped bit) reads as none, and the next save would store it so: the file
// as it was is copied aside first, under a name no earlier copy holds, and
// said on the terminal and in the log. The game reads on from the file.
TEST_F(SaveFileTest, UnknownNamesKeepACopyOfTheFileBeforeTheSaveDropsThem)
{
    Bytes bytes = write_bytes(varied_roster(2));
    auto at = [&](const std::string& text) {
        auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        return std::size_t(found - bytes.begin());
    };
    // The first pilot's fitted engine follows its owned "OX II" and "OX III".
    const std::size_t fitted_engine = at(std::string("OX III\0OX III\0", 14)) + 7;
    ASSERT_LT(fitted_engine, bytes.size());
    // Flipping the low bit of the last character turns "III" into "IIH".
    bytes[fitted_engine + 5] ^= 0x01;  // "OX IIH"
    std::memcpy(&bytes[at("CHROME")], "CHRXME", 6);
    const std::string original(bytes.begin(), bytes.end());

    struct Case {
        const char* what;
        std::vector<std::string> earlier;  // copies already there, kept as they are
        std::string copy;                  // the copy's name, or empty when none can be made
    };
    std::vector<std::string> every_name;
    // One name for each allowed copy: ".damaged" first, then ".damaged.1" and onward, so the last
    // case leaves no free name.
    for (int number = 0; number < max_record_copies; ++number)
        every_name.push_back(number ? ".damaged." + std::to_string(number) : ".damaged");
    const Case cases[] = {
        {"first copy", {}, "quellarios.sav.damaged"},
        {"earlier copies", {".damaged", ".damaged.1"}, "quellarios.sav.damaged.2"},
        {"every name taken", every_name, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
        // Each case starts with an empty Savegames directory and no log, so copies from earlier
        // cases cannot count.
        for (const auto& entry : std::filesystem::directory_iterator(user("Savegames")))
            std::filesystem::remove_all(entry.path());
        std::filesystem::remove(user("log.txt"));
        test::write_file(save_path(), original, 0600);
        for (const std::string& earlier : c.earlier)
            test::write_file(save_path() + earlier, "an earlier copy " + earlier, 0600);

        std::vector<PilotRecord> roster;
        std::int32_t current = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_roster(roster, current), RosterLoad::loaded);
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(roster.size(), 2u);
        EXPECT_EQ(roster[0].equipped(component_engine), nullptr);
        EXPECT_EQ(roster[0].speeder_skin(), catalogue.skin_of(speeder_skins, 0));
        // Loading only copies the file; the original stays in place and is read.
        EXPECT_EQ(test::read_file(save_path()), original) << "the file stays for the game";
        for (const std::string& earlier : c.earlier)
            EXPECT_EQ(test::read_file(save_path() + earlier), "an earlier copy " + earlier);

        const std::string named = "save file Savegames/quellarios.sav names what the game doesn't know (pilot PILOT0: "
                                  "engine \"OX IIH\", pilot PILOT0: speeder skin \"CHRXME\")";
        const std::string kept = c.copy.empty() ? "the original file could not be copied aside (every name for a "
                                                  "copy is taken) and is not written in this run"
                                                : "the original file copied to " + c.copy;
        for (const std::string& text : {named, kept}) {
            EXPECT_NE(printed.find(text), std::string::npos) << printed;
            EXPECT_NE(test::read_file(user("log.txt")).find(text), std::string::npos) << test::read_file(user("log.txt"));
        }

        testing::internal::CaptureStderr();
        const bool saved = save_roster(roster);
        testing::internal::GetCapturedStderr();
        if (c.copy.empty()) {
            // With no copy possible, the save is refused and the original stays untouched.
            EXPECT_FALSE(saved);
            EXPECT_EQ(test::read_file(save_path()), original);
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(test::read_file(user("Savegames/" + c.copy)), original);
            // Saved as none, the names are no longer unknown: no second copy.
            const auto files = [&] {
                return std::distance(std::filesystem::directory_iterator(user("Savegames")),
                                     std::filesystem::directory_iterator());
            };
            const auto before = files();
            // A second load finds no unknown names, so the file count stays the same.
            EXPECT_EQ(load_roster(roster, current), RosterLoad::loaded);
            EXPECT_EQ(files(), before);
        }
        nxq_shutdown();
    }
    ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
}

TEST(PilotIndex, CheckedAndErased)
{
    struct Case {
        std::int32_t index;
        std::size_t count;
        std::int32_t checked;
    };
    // An index inside the count is kept; anything else, including any index when the count is 0,
    // becomes 0.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {0, 3, 0}, {2, 3, 2}, {3, 3, 0}, {-1, 3, 0}, {7, 0, 0}})
        EXPECT_EQ(checked_pilot_index(c.index, c.count), c.checked) << c.index << " of " << c.count;
}

TEST_F(SaveFileTest, ErasingMovesTheCurrentPilotBack)
{
    struct Case {
        int count;
        std::int32_t current;
        std::vector<std::string> left;
        std::int32_t after;
    };
    // Erasing before the end moves current to 0; erasing the last pilot moves it back by one. An
    // out-of-range current erases nothing and is reset to 0.
    for (const Case& c : std::vector<Case>{{3, 1, {"PILOT0", "PILOT2"}, 0},
                                           {3, 0, {"PILOT1", "PILOT2"}, 0},
                                           {3, 2, {"PILOT0", "PILOT1"}, 1},
                                           {1, 0, {}, 0},
                                           {2, 5, {"PILOT0", "PILOT1"}, 0},
                                           {2, -1, {"PILOT0", "PILOT1"}, 0}}) {
        std::vector<PilotRecord> roster = varied_roster(c.count);
        std::int32_t current = c.current;
        erase_current_pilot(roster, current);
        std::vector<std::string> left;
        for (const PilotRecord& pilot : roster)
            left.push_back(pilot._name);
        EXPECT_EQ(left, c.left) << c.current;
        EXPECT_EQ(current, c.after) << c.current;
    }
}

}  // namespace
