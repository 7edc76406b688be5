/*
 * Tests record_race_result and use_try on PilotRecord, with helpers that set up a championship
 * state and run a championship race with fixed timings. Table-driven cases check the prize and the
 * stunt money, the cash, the finishing position, the race index, the unlocking of tracks and
 * classes, and the bookkeeping in _prize_taken. Further tests cover running out of tries, single
 * races outside a championship, career statistics, league indices outside the tables, and cash
 * saturation.
 */
#include "quellario/records/raceresults.h"

#include "recordfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

using RaceResultTest = test::CatalogueTest;

// A championship as the menus start one, moved on to race r.
void start_championship(PilotRecord& pilot, int c, int r, int last_race)
{
    // The class appears both as c and as 3 - c in the aggregate.
    pilot.league() = LeagueRecord{1, 0, 1, 0, 3, r, last_race, 3 - c, c};
}

int prize_slots_taken(const PilotRecord& pilot)
{
    // _prize_taken is a multi-dimensional byte array. Summing all of its bytes from the first
    // counts the taken slots, assuming each slot holds 0 or 1.
    const std::uint8_t* first = &pilot._prize_taken[0][0][0][0];
    return std::accumulate(first, first + sizeof pilot._prize_taken, 0);
}

// A finished championship race (top speed 9000, lap 30, race 100).
void race(PilotRecord& pilot, int position, std::int32_t stunt_money = 0, bool crashed = false)
{
    // The current race index is passed as the track, and the final true marks this as a
    // championship race.
    pilot.record_race_result(pilot.league().race_index, position, 9000.0f, 30.0f, 100.0f, crashed, stunt_money, true);
}

TEST_F(RaceResultTest, QualifiedAndFailedChampionshipRaces)
{
    struct Case {
        const char* what;
        int c, r, last, position;
        std::int32_t stunt;
        bool crashed;
        // expected
        std::int32_t reward, cash_gain, last_position, next_race;
        std::uint8_t in_progress, completed, all_first, flags;
        int opened_track;  // -1: none beyond the new pilot's
    };
    // In "rookie final", second place pays 8000, the completion bonus 50000 and the stunt 100,
    // which gives 58100, and sets flag bit 2 so flags go from 1 to 3. A failed race shows its
    // stunt money in the reward but adds nothing to cash, records position 8 unless crashed, and
    // does not advance the race. Rookies qualify in the top three, pros in the top two and the top
    // class only by winning.
    const std::vector<Case> cases{
        {"rookie win", 0, 0, 4, 1, 0, false, 18000, 18000, 1, 1, 1, 0, 1, 1, -1},
        {"rookie second", 0, 1, 4, 2, 0, false, 8000, 8000, 2, 2, 1, 0, 0, 1, 2},
        {"rookie third", 0, 1, 4, 3, 0, false, 3000, 3000, 3, 2, 1, 0, 0, 1, 2},
        {"rookie fourth", 0, 1, 4, 4, 700, false, 700, 0, 8, 1, 1, 0, 0, 1, -1},
        {"pro second", 1, 2, 5, 2, 0, false, 15000, 15000, 2, 3, 1, 0, 0, 1, 3},
        {"pro third fails", 1, 2, 5, 3, 900, false, 900, 0, 8, 2, 1, 0, 0, 1, -1},
        {"top win", 2, 3, 6, 1, 0, false, 85000, 85000, 1, 4, 1, 0, 1, 1, 4},
        {"top second fails", 2, 3, 6, 2, 0, false, 0, 0, 8, 3, 1, 0, 0, 1, -1},
        {"daredevil win", 0, 0, 4, 1, 5001, false, 23001, 23001, 1, 1, 1, 0, 1, 1, -1},
        {"crash", 0, 2, 4, 1, 4000, true, 4000, 0, 1, 2, 1, 0, 1, 1, -1},
        {"no result", 0, 2, 4, 8, 0, false, 0, 0, 8, 2, 1, 0, 0, 1, -1},
        {"rookie final", 0, 4, 4, 2, 100, false, 58100, 58100, 2, 5, 0, 1, 0, 3, -1},
        {"pro final", 1, 5, 5, 1, 0, false, 115000, 115000, 1, 6, 0, 1, 1, 5, -1},
        {"top final", 2, 6, 6, 1, 0, false, 185000, 185000, 1, 7, 0, 1, 1, 1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PilotRecord pilot;
        start_championship(pilot, k.c, k.r, k.last);
        // A slot seeded outside this class checks that other collections survive unless the top
        // class completes.
        pilot._prize_taken[1][0][0][0] = 1;  // a collection elsewhere
        race(pilot, k.position, k.stunt, k.crashed);
        const LeagueRecord& league = pilot.league();
        EXPECT_EQ(pilot._last_cash_reward, k.reward);
        EXPECT_EQ(pilot._cash, 20000 + k.cash_gain);
        EXPECT_EQ(pilot._last_position, k.last_position);
        EXPECT_EQ(league.race_index, k.next_race);
        EXPECT_EQ(league.in_progress, k.in_progress);
        EXPECT_EQ(league.completed, k.completed);
        EXPECT_EQ(league.all_first, k.all_first);
        EXPECT_EQ(pilot._flags, k.flags);
        EXPECT_EQ(pilot._last_daredevil, k.stunt > 5000);
        EXPECT_EQ(pilot._last_out_of_tries, 0);
        for (int t = 2; t < championship_track_count; ++t)
            EXPECT_EQ(pilot._track_open[t], t == k.opened_track) << "track " << t;
        // A position of 8 or a crash counts as not qualifying, so a crash while in first place
        // still fails.
        bool qualified = k.last_position != 8 && !k.crashed;
        EXPECT_EQ(league.tries_left, 3);
        EXPECT_EQ(league.saved, 0);
        // A qualified race whose reward is more than its stunt money paid a place prize, so it
        // marks a slot beyond the seeded one.
        if (qualified && k.c == 2 && k.completed)
            EXPECT_EQ(prize_slots_taken(pilot), 0);  // the top class clears every collection
        else if (qualified && k.reward > k.stunt)
            EXPECT_GT(prize_slots_taken(pilot), 1);
        else
            EXPECT_EQ(prize_slots_taken(pilot), 1);
    }
}

TEST_F(RaceResultTest, PrizesAreCollectedAsOftenAsTheClassAllows)
{
    struct Case {
        const char* what;
        int c, position;
        std::vector<std::int32_t> rewards;  // one championship each
        bool top_class_won_after_second;
    };
    // Rookie prizes pay twice per slot and then nothing, while pro and top prizes pay once.
    // Winning a top-class title clears the collections, so the rookie prize pays again.
    const std::vector<Case> cases{
        {"rookie win", 0, 1, {18000, 18000, 0}, false},
        {"rookie win again after a top-class title", 0, 1, {18000, 18000, 18000}, true},
        {"rookie third", 0, 3, {3000, 3000, 0}, false},
        {"pro second", 1, 2, {15000, 0}, false},
        {"top win", 2, 1, {85000, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PilotRecord pilot;
        for (std::size_t n = 0; n < k.rewards.size(); ++n) {
            // Race 6 of 6 in the top class is the final, so winning it completes a top
            // championship before the third rookie run.
            if (n == 2 && k.top_class_won_after_second) {
                start_championship(pilot, 2, 6, 6);
                race(pilot, 1);
            }
            // Race 0 of a championship whose last race is 3 is never the final, so no completion
            // bonus is mixed into the reward.
            start_championship(pilot, k.c, 0, 3);
            race(pilot, k.position);
            EXPECT_EQ(pilot._last_cash_reward, k.rewards[n]) << "championship " << n;
        }
    }
}

TEST_F(RaceResultTest, WinningTheFinalRookieThenProOpensTheClasses)
{
    PilotRecord pilot;
    start_championship(pilot, 0, 0, 1);
    // Third place in race 0 of a two-race rookie championship qualifies and opens track 1, which a
    // new pilot already has open.
    race(pilot, 3);
    EXPECT_EQ(pilot._track_open[1], 1);
    race(pilot, 1);
    EXPECT_EQ(pilot.league().completed, 1);
    EXPECT_EQ(pilot._flags, 3);
    EXPECT_EQ(pilot.league().all_first, 0);  // race 0 was not won

    // A championship whose last race is 0 completes on its first race. Pro second place sets flag
    // bit 4, and a top-class win adds no further flag.
    start_championship(pilot, 1, 0, 0);
    race(pilot, 2);
    EXPECT_EQ(pilot._flags, 7);
    start_championship(pilot, 2, 0, 0);
    race(pilot, 1);
    EXPECT_EQ(pilot._flags, 7);
    EXPECT_EQ(pilot._cash, 20000 + (3000 + 50000 + 18000) + (15000 + 80000) + (85000 + 100000));
}

TEST_F(RaceResultTest, TriesRunOut)
{
    // Each row: the race outcomes after three starts; the third start's
    // failure ends the championship at once.
    struct Case {
        const char* what;
        int position;
        bool crashed;
    };
    // Each start uses a try before racing. The third failure leaves 0 tries, ends the championship
    // without completing it and sets _last_out_of_tries, and failures pay nothing.
    for (const Case& k : std::vector<Case>{{"too far back", 4, false}, {"crashed", 1, true}, {"no result", 8, false}}) {
        SCOPED_TRACE(k.what);
        PilotRecord pilot;
        start_championship(pilot, 0, 2, 4);
        for (int start = 0; start < 3; ++start) {
            EXPECT_EQ(pilot.league().in_progress, 1);
            ASSERT_TRUE(pilot.use_try());
            EXPECT_EQ(pilot.league().tries_left, 2 - start);
            race(pilot, k.position, 0, k.crashed);
            EXPECT_EQ(pilot._last_out_of_tries, start == 2);
        }
        EXPECT_EQ(pilot.league().in_progress, 0);
        EXPECT_EQ(pilot.league().completed, 0);
        EXPECT_FALSE(pilot.use_try());
        EXPECT_EQ(pilot._cash, 20000);
    }
}

TEST_F(RaceResultTest, UseTry)
{
    struct Case {
        std::uint8_t in_progress;
        std::int32_t tries;
        bool allowed;
        std::int32_t tries_after;
        std::uint8_t in_progress_after, out_of_tries;
    };
    // A try is allowed only while the championship is in progress and the count is above zero. At
    // zero or below, the championship ends and out-of-tries is set without changing the count. A
    // championship not in progress refuses the try and changes nothing.
    for (const Case& k : std::vector<Case>{{1, 3, true, 2, 1, 0},
                                           {1, 1, true, 0, 1, 0},
                                           {1, 0, false, 0, 0, 1},
                                           {1, -4, false, -4, 0, 1},  // at or below 0 is none left
                                           {0, 3, false, 3, 0, 0},
                                           {0, 0, false, 0, 0, 0}}) {
        PilotRecord pilot;
        start_championship(pilot, 1, 1, 3);
        pilot.league().in_progress = k.in_progress;
        pilot.league().tries_left = k.tries;
        EXPECT_EQ(pilot.use_try(), k.allowed) << k.tries;
        EXPECT_EQ(pilot.league().tries_left, k.tries_after) << k.tries;
        EXPECT_EQ(pilot.league().in_progress, k.in_progress_after) << k.tries;
        EXPECT_EQ(pilot.league().completed, 0) << k.tries;
        EXPECT_EQ(pilot._last_out_of_tries, k.out_of_tries) << k.tries;
    }
}

TEST_F(RaceResultTest, SingleRacesNeverPayOrMoveTheChampionship)
{
    for (int position = 1; position <= 8; ++position) {
        PilotRecord pilot;
        start_championship(pilot, 0, 1, 4);
        LeagueRecord before = pilot.league();
        // With the championship flag false, the track and the stunt money are recorded as the last
        // result, but cash, the league, the open tracks and the prize slots stay untouched.
        pilot.record_race_result(5, position, 1000.0f, 40.0f, 130.0f, false, 9000, false);
        EXPECT_EQ(pilot._cash, 20000);
        EXPECT_EQ(pilot.league(), before);
        EXPECT_EQ(pilot._track_open, (std::array<std::uint8_t, 7>{1, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(pilot._last_cash_reward, 9000);
        EXPECT_EQ(pilot._last_position, position);
        EXPECT_EQ(pilot._last_track, 5);
        EXPECT_EQ(prize_slots_taken(pilot), 0);
    }
}

TEST_F(RaceResultTest, CareerStatistics)
{
    PilotRecord pilot;
    pilot._top_speed = 5000.0f;
    struct Race {
        int position;
        float top_speed;
        bool crashed;
        float best_after;
    };
    // Comparisons with NaN are false, so the best speed stays. The crashed race's 9000 is ignored,
    // and the crash counts neither as placed nor as a win, although position 8 still adds to the
    // sum.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Race& r : std::vector<Race>{{1, 6000.0f, false, 6000.0f},
                                           {2, 6000.0f, false, 6000.0f},
                                           {1, 9000.0f, true, 6000.0f},
                                           {8, nan, false, 6000.0f},
                                           {3, 6500.0f, false, 6500.0f}}) {
        pilot.record_race_result(0, r.position, r.top_speed, -1.0f, -1.0f, r.crashed, 0, false);
        EXPECT_EQ(pilot._top_speed, r.best_after);
    }
    EXPECT_EQ(pilot._races, 5);
    EXPECT_EQ(pilot._crashes, 1);
    EXPECT_EQ(pilot._placed_races, 4);
    EXPECT_EQ(pilot._position_sum, 1 + 2 + 8 + 3);
    EXPECT_EQ(pilot._wins, 1);
    EXPECT_EQ(pilot._last_crashed, 0);
    EXPECT_EQ(pilot._last_best_lap, -1.0f);
    EXPECT_EQ(pilot._last_race_time, -1.0f);
}

TEST_F(RaceResultTest, DamagedChampionshipStaysInsideTheTables)
{
    // Menus or a hand-edited record may hold indices outside the tables; a
    // qualified race then pays no prize it cannot record (the sanitizer
    // build catches any write outside).
    for (LeagueRecord league : {LeagueRecord{1, 0, 1, 0, 3, 9, 12, 3, 0}, LeagueRecord{1, 0, 1, 0, 3, -3, 2, 3, 0},
                                LeagueRecord{1, 0, 1, 0, 3, 6, 9, 3, 5}, LeagueRecord{1, 0, 1, 0, 3, 2, 2, 3, 7}}) {
        PilotRecord pilot;
        pilot.league() = league;
        // The stunt money of 100 is still paid, which gives 20100.
        race(pilot, 1, 100);
        EXPECT_EQ(prize_slots_taken(pilot), 0);
        EXPECT_EQ(pilot._track_open, (std::array<std::uint8_t, 7>{1, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(pilot._cash, 20100);
    }
}

TEST_F(RaceResultTest, CashSaturates)
{
    PilotRecord pilot;
    // Cash just below the maximum, plus a win prize and maximal stunt money, must clamp both the
    // reward and the cash at the int32 maximum.
    pilot._cash = std::numeric_limits<std::int32_t>::max() - 10;
    start_championship(pilot, 0, 0, 0);
    race(pilot, 1, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(pilot._last_cash_reward, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(pilot._cash, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
