/*
 * Applies one finished race to the pilot: career counters, the transient last-race fields and, for
 * a championship race, prizes, track unlocks, advancement and the end of the championship. The
 * steps run in a fixed order: counters, then last-race fields, then championship handling, which
 * adds prize and bonus cash to _last_cash_reward before that total is credited to _cash. use_try
 * spends one start of the current championship race before it is run. Both functions clear
 * in_progress and completed and set _last_out_of_tries when no start is left.
 */
#include "quellario/records/raceresults.h"

#include <algorithm>

namespace {

// Both guard indices into _prize_taken, race_prize_cash, prize_collections and _track_open.
bool valid_class(std::int32_t c) { return c >= 0 && c < difficulty_class_count; }
bool valid_race(std::int32_t r) { return r >= 0 && r < championship_track_count; }

}  // namespace

void PilotRecord::record_race_result(std::int32_t track, std::int32_t position, float top_speed, float best_lap,
                                     float race_time, bool crashed, std::int32_t stunt_money, bool championship)
{
    // A crashed race counts as a race and a crash but adds nothing to placed races, the position
    // sum, wins or top speed.
    _races = saturating_add(_races, 1);
    if (crashed) {
        _crashes = saturating_add(_crashes, 1);
    } else {
        _placed_races = saturating_add(_placed_races, 1);
        _position_sum = saturating_add(_position_sum, position);
        if (position == 1)
            _wins = saturating_add(_wins, 1);
        if (top_speed > _top_speed)  // a NaN never compares greater
            _top_speed = top_speed;
    }

    _last_cash_reward = stunt_money;
    _last_position = position;
    // Strictly above the threshold: exactly 5000 stunt money is not DAREDEVIL.
    _last_daredevil = stunt_money > daredevil_stunt_money;
    _last_crashed = crashed;
    _last_out_of_tries = 0;
    _last_best_lap = best_lap;
    _last_track = track;
    _last_race_time = race_time;
    _last_top_speed = top_speed;
    if (!championship)
        return;

    LeagueRecord& league = _live_league;
    // A crash in a running championship skips prizes and advancement; only the out-of-tries check
    // below still applies.
    if (league.in_progress && !crashed) {
        if (position != 1)
            league.all_first = 0;
        if (position > league.qualifying_place) {
            // A place worse than qualifying_place is reported as 8 and earns no prize.
            _last_position = 8;
        } else {
            // The menus fill the championship; indices they got wrong must not
            // reach outside the prize and track tables.
            const std::int32_t c = league.difficulty_class;
            const std::int32_t r = league.race_index;
            if (valid_class(c) && valid_race(r) && position <= prize_place_count) {
                // First place collects the third-, second- and first-place prizes.
                for (int p = prize_place_count - 1; p >= std::max(position - 1, 0); --p) {
                    std::uint8_t* slots = _prize_taken[c][r][p];
                    // Only the first prize_collections[c] slots count: in ROOKIE each place of
                    // each race pays twice over a career, in the other classes once.
                    std::uint8_t* free_slot = std::find(slots, slots + prize_collections[c], std::uint8_t(0));
                    if (free_slot != slots + prize_collections[c]) {
                        *free_slot = 1;
                        _last_cash_reward = saturating_add(_last_cash_reward, race_prize_cash[c][p]);
                    }
                }
            }
            // The next track opens only when this was not the championship's final race.
            if (r < league.last_race_index && valid_race(r + 1))
                _track_open[r + 1] = 1;
            league.saved = 0;
            league.race_index = saturating_add(r, 1);
            // Qualifying refills the starts to 3 for the next race, so the out-of-tries check
            // below cannot fire on this path.
            league.tries_left = tries_per_race;
            _last_out_of_tries = 0;

            // Past the final race the championship is won: ROOKIE opens class 1 (bit 1), PRO opens
            // class 2 (bit 2), and QUELLARIO clears every class's prize collections so they can be
            // earned again.
            if (league.race_index > league.last_race_index) {
                if (c == 0)
                    _flags |= 0x02;
                else if (c == 1)
                    _flags |= 0x04;
                else if (c == 2)
                    std::fill(&_prize_taken[0][0][0][0], &_prize_taken[0][0][0][0] + sizeof _prize_taken, 0);
                league.in_progress = 0;
                league.completed = 1;
                if (valid_class(c))
                    _last_cash_reward = saturating_add(_last_cash_reward, championship_bonus_cash[c]);
            }
            // Only this qualified branch credits _cash; on the other paths _last_cash_reward is
            // reported but not added here.
            _cash = saturating_add(_cash, _last_cash_reward);
        }
    }

    // Reached after a crash, a non-qualifying race, or with no championship running; with no
    // starts left the championship ends as lost.
    if (league.tries_left <= 0) {
        league.in_progress = 0;
        league.completed = 0;
        _last_out_of_tries = 1;
    }
}

bool PilotRecord::use_try()
{
    LeagueRecord& league = _live_league;
    if (!league.in_progress)
        return false;
    // A count at or below 0, which only a damaged record holds, is none left.
    if (league.tries_left > 0) {
        // Example: tries_left 3 allows three starts (3 to 2, 2 to 1, 1 to 0); the fourth call ends
        // the championship below.
        --league.tries_left;
        return true;
    }
    league.in_progress = 0;
    league.completed = 0;
    _last_out_of_tries = 1;
    return false;
}
