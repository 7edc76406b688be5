/*
 * Checks how GameSession stores, finds, prunes and ranks SessionPlayer records, where a racer is
 * keyed by player_id together with ai_index. In these tests the host has id -1 and its AI racers
 * have distinct ai indexes. rank_before is the pairwise comparison, and rank_players uses it to
 * list each racer once without changing the stored records. The ordering tests pin the rules as
 * data: a finished time ranks ahead of any unfinished result, unfinished results go by laps and
 * then distance, and ties fall to id rules, with 0.0 and NaN covered explicitly.
 */
#include "quellario/net/gamesession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// pilot_name "P<id>/<ai>" is what the ranking tests compare. race_time holds the result: a
// positive time for a finish, and -1, -2 or 0.0 for none.
SessionPlayer racer(std::int32_t player_id, std::int32_t ai_index, float race_time, std::int32_t laps = 0,
                    float distance = 0.0f)
{
    SessionPlayer record;
    record.pilot_name = "P" + std::to_string(player_id) + "/" + std::to_string(ai_index);
    record.player_id = player_id;
    record.ai_index = ai_index;
    record.race_time = race_time;
    record.laps = laps;
    record.distance = distance;
    return record;
}

std::vector<std::string> names(const std::vector<SessionPlayer>& records)
{
    std::vector<std::string> out;
    for (const SessionPlayer& record : records)
        out.push_back(record.pilot_name);
    return out;
}

TEST(SessionPlayer, ADefaultRecordHasNoResultYet)
{
    const SessionPlayer record;
    // -1 is the value the ranking cases treat as not finished.
    EXPECT_EQ(record.race_time, -1.0f);
    EXPECT_EQ(record.player_id, 0);
    EXPECT_EQ(record.ai_index, 0);
    EXPECT_EQ(record.grid_position, 0);
    EXPECT_FALSE(record.ai_flag || record.ready_flag || record.left_flag || record.accepted);
    EXPECT_TRUE(record.pilot_name.empty() && record.models[3].empty());
}

TEST(GameSession, RankBeforeOrdersPairsAsTheRaceDemands)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        SessionPlayer a;
        SessionPlayer b;
        bool a_before_b;
        bool b_before_a;
    };
    // Each case is checked both ways round, so a pair that should tie expects false twice. A time
    // counts as finished only when it is above zero: 0.01 finishes, while 0.0 and NaN do not and
    // then rank by laps like -1. With equal laps and distance, the id 3 record ranks ahead of the
    // id 4 record.
    const Case cases[] = {
        {"faster finisher first", racer(1, 0, 59.8f), racer(2, 0, 61.2f), true, false},
        {"finisher before crashed out with more laps", racer(2, 0, 90.0f, 1), racer(1, 0, -2.0f, 5), true, false},
        {"finisher before not finished", racer(2, 0, 0.01f, 0), racer(1, 0, -1.0f, 3, 900.0f), true, false},
        {"crashed out with 3 laps before not finished with 2", racer(1, 0, -2.0f, 3), racer(2, 0, -1.0f, 2), true,
         false},
        {"equal laps: greater distance first", racer(5, 0, -1.0f, 2, 300.0f), racer(1, 0, -1.0f, 2, 200.0f), true,
         false},
        {"equal time: client before host", racer(5, 0, 60.0f), racer(-1, 0, 60.0f), true, false},
        {"equal time: host's AI racers by ai index", racer(-1, 1, 60.0f), racer(-1, 2, 60.0f), true, false},
        {"unfinished tie: lower id first", racer(3, 0, -1.0f, 1, 5.0f), racer(4, 0, -2.0f, 1, 5.0f), true, false},
        {"same racer, same results: neither", racer(3, 0, 70.0f), racer(3, 0, 70.0f), false, false},
        {"0.0 is not finished", racer(2, 0, 50.0f), racer(1, 0, 0.0f, 9), true, false},
        {"0.0 ranks among the unfinished by laps", racer(2, 0, -1.0f, 3), racer(1, 0, 0.0f, 2), true, false},
        {"NaN is not finished", racer(2, 0, 50.0f), racer(1, 0, nan, 9), true, false},
        {"NaN ranks among the unfinished by laps", racer(2, 0, -1.0f, 3), racer(1, 0, nan, 2), true, false},
        {"NaN distance is the least", racer(2, 0, -1.0f, 1, 0.0f), racer(1, 0, -1.0f, 1, nan), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameSession::rank_before(&c.a, &c.b), c.a_before_b) << c.name;
        EXPECT_EQ(GameSession::rank_before(&c.b, &c.a), c.b_before_a) << c.name;
    }
}

// A sort with a comparator that is not a strict weak order is undefined; the
// axioms are checked on every triple of a pool that mixes the awkward values.
TEST(GameSession, RankBeforeIsAStrictWeakOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<SessionPlayer> pool;
    // 8 times × 2 ids × 3 distances gives 48 records and 110592 triples. Every record has 1 lap,
    // so comparisons reach the time, distance and id rules, with -0.0 and infinity included.
    for (float time : {-2.0f, -1.0f, 0.0f, -0.0f, 0.5f, 60.0f, nan, inf})
        for (std::int32_t id : {-1, 3})
            for (float distance : {0.0f, 10.0f, nan})
                pool.push_back(racer(id, 0, time, 1, distance));
    auto before = [](const SessionPlayer& a, const SessionPlayer& b) { return GameSession::rank_before(&a, &b); };
    // same means incomparable, and a sort needs that relation to be transitive too.
    auto same = [&](const SessionPlayer& a, const SessionPlayer& b) { return !before(a, b) && !before(b, a); };
    for (const SessionPlayer& a : pool) {
        ASSERT_FALSE(before(a, a));
        for (const SessionPlayer& b : pool) {
            ASSERT_FALSE(before(a, b) && before(b, a));
            for (const SessionPlayer& c : pool) {
                if (before(a, b) && before(b, c)) {
                    ASSERT_TRUE(before(a, c));
                }
                if (same(a, b) && same(b, c)) {
                    ASSERT_TRUE(same(a, c));
                }
            }
        }
    }
}

TEST(GameSession, RankPlayersListsEachRacerOnceInRankedOrder)
{
    GameSession session;
    session.add_player(racer(-1, 0, -1.0f, 2, 50.0f));   // host, not finished
    session.add_player(racer(4, 0, 61.2f));
    session.add_player(racer(-1, 1, -2.0f, 3));          // AI, crashed out with 3 laps
    session.add_player(racer(2, 0, 59.8f));
    session.add_player(racer(2, 0, 59.8f));              // the same racer twice
    session.add_player(racer(5, 0, 0.0f, 1));            // no time recorded

    const std::vector<SessionPlayer>& ranking = session.rank_players();
    // Trace: the finishers come first in time order, 59.8 then 61.2, with the duplicate P2/0
    // listed once. Then come the AI racer with 3 laps and the host with 2. Last is the 0.0 record
    // with 1 lap, which counts as unfinished.
    const std::vector<std::string> expected = {"P2/0", "P4/0", "P-1/1", "P-1/0", "P5/0"};
    EXPECT_EQ(names(ranking), expected);
    // rank_players returns a separate vector; all six records, duplicate included, stay in the
    // session.
    EXPECT_EQ(session.size(), 6) << "ranking leaves the records alone";

    // A second ranking starts afresh.
    session.clear();
    EXPECT_EQ(session.rank_players().size(), 0u);
}

TEST(GameSession, RankPlayersGivesTheSameOrderWhateverTheSessionOrder)
{
    std::vector<SessionPlayer> records;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 13 records: every fourth is a host AI racer with ai_index i, every third finishes in 40 or
    // 41, laps run 0 to 4, and i = 0 and 7 get a NaN distance, so ties and NaN both occur. Every
    // (id, ai) pair is distinct, so all 13 must be listed.
    for (std::int32_t i = 0; i < 12; ++i)
        records.push_back(racer(i % 4 == 0 ? -1 : i, i % 4 == 0 ? i : 0, i % 3 == 0 ? 40.0f + float(i % 2) : -1.0f,
                                i % 5, i % 7 == 0 ? nan : float(i * 10)));
    records.push_back(racer(20, 0, 0.0f, 4));
    std::vector<std::string> first;
    // The fixed seed makes the shuffles repeatable. Round 0 ranks the records in their built
    // order, and every later round must match it; two different racers that compared equal could
    // swap places between rounds.
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        GameSession session;
        for (const SessionPlayer& record : records)
            session.add_player(record);
        std::vector<std::string> ranked = names(session.rank_players());
        EXPECT_EQ(ranked.size(), records.size());
        if (round == 0)
            first = ranked;
        else
            EXPECT_EQ(ranked, first) << "round " << round;
        std::shuffle(records.begin(), records.end(), shuffle);
    }
}

TEST(GameSession, AddInsertRemoveAndClearKeepTheOrder)
{
    GameSession session;
    EXPECT_EQ(session.add_player(racer(1, 0, -1.0f)), 0);
    EXPECT_EQ(session.add_player(racer(2, 0, -1.0f)), 1);
    EXPECT_EQ(session.add_player(racer(3, 0, -1.0f)), 2);
    EXPECT_EQ(session.add_player(racer(4, 0, -1.0f)), 3);
    // insert_front shifts every record up by one.
    session.insert_front(racer(9, 0, -1.0f));
    EXPECT_EQ(session.player(0).player_id, 9);
    EXPECT_EQ(session.player(1).player_id, 1);

    // With five records, -1, 5 and 100 are out of range and are ignored.
    for (std::int32_t index : {-1, 5, 100})
        session.remove_player(index);
    EXPECT_EQ(session.size(), 5);
    // After the insert the ids are 9, 1, 2, 3, 4, so index 2 removes id 2.
    session.remove_player(2);
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < session.size(); ++i)
        ids.push_back(session.player(i).player_id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{9, 1, 3, 4}));

    session.clear();
    EXPECT_EQ(session.size(), 0);
}

TEST(GameSession, FindRacerMatchesBothIdsAndFindPlayerTheFirstRecord)
{
    GameSession session;
    session.add_player(racer(-1, 2, -1.0f));
    session.add_player(racer(-1, 0, -1.0f));
    session.add_player(racer(-1, 1, -1.0f));
    session.add_player(racer(7, 0, -1.0f));

    // find_racer needs both ids to match and returns the stored record's address, hence the
    // comparison with &player(i). find_player matches player_id alone and returns the first match,
    // here the one with ai_index 2.
    EXPECT_EQ(session.find_racer(-1, 0), &session.player(1));
    EXPECT_EQ(session.find_racer(-1, 1), &session.player(2));
    EXPECT_EQ(session.find_racer(7, 1), nullptr);
    EXPECT_EQ(session.find_player(-1), &session.player(0));
    EXPECT_EQ(session.find_player(7), &session.player(3));
    EXPECT_EQ(session.find_player(8), nullptr);
}

TEST(GameSession, PurgeLeftKeepsTheOthersInTheirOrder)
{
    GameSession session;
    for (std::int32_t id = 1; id <= 6; ++id) {
        SessionPlayer record = racer(id, 0, -1.0f);
        // Ids 1, 4 and 6 leave, covering both the first and the last position.
        record.left_flag = (id == 1 || id == 4 || id == 6);
        session.add_player(record);
    }
    session.purge_left();
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < session.size(); ++i)
        ids.push_back(session.player(i).player_id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 3, 5}));
    // The kept records keep all their fields, not only their place.
    EXPECT_EQ(session.player(0).pilot_name, "P2/0");

    GameSession empty;
    empty.purge_left();
    EXPECT_EQ(empty.size(), 0);
}

TEST(GameSession, AllReadyCountsAiRecordsAsReady)
{
    GameSession session;
    // With no records, all_ready is true.
    EXPECT_TRUE(session.all_ready());
    SessionPlayer ai = racer(-1, 1, -1.0f);
    // No ready_flag is set here; ai_flag alone makes the record count as ready.
    ai.ai_flag = true;
    session.add_player(ai);
    SessionPlayer human = racer(3, 0, -1.0f);
    human.ready_flag = true;
    session.add_player(human);
    EXPECT_TRUE(session.all_ready());
    session.add_player(racer(4, 0, -1.0f));
    EXPECT_FALSE(session.all_ready());
    // player returns a reference, so this sets the flag on the stored record.
    session.player(2).ready_flag = true;
    EXPECT_TRUE(session.all_ready());
}

}  // namespace
